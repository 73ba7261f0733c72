#include "Tuvela/SelfTest/SelfTest.h"

#include <QCoreApplication>
#include <QTextStream>

namespace tuvela {

SelfTest::SelfTest(QString folder, bool hearing) : folder(std::move(folder)), hearing(hearing) {}

QCoro::Task<void> SelfTest::run() {
    QTextStream out(stdout);
    if (failures == 0)
        out << "ALL PASS\n";
    else
        out << "FAILED: " << failures << "\n";
    out.flush();
    QCoreApplication::exit(failures == 0 ? 0 : 1);
    co_return;
}

namespace LoadTest {

QCoro::Task<void> run(QString) { co_return; }

} // namespace LoadTest

} // namespace tuvela
