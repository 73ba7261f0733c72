// The accessibility reader on real programs of each kind beyond the stand-ins: a spreadsheet
// (gnumeric), a Qt Widgets editor with a menu bar (featherpad), a GTK editor with visible tabs
// (mousepad with two files) and a browser page with a form (chromium).

#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/desktop/Settled.h"
#include "MacKit/linux/AtspiSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace std::chrono_literals;

namespace {

using test::describe;

struct Programs : ::testing::Test {
    void SetUp() override { TUVELA_NEEDS_DESKTOP(); }

    // This process's first use of the accessibility bus.
    void reach() {
        ax = std::make_shared<AtspiSystem>();
        ASSERT_TRUE(ax->available()) << "the accessibility bus does not answer";
        reader = std::make_unique<Screenreader>(ax, Clock::system());
    }

    // Reads on the reader's own thread while this (the main) thread runs its event loop, as the
    // application's does.
    Screenreader::Reading readWhileLooping(qint32 pid, Duration budget = 700ms) {
        QFutureWatcher<Screenreader::Reading> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<Screenreader::Reading>::finished, &loop, &QEventLoop::quit);
        // Something for the loop to do meanwhile, as the application's timers would.
        QTimer busy;
        busy.start(5);
        watcher.setFuture(reader->read(pid, 140, budget));
        if (!watcher.isFinished())
            loop.exec();
        return watcher.result();
    }

    // Waits (with the main thread blocked) until a reading of the program satisfies `ready`.
    Screenreader::Reading readWhen(qint32 pid, const std::function<bool(const Screenreader::Reading&)>& ready,
                                   int limitMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        Screenreader::Reading reading;
        while (timer.elapsed() < limitMs) {
            reading = reader->elements(pid, 140, 5000ms);
            if (reading.window && ready(reading))
                break;
            QThread::msleep(200);
        }
        return reading;
    }

    std::shared_ptr<AtspiSystem> ax;
    std::unique_ptr<Screenreader> reader;
};

} // namespace

// Readings taken on a worker while the main thread runs its loop are the reading of a process
// that waits, the first one too: the program's own connection is made in the middle of it (this
// process reaches the bus only once the program is there), and the loop takes none of its replies.
TEST_F(Programs, ReadingsWhileTheMainLoopRunsAreComplete) {
    test::StandIn gnumeric("gnumeric");
    // Another process waits until the program has built its window and reads it; this one meets
    // the program for the first time below.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {"--settled", QString::number(gnumeric.pid())});
    ASSERT_TRUE(other.waitForFinished(60000));
    const QString expected = QString::fromUtf8(other.readAllStandardOutput());
    ASSERT_GE(expected.count('\n') + 1, 50) << expected.toStdString();
    reach();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto looping = readWhileLooping(qint32(gnumeric.pid()), 5000ms);
        std::fprintf(stderr, "reading %d: %lld elements, %d nodes, %lld ms\n", i, qlonglong(looping.list.size()),
                     looping.nodes, qlonglong(timer.elapsed()));
        EXPECT_EQ(describe(looping.list).toStdString(), expected.toStdString()) << "reading " << i;
    }
}
