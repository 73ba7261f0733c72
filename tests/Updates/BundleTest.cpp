#include "Fixtures.h"
#include "Updates/Signing.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::Key;
using test::makeBundle;
using test::writeFile;

TEST(Bundle, TheSignedFileListMustMatchTheBundle) {
    QTemporaryDir dir;
    Key key(dir), other(dir, "other.key");
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        bool trusted;
    };
    // Numbers no file has, in a list signed with our key (as a broken release tool might write).
    auto resigned = [&](const char* from, const char* to) {
        return [&key, from, to](const QString& b) {
            QFile list(b + "/files.json");
            ASSERT_TRUE(list.open(QIODevice::ReadOnly));
            QByteArray text = list.readAll();
            list.close();
            ASSERT_TRUE(text.contains(from));
            text.replace(from, to);
            writeFile(b + "/files.json", text);
            writeFile(b + "/files.json.sig", Signing::sign(text, key.secret()));
        };
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, true},
        {"a changed file", [](const QString& b) { writeFile(b + "/lib/libtuvela.so.1", QByteArray(3000, 'y')); }, false},
        {"a changed mode", [](const QString& b) { QFile(b + "/lib/libtuvela.so.1").setPermissions(QFile::ReadOwner | QFile::ExeOwner); }, false},
        {"an extra file", [](const QString& b) { writeFile(b + "/lib/extra.so", "x"); }, false},
        {"a missing file", [](const QString& b) { QFile::remove(b + "/lib/libtuvela.so.1"); }, false},
        {"a link out of the bundle", [](const QString& b) { QFile::link("/etc/passwd", b + "/lib/out"); }, false},
        {"a link retargeted", [](const QString& b) {
             QFile::remove(b + "/lib/libtuvela.so");
             QFile::link("../info.json", b + "/lib/libtuvela.so");
         }, false},
        {"a short signature", [](const QString& b) {
             QFile sig(b + "/files.json.sig");
             sig.open(QIODevice::ReadWrite);
             sig.resize(63);
         }, false},
        {"another key", [&](const QString& b) { Bundle::sign(b, other.secret()); }, false},
        {"a size past every integer", resigned("\"size\": 3000", "\"size\": 1e300"), false},
        {"a size past 64 bits", resigned("\"size\": 3000", "\"size\": 18446744073709551615"), false},
        {"a negative size", resigned("\"size\": 3000", "\"size\": -3000"), false},
        {"a mode past every integer", resigned("\"mode\": ", "\"mode\": 1e300, \"was\": "), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        QString bundle = dir.filePath(QString("b%1/Tuvela.app").arg(n++));
        makeBundle(bundle, "1.0.0");
        ASSERT_TRUE(Bundle::sign(bundle, key.secret()));
        c.change(bundle);
        EXPECT_EQ(Bundle::hasOurSignature(bundle, key.publicKey), c.trusted) << c.what;
    }
}

TEST(Bundle, ALinkOutOfTheBundleIsNeverSigned) {
    QTemporaryDir dir;
    Key key(dir);
    QString bundle = dir.filePath("Tuvela.app");
    makeBundle(bundle, "1.0.0");
    QFile::link("/etc", bundle + "/lib/etc");
    EXPECT_FALSE(Bundle::sign(bundle, key.secret()));
    EXPECT_EQ(Bundle::version(bundle), QString("1.0.0"));
}

} // namespace
} // namespace tuvela
