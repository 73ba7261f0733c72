// Self-update end to end on the test desktop: version A installed into a fresh home (the program
// built to trust the test release key), release B made with the release tool and served from
// 127.0.0.1, and A's "--update" finding and installing it. A spoiled release leaves A running and
// tells the owner why.

#include "MacKit/overlays/Pictures.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/desktop/Installed.h"
#include "Updates/Bundle.h"
#include "Updates/Offer.h"
#include "Updates/Release.h"
#include "Updates/Signing.h"
#include "Updates/Site.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <gtest/gtest.h>

namespace tuvela::test {
namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
bool copy(const QString& from, const QString& to) { return QProcess::execute("cp", {"-a", from, to}) == 0; }

// The version after the project's: B.
QString next() {
    auto numbers = Offer::numbers(TUVELA_PROJECT_VERSION);
    return QString("%1.%2.%3").arg((*numbers)[0]).arg((*numbers)[1]).arg((*numbers)[2] + 1);
}

struct Published {
    Home home;
    Site site;
    QString secretFile = home.dir.filePath("release.key");
    QByteArray secret = QByteArray::fromBase64(TUVELA_TEST_SECRET);
    QHash<QByteArray, SiteResponse> files;

    Published() {
        site.answer = [this](const SiteRequest& r) { return files.value(r.target.split('?').value(0), SiteResponse{404, {}}); };
        write(secretFile, secret);
    }
    // Version A: the install script's folder, its program the one that trusts the test key.
    bool installA(QString* said) {
        if (home.install({}, said) != 0)
            return false;
        QFile::remove(home.program);
        if (!QFile::copy(TUVELA_TESTKEY_PROGRAM, home.program))
            return false;
        QString error;
        if (!Release::sign(home.app, secretFile, &error)) {
            *said += error;
            return false;
        }
        // The installed program asks this site.
        Defaults defaults(home.config + "/Tuvela/defaults.json");
        Settings settings;
        settings.hotKey = HotKey::control; // Alt+Space is the window manager's
        return settings.save(defaults) &&
               defaults.setValue("releaseSite", "\"" + site.url().toString().toUtf8() + "\"");
    }
    // Release B: a copy of A at the next version.
    QString makeB(const QString& name) {
        const QString folder = home.dir.filePath(name);
        QDir().mkpath(folder);
        const QString bundle = folder + "/Tuvela.app";
        copy(home.app, bundle);
        write(bundle + "/info.json", QString(R"({"version": "%1"})").arg(next()).toUtf8());
        return bundle;
    }
    // The release tool's release of a bundle, served.
    void pack(const QString& bundle) {
        const QString out = QFileInfo(bundle).absolutePath() + "/out";
        QString error;
        ASSERT_TRUE(Release::pack(bundle, secretFile, out, "B", &error)) << error.toStdString();
        serve(out);
    }
    // A bundle packed as it stands (its file list not made again), with a manifest signed rightly.
    void packAsItIs(const QString& bundle) {
        const QString out = QFileInfo(bundle).absolutePath() + "/out";
        QDir().mkpath(out);
        const QString name = "Tuvela-" + next() + ".tgz";
        ASSERT_EQ(QProcess::execute("tar", {"-czf", out + "/" + name, "-C", QFileInfo(bundle).absolutePath(), "Tuvela.app"}), 0);
        const QByteArray archive = read(out + "/" + name);
        const QByteArray manifest = QJsonDocument(QJsonObject{{"version", next()}, {"name", name},
                                                              {"size", archive.size()},
                                                              {"sha256", Signing::sha256(archive)}, {"notes", "B"}})
                                        .toJson(QJsonDocument::Compact);
        write(out + "/latest.json", manifest);
        write(out + "/latest.json.sig", Signing::sign(manifest, secret));
        serve(out);
    }
    void serve(const QString& out) {
        files.clear();
        for (const QString& name : QDir(out).entryList(QDir::Files))
            files["/release/" + name.toUtf8()] = {200, read(out + "/" + name)};
    }
};

TEST(SelfUpdate, AnInstalledProgramRefusesSpoiledReleasesAndUpdatesItselfToAGoodOne) {
    TUVELA_NEEDS_DESKTOP();
    Published p;
    QString said;
    ASSERT_TRUE(p.installA(&said)) << said.toStdString();
    const QByteArray listA = read(p.home.app + "/files.json");

    struct Case {
        const char* what;
        std::function<void(Published&)> publish;
        QString told;
    };
    const Case spoiled[] = {
        {"an archive changed after its manifest was signed",
         [](Published& p) {
             p.pack(p.makeB("tampered"));
             for (auto it = p.files.begin(); it != p.files.end(); ++it)
                 if (it.key().endsWith(".tgz"))
                     it.value().body[it.value().body.size() / 2] ^= 0x55;
         },
         "Файл оновлення пошкоджений"},
        {"a file list signed with another key",
         [](Published& p) {
             const QString bundle = p.makeB("stranger");
             ASSERT_TRUE(Bundle::sign(bundle, Signing::generate().secretKey));
             p.packAsItIs(bundle);
         },
         "Підпис оновлення не збігається"},
        {"a file in the bundle that its signed list does not hold",
         [](Published& p) {
             const QString bundle = p.makeB("extra");
             ASSERT_TRUE(Bundle::sign(bundle, p.secret));
             write(bundle + "/lib/extra.so", "not ours");
             p.packAsItIs(bundle);
         },
         "Підпис оновлення не збігається"},
    };
    for (const Case& c : spoiled) {
        c.publish(p);
        const qsizetype seen = p.home.log().size();
        Program a(p.home);
        ASSERT_TRUE(a.start({"--update"})) << c.what;
        const QString failed = " update failed: " + c.told + "\n";
        ASSERT_TRUE(spinUntil([&] { return p.home.log().mid(seen).contains(failed); }, 120000))
            << c.what << "\n" << p.home.log().mid(seen).toStdString();
        // Told in the bubble (the screen changes from the download's note to it), and A goes on
        // running as it was.
        if (&c == &spoiled[2]) {
            const QImage downloading = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            QImage told;
            spinUntil([&] { return (told = QGuiApplication::primaryScreen()->grabWindow(0).toImage()) != downloading; }, 10000);
            told.save(picturePath("update-refused"));
        }
        EXPECT_TRUE(a.alive()) << c.what;
        EXPECT_EQ(Bundle::version(p.home.app), QString(TUVELA_PROJECT_VERSION)) << c.what;
        EXPECT_EQ(read(p.home.app + "/files.json"), listA) << c.what;
        EXPECT_EQ(QDir(p.home.home + "/.local/lib").entryList({".tuvela-*"}, QDir::Dirs | QDir::Hidden), QStringList())
            << c.what;
        a.stop();
    }

    // A good release: A installs it and quits, the swap starts B in A's place, and A's folder goes
    // with the temporary folder.
    p.pack(p.makeB("good"));
    const qsizetype seen = p.home.log().size();
    Program a(p.home);
    ASSERT_TRUE(a.start({"--update"}));
    const QString updated = " update: " TUVELA_PROJECT_VERSION " -> " + next() + "\n";
    ASSERT_TRUE(spinUntil([&] { return p.home.log().mid(seen).contains(updated); }, 120000))
        << p.home.log().mid(seen).toStdString();
    ASSERT_TRUE(spinUntil([&] { return !a.alive(); }, 60000)) << "A did not quit";
    Program b(p.home);
    ASSERT_TRUE(spinUntil([&] { return p.home.log().mid(seen).contains("Tuvela " + next() + " from " + p.home.app + "\n"); },
                          60000))
        << p.home.log().mid(seen).toStdString();
    ASSERT_TRUE(spinUntil([&] { return !(p.home.running().isEmpty()); }, 30000));
    b.found = p.home.running().first();
    EXPECT_TRUE(b.alive());
    EXPECT_EQ(Bundle::version(p.home.app), next());
    EXPECT_TRUE(Bundle::hasOurSignature(p.home.app, QByteArray::fromBase64(TUVELA_TEST_PUBLIC_KEY)));
    EXPECT_TRUE(spinUntil(
        [&] { return QDir(p.home.home + "/.local/lib").entryList({".tuvela-*"}, QDir::Dirs | QDir::Hidden).isEmpty(); },
        30000))
        << "the temporary folder with A's old folder is still there";
    b.stop();
}

} // namespace
} // namespace tuvela::test
