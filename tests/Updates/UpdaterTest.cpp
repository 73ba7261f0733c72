/*
 * Runs the updater against a test site and real bundles on disk, and compares offers, error texts,
 * stored values and requests with what is expected. Published holds the surroundings of one case:
 * a site answering from an in-memory table, an installed 1.0.0 and a clock moved by hand; its
 * updater() records the swap instead of doing it. A test publishes a release, spoils the table if
 * it wants a failure, then calls check() and, once there is an offer, install(). Swap covers the
 * last step by running the real swap script beside a short shell program.
 */
#include "Fixtures.h"
#include "Site.h"
#include "Updates/Updater.h"
#include "Kernel/TuvelaError.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::Key;
using test::makeBundle;
using test::Site;
using test::SiteRequest;
using test::SiteResponse;

// Runs the task to its end and gives the text of what it threw, or a null string if it threw
// nothing. A null QString equals "", so comparing with "" means success. It takes only tasks
// without a value, such as install(); tests where check() or send() may throw carry their own try
// block.
QString failure(QCoro::Task<void>&& task) {
    try {
        test::run(std::move(task));
    } catch (...) {
        return describe(std::current_exception());
    }
    return {};
}

// A release site with one signed release, and an installed program of an older version.
struct Published {
    // Stays the first member: key and installed are built from it, and members are initialised in
    // the order they are declared.
    QTemporaryDir dir;
    Key key{dir};
    Site site;
    // Local time. Ten in the morning plus 14 hours is midnight, so advance(14h) starts 2027-01-01.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
    // Stands in for the saved settings. It belongs to Published, so a second updater() would find
    // the install id and the counted day that the first one stored.
    QHash<QString, QString> defaults;
    // The keys carry no query. Tests change this table directly to spoil a reply.
    QHash<QByteArray, SiteResponse> files; // by path
    QString installed = dir.filePath("apps/Tuvela.app");
    QStringList logs;
    int changes = 0;
    QStringList swaps;

    Published() {
        // A private temporary folder of this test's own, so that other tests' installs never show in it.
        QDir().mkpath(dir.filePath("run"));
        QFile(dir.filePath("run")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The variable belongs to the whole process, so each Published points it to its own folder
        // and the one built last wins.
        qputenv("XDG_RUNTIME_DIR", dir.filePath("run").toUtf8());
        makeBundle(installed, "1.0.0");
        // The table is read at each request, so a release published or spoiled after this still
        // takes effect. The lambda holds this, so a Published must stay where it was built.
        site.answer = [this](const SiteRequest& r) {
            // Cuts the query off: "/release/latest.json?id=...&v=1.0.0" is looked up as
            // "/release/latest.json".
            QByteArray path = r.target.split('?').value(0);
            return files.value(path, SiteResponse{404, {}});
        };
    }
    // Packs and signs a bundle of the given version, then loads the manifest, its signature and
    // the archive into the table. The tweak runs between the two steps, so what it changes on disk
    // is what the site serves. The function returns void because ASSERT_TRUE needs that; a failed
    // pack ends only this function and leaves the table as it was.
    void publish(const QString& version, std::function<void(const QString&)> tweak = {}) {
        QString bundle = dir.filePath("build-" + version + "/Tuvela.app");
        makeBundle(bundle, version);
        QString out = dir.filePath("out-" + version);
        QString error;
        ASSERT_TRUE(Release::pack(bundle, key.secretFile, out, "notes", &error)) << error.toStdString();
        if (tweak)
            tweak(out);
        for (QString name : {QString("latest.json"), QString("latest.json.sig"), "Tuvela-" + version + ".tgz"}) {
            QFile file(out + "/" + name);
            file.open(QIODevice::ReadOnly);
            files["/release/" + name.toUtf8()] = {200, file.readAll()};
        }
    }
    // Builds an updater wired to this site, key, clock and settings. Leaving the argument out
    // means the installed 1.0.0 bundle, not "no bundle"; tests that want none construct Updater
    // themselves.
    std::shared_ptr<Updater> updater(std::optional<QString> bundle = {}) {
        UpdaterConfig config;
        config.site = site.url();
        config.publicKey = key.publicBase64;
        // Comes from the same key as publicKey. The two must match for signatureWorks() to hold.
        config.testSignature = key.testSignature;
        UpdaterStore store{[this](const QString& k) { return defaults.value(k); },
                           [this](const QString& k, const QString& v) { defaults[k] = v; }};
        auto made = std::make_shared<Updater>(config, store, clock, bundle ? bundle : std::optional<QString>(installed));
        made->log = [this](const QString& line) { logs << line; };
        made->onChange = [this] { ++changes; };
        // Notes three strings per call and reports success without touching the disk, so
        // swaps.size() == 3 means exactly one swap and the installed bundle stays at 1.0.0.
        made->swap = [this](const QString& app, const QString& fresh, const QString& folder) {
            swaps << app << fresh << folder;
            return true;
        };
        return made;
    }
    // Gives the part after '?', or an empty string when the target has none. The index must lie
    // within the requests received so far.
    QString query(int i) { return QString::fromUtf8(site.requests[i].target.split('?').value(1)); }
};

TEST(UpdaterCheck, FindsANewerSignedReleaseAndCountsOncePerDay) {
    Published s;
    s.publish("1.1.0");
    auto updater = s.updater();
    auto offer = test::run(updater->check());
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->version(), "1.1.0");
    // One check makes two requests, the manifest and then its signature, so the manifests of
    // successive checks are requests 0, 2 and 4.
    ASSERT_EQ(s.site.requests.size(), 2);
    QString install = s.defaults.value("install");
    EXPECT_EQ(install, install.toLower());
    EXPECT_EQ(install.size(), 36);
    // Only the manifest request carries the id and version, and only on the first check of a day;
    // the signature request below has no query.
    EXPECT_EQ(s.query(0), "id=" + install + "&v=1.0.0");
    EXPECT_EQ(s.site.requests[0].headers.value("user-agent"), "Tuvela");
    EXPECT_EQ(s.query(1), "");
    EXPECT_EQ(s.defaults.value("counted"), "2026-12-31");
    EXPECT_EQ(s.logs, QStringList{"update check: 1.1.0, here 1.0.0"});
    EXPECT_EQ(s.changes, 1);

    test::run(updater->check()); // the same day, the same version: no query, no line, no change
    EXPECT_EQ(s.query(2), "");
    EXPECT_EQ(s.logs.size(), 1);
    EXPECT_EQ(s.changes, 1);

    s.clock->advance(14h); // past local midnight
    test::run(updater->check());
    // The third check falls on a new day, so it counts again, with the same install id as before.
    EXPECT_EQ(s.query(4), "id=" + install + "&v=1.0.0");
}

// Each case breaks one thing in a good release. A check counts as soon as the manifest has been
// delivered, even if the signature or the content is refused afterwards; only the missing manifest
// leaves the day uncounted.
TEST(UpdaterCheck, Failures) {
    struct Case {
        const char* what;
        std::function<void(Published&)> spoil;
        QString message;
        // Whether the settings hold a "counted" day after the failed check.
        bool counted;
    };
    const Case cases[] = {
        {"no manifest", [](Published& s) { s.files.remove("/release/latest.json"); }, "Сайт не відповідає", false},
        {"no signature", [](Published& s) { s.files.remove("/release/latest.json.sig"); }, "Сайт не відповідає", true},
        {"a short signature", [](Published& s) { s.files["/release/latest.json.sig"].body.chop(1); },
         "Сайт віддав щось не те. Спробуй пізніше", true},
        {"a manifest with other white space",
         [](Published& s) { s.files["/release/latest.json"].body.append(' '); },
         "Сайт віддав щось не те. Спробуй пізніше", true},
        {"another key", [](Published& s) {
             // The signature is well formed and fits the manifest, but comes from a second key, so
             // only the configured public key can tell it apart.
             Key other(s.dir, "other.key");
             s.files["/release/latest.json.sig"].body = Signing::sign(s.files["/release/latest.json"].body, other.secret());
         }, "Сайт віддав щось не те. Спробуй пізніше", true},
        {"a bad manifest, well signed", [](Published& s) {
             // Signed with the right key, so the signature holds and the refusal has to come from
             // reading the manifest.
             QByteArray bad = R"({"version":"1.2","name":"Tuvela-1.2.tgz","size":1,"sha256":"x","notes":""})";
             s.files["/release/latest.json"].body = bad;
             s.files["/release/latest.json.sig"].body = Signing::sign(bad, s.key.secret());
         }, "Сайт віддав щось не те. Спробуй пізніше", true},
    };
    for (const auto& c : cases) {
        Published s;
        s.publish("1.1.0");
        // Must come after publish(), which would otherwise put the good files back.
        c.spoil(s);
        auto updater = s.updater();
        QString got;
        try {
            test::run(updater->check());
        } catch (...) {
            got = describe(std::current_exception());
        }
        EXPECT_EQ(got, c.message) << c.what;
        EXPECT_EQ(s.defaults.contains("counted"), c.counted) << c.what;
        // A failed check must not leave an offer behind that install() could take up.
        EXPECT_FALSE(updater->offer().has_value()) << c.what;
    }
}

TEST(UpdaterCheck, TheSameVersionIsNoOfferButIsSeen) {
    Published s;
    s.publish("1.0.0");
    auto updater = s.updater();
    EXPECT_FALSE(test::run(updater->check()).has_value());
    EXPECT_EQ(s.logs, QStringList{"update check: 1.0.0, here 1.0.0"});
    // The version seen is news even without an offer: onChange fires once, as it does for a newer
    // release.
    EXPECT_EQ(s.changes, 1);
}

TEST(UpdaterCheck, ABuildWithoutAVersionIsNeverOffered) {
    Published s;
    s.publish("1.1.0");
    QString bare = s.dir.filePath("bare/Tuvela.app");
    // An empty folder, so there is no version to read from it.
    QDir().mkpath(bare);
    auto updater = s.updater(bare);
    EXPECT_TRUE(updater->isOff());
    EXPECT_FALSE(test::run(updater->check()).has_value());
    EXPECT_TRUE(s.site.requests.isEmpty());
    // check() and watch() together leave exactly one log line, and no request has been made before
    // this point.
    updater->watch();
    EXPECT_EQ(s.logs, QStringList{"update check: off, this build has no version"});
}

TEST(UpdaterCheck, TheWatchChecksEveryMinute) {
    Published s;
    s.publish("1.1.0");
    auto updater = s.updater();
    updater->watch();
    // The first check runs at once, without the clock moving.
    ASSERT_TRUE(test::spinUntil([&] { return s.site.requests.size() == 2; }));
    // The watch has to be asleep before the clock moves. A sleep that began after the advance
    // would wait for another minute that never comes.
    ASSERT_TRUE(test::spinUntil([&] { return s.clock->sleepers() == 1; }));
    s.clock->advance(60s);
    ASSERT_TRUE(test::spinUntil([&] { return s.site.requests.size() == 4; }));
}

TEST(UpdaterCheck, TheSiteIsAFolderWithOrWithoutItsClosingSlash) {
    const struct {
        const char* site;
        const char* name;
        const char* url;
    } cases[] = {
        {"https://tuvela.ua/release/", "latest.json", "https://tuvela.ua/release/latest.json"},
        {"https://tuvela.ua/release", "latest.json", "https://tuvela.ua/release/latest.json"},
        {"https://tuvela.ua/a/release", "Tuvela-1.1.0.tgz", "https://tuvela.ua/a/release/Tuvela-1.1.0.tgz"},
        {"https://tuvela.ua/release/", "../report", "https://tuvela.ua/report"},
        {"https://tuvela.ua/release", "../report", "https://tuvela.ua/report"},
        {"https://tuvela.ua", "latest.json", "https://tuvela.ua/latest.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Updater::inFolder(QUrl(c.site), c.name), QUrl(c.url)) << c.site << " " << c.name;

    Published s;
    s.publish("1.1.0");
    UpdaterConfig config;
    // The same site without the closing slash, to prove the rule on real requests and not just on
    // inFolder().
    config.site = s.site.url("/release");
    config.publicKey = s.key.publicBase64;
    auto updater = std::make_shared<Updater>(config, UpdaterStore{}, s.clock, s.installed);
    auto offer = test::run(updater->check());
    ASSERT_TRUE(offer.has_value());
    ASSERT_EQ(s.site.requests.size(), 2);
    EXPECT_TRUE(s.site.requests[0].target.startsWith("/release/latest.json?"));
    EXPECT_EQ(s.site.requests[1].target, "/release/latest.json.sig");
}

TEST(UpdaterCheck, ATransportFailureIsToldInUkrainian) {
    Published s;
    QUrl closed;
    {
        // The site lives just long enough to give its address. Once the block ends nothing listens
        // there, so the connection is refused.
        test::Site gone;
        closed = gone.url();
    }
    UpdaterConfig config;
    config.site = closed;
    Updater updater(config, {}, s.clock, s.installed);
    QString got;
    try {
        test::run(updater.check());
    } catch (...) {
        got = describe(std::current_exception());
    }
    EXPECT_EQ(got, "Немає зв'язку із сайтом: сервер відхилив з'єднання");

    s.publish("1.1.0");
    // Only the archive's connection is cut, so the check still succeeds and the failure shows up
    // in install().
    s.files["/release/Tuvela-1.1.0.tgz"].drop = true;
    auto cut = s.updater();
    ASSERT_TRUE(test::run(cut->check()).has_value());
    EXPECT_EQ(failure(cut->install()), "Немає зв'язку із сайтом: сервер обірвав з'єднання");
    // A failed install must clear the busy state.
    EXPECT_FALSE(cut->isBusy());
}

TEST(UpdaterCheck, OnlyHttpsOrLoopback) {
    Published s;
    UpdaterConfig config;
    config.site = QUrl("http://example.org/release/");
    Updater updater(config, {}, s.clock, s.installed);
    QString got;
    try {
        test::run(updater.check());
    } catch (...) {
        got = describe(std::current_exception());
    }
    // This is the text for a bad answer. A connection that was tried and failed would give one
    // beginning with "Немає зв'язку із сайтом".
    EXPECT_EQ(got, "Сайт не відповідає");
}

TEST(UpdaterInstall, ACheckedReleaseIsHandedToTheSwap) {
    Published s;
    s.publish("1.1.0");
    auto updater = s.updater();
    test::run(updater->check());
    EXPECT_EQ(failure(updater->install()), "");
    // One call of the swap: the installed bundle, the unpacked new one and the work folder, in
    // that order.
    ASSERT_EQ(s.swaps.size(), 3);
    EXPECT_EQ(s.swaps[0], s.installed);
    QString folder = s.swaps[2];
    // Beside the installed folder: the swap moves within one file system.
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(".tuvela-"));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(s.installed).absolutePath());
    // The work folder must not be readable by the group or by others, nor writable by others.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(Bundle::version(s.swaps[1]), QString("1.1.0"));
    EXPECT_TRUE(s.logs.contains("update: 1.0.0 -> 1.1.0"));
    EXPECT_FALSE(updater->isBusy());
    // The recording swap leaves the work folder in place. The real script removes it, as the
    // UpdaterSwap tests show.
    QDir(folder).removeRecursively();
}

// In each case the check still yields an offer, so the refusal comes from install(). Afterwards no
// work folder is left, the swap was not called, the installed version is unchanged and the updater
// is free again.
TEST(UpdaterInstall, EveryRefusalLeavesTheProgramAndRemovesTheFolder) {
    struct Case {
        const char* what;
        std::function<void(Published&)> spoil;
        QString message;
    };
    // Replaces the manifest and signs it with the release's own key, so that check() accepts it
    // and the fault is met later.
    auto resign = [](Published& s, const QByteArray& manifest) {
        s.files["/release/latest.json"].body = manifest;
        s.files["/release/latest.json.sig"].body = Signing::sign(manifest, s.key.secret());
    };
    const Case cases[] = {
        {"upper-case digest", [&](Published& s) {
             QByteArray m = s.files["/release/latest.json"].body;
             auto offer = *Offer::fromJson(m);
             // The digest has the same value in upper-case letters and is still refused: its text
             // has to match exactly.
             m.replace(offer.sha256().toLatin1(), offer.sha256().toUpper().toLatin1());
             resign(s, m);
         }, "Файл оновлення пошкоджений"},
        {"an archive longer than it says", [&](Published& s) { s.files["/release/Tuvela-1.1.0.tgz"].body.append("more"); },
         "Файл оновлення пошкоджений"},
        {"no archive", [&](Published& s) { s.files.remove("/release/Tuvela-1.1.0.tgz"); }, "Не вдалося завантажити оновлення"},
        {"a bundle of another version", [&](Published& s) {
             // Drops the release the loop published, so that the table holds just what the tweaked
             // publish() below loads.
             s.files.clear();
             s.publish("1.1.0", [&](const QString& out) {
                 // repack a 1.2.0 bundle under the 1.1.0 name
                 QString other = s.dir.filePath("build-other/Tuvela.app");
                 makeBundle(other, "1.2.0");
                 // Signed with the right key, so the version is the only thing wrong with this
                 // bundle.
                 Release::pack(other, s.key.secretFile, out + "-x", "n");
                 // QFile::copy does not overwrite, so the 1.1.0 archive has to go first.
                 QFile::remove(out + "/Tuvela-1.1.0.tgz");
                 QFile::copy(out + "-x/Tuvela-1.2.0.tgz", out + "/Tuvela-1.1.0.tgz");
             });
             QFile archive(s.dir.filePath("out-1.1.0/Tuvela-1.1.0.tgz"));
             archive.open(QIODevice::ReadOnly);
             QByteArray bytes = archive.readAll();
             // The size and digest describe the replaced archive, so those checks pass and only
             // the content of the bundle is left to refuse.
             QByteArray m = QStringLiteral(R"({"version":"1.1.0","name":"Tuvela-1.1.0.tgz","size":%1,"sha256":"%2","notes":""})")
                                .arg(bytes.size()).arg(Signing::sha256(bytes)).toUtf8();
             s.files["/release/Tuvela-1.1.0.tgz"].body = bytes;
             resign(s, m);
         }, "Підпис оновлення не збігається"},
        {"a bundle changed after signing", [&](Published& s) {
             s.files.clear();
             s.publish("1.1.0", [&](const QString& out) {
                 QString bundle = s.dir.filePath("build-1.1.0/Tuvela.app");
                 // The tweak runs after the pack, so this program differs from the one that was
                 // signed.
                 test::writeFile(bundle + "/bin/tuvela", "#!/bin/sh\necho evil\n", true);
                 QProcess tar;
                 // Writes over the packed archive. -C makes the entries start at Tuvela.app and
                 // not at the full path of the build folder.
                 tar.start("/usr/bin/tar", {"-czf", out + "/Tuvela-1.1.0.tgz", "-C", s.dir.filePath("build-1.1.0"), "Tuvela.app"});
                 tar.waitForFinished();
             });
             QByteArray bytes = s.files["/release/Tuvela-1.1.0.tgz"].body;
             // Made anew for the changed archive. With the old size and digest the case would end
             // as a damaged file and never reach the bundle's signature.
             QByteArray m = QStringLiteral(R"({"version":"1.1.0","name":"Tuvela-1.1.0.tgz","size":%1,"sha256":"%2","notes":""})")
                                .arg(bytes.size()).arg(Signing::sha256(bytes)).toUtf8();
             resign(s, m);
         }, "Підпис оновлення не збігається"},
        {"an entry climbing out", [&](Published& s) {
             QString staging = s.dir.filePath("evil");
             test::writeFile(staging + "/x/Tuvela.app/info.json", R"({"version":"1.1.0"})");
             test::writeFile(staging + "/escaped", "x");
             QProcess tar;
             // Tar runs inside x, so the bundle goes by its plain name while the second file lies
             // one folder up.
             tar.setWorkingDirectory(staging + "/x");
             tar.start("/usr/bin/tar", {"-czf", staging + "/a.tgz", "Tuvela.app", "../escaped"});
             tar.waitForFinished();
             QFile archive(staging + "/a.tgz");
             archive.open(QIODevice::ReadOnly);
             QByteArray bytes = archive.readAll();
             s.files["/release/Tuvela-1.1.0.tgz"].body = bytes;
             QByteArray m = QStringLiteral(R"({"version":"1.1.0","name":"Tuvela-1.1.0.tgz","size":%1,"sha256":"%2","notes":""})")
                                .arg(bytes.size()).arg(Signing::sha256(bytes)).toUtf8();
             resign(s, m);
         }, "Підпис оновлення не збігається"},
    };
    for (const auto& c : cases) {
        Published s;
        s.publish("1.1.0");
        c.spoil(s);
        auto updater = s.updater();
        ASSERT_TRUE(test::run(updater->check()).has_value()) << c.what;
        const QDir beside(QFileInfo(s.installed).absolutePath());
        EXPECT_EQ(failure(updater->install()), c.message) << c.what;
        // QDir::Hidden is needed because the names begin with a dot. Without it a leftover folder
        // would not be listed and the test would pass regardless.
        EXPECT_EQ(beside.entryList({".tuvela-*"}, QDir::Dirs | QDir::Hidden), QStringList()) << c.what;
        EXPECT_TRUE(s.swaps.isEmpty()) << c.what;
        EXPECT_EQ(Bundle::version(s.installed), QString("1.0.0")) << c.what;
        EXPECT_FALSE(updater->isBusy()) << c.what;
    }
}

TEST(UpdaterInstall, NothingToInstallAndAnUnwritableFolder) {
    Published s;
    auto updater = s.updater();
    EXPECT_EQ(failure(updater->install()), ""); // no offer: nothing
    s.publish("1.1.0");
    test::run(updater->check());
    // A place no one can install into, root included: a file where the bundle's folder was.
    QString parent = QFileInfo(s.installed).absolutePath();
    // Removes the folder with the installed bundle in it; the plain file made next takes its name,
    // so nothing can be created below that path.
    ASSERT_TRUE(QDir(parent).removeRecursively());
    QFile file(parent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(failure(updater->install()), "Перенеси теку Tuvela.app у свою домашню теку й запусти Тувелу звідти: там, де "
                                           "вона зараз, оновлення не записати");
    // The one change comes from the check. Neither install() call adds another.
    EXPECT_EQ(s.changes, 1);
}

// The swap script, for real, against programs that stand in for this one.
struct Swap {
    QTemporaryDir dir;
    // The new bundle lies inside the work folder, so removing that folder at the end also clears
    // whatever was not moved.
    QString app = dir.filePath("apps/Tuvela.app"), fresh = dir.filePath("tmp/Tuvela.app"), folder = dir.filePath("tmp");
    // A started bundle leaves its version here, which tells the tests which of the two was run.
    QString marker = dir.filePath("started");
    QProcess program;
    Swap(const QString& script) {
        makeBundle(app, "1.0.0", marker);
        makeBundle(fresh, "1.1.0", marker);
        program.start("/bin/sh", {"-c", script});
        // The process id is known only once the program has started, and go() needs it.
        program.waitForStarted();
    }
    // Some scripts outlast their test, so the program is killed and then waited for, which leaves
    // no process behind.
    ~Swap() {
        program.kill();
        program.waitForFinished();
    }
    // Names the program by its process id and start time together, since the system may give an id
    // to another process later. Passing a different start time plays that other process.
    bool go(const QString& started = {}) {
        qint64 pid = program.processId();
        return Updater::startSwap(app, fresh, folder, pid, started.isEmpty() ? Updater::startTime(pid) : started, 0.02, 10);
    }
    // Gives an empty string until a bundle has been started, so callers poll it.
    QString startedLines() {
        QFile file(marker);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    }
};

TEST(UpdaterSwap, AfterTheProgramQuitsTheNewBundleIsInAndStarted) {
    Swap s("sleep 0.3");
    ASSERT_TRUE(s.go());
    ASSERT_TRUE(test::spinUntil([&] { return s.startedLines() == "1.1.0"; }, 10000));
    EXPECT_EQ(Bundle::version(s.app), QString("1.1.0"));
    // Waited for separately, as the script may remove the folder only after the new bundle has
    // started.
    ASSERT_TRUE(test::spinUntil([&] { return !QFileInfo::exists(s.folder); }, 10000));
}

TEST(UpdaterSwap, AProgramThatIgnoresTermIsKilled) {
    // The shell ignores TERM and loops for ever, so the program can finish only by being killed.
    Swap s("trap '' TERM; while true; do sleep 0.05; done");
    ASSERT_TRUE(s.go());
    ASSERT_TRUE(s.program.waitForFinished(10000));
    ASSERT_TRUE(test::spinUntil([&] { return s.startedLines() == "1.1.0"; }, 10000));
    EXPECT_EQ(Bundle::version(s.app), QString("1.1.0"));
}

TEST(UpdaterSwap, ANewBundleThatCannotMoveInBringsTheOldOneBack) {
    Swap s("sleep 0.2");
    // The work folder itself stays; only the bundle in it is gone. The script must put the old
    // bundle back, start it and still clean up.
    QDir(s.fresh).removeRecursively(); // nothing to move in
    ASSERT_TRUE(s.go());
    ASSERT_TRUE(test::spinUntil([&] { return s.startedLines() == "1.0.0"; }, 10000));
    EXPECT_EQ(Bundle::version(s.app), QString("1.0.0"));
    ASSERT_TRUE(test::spinUntil([&] { return !QFileInfo::exists(s.folder); }, 10000));
}

TEST(UpdaterSwap, AnotherProgramUnderTheSameIdIsLeftAlone) {
    // Has to outlast the swap, or the Running check at the end would fail.
    Swap s("sleep 3");
    ASSERT_TRUE(s.go("1")); // not its start time: it is not the program that asked
    ASSERT_TRUE(test::spinUntil([&] { return s.startedLines() == "1.1.0"; }, 10000));
    // The swap went ahead without waiting for this process or ending it.
    EXPECT_EQ(s.program.state(), QProcess::Running);
}

TEST(UpdaterReport, PostsTheBodyAndReadsTheNumber) {
    struct Case {
        SiteResponse reply;
        QString result;
    };
    // Only status 200 with a short number is taken, and the space around it is trimmed: "  42\n"
    // gives "42". Ten digits are refused despite the 200, and 201 is refused despite a good
    // number. 429 has a message of its own.
    const Case cases[] = {
        {{200, "  42\n"}, "42"},
        {{200, "1234567890"}, "failed: Сервер не прийняв журнал (200)"},
        {{201, "42"}, "failed: Сервер не прийняв журнал (201)"},
        {{429, ""}, "failed: На сьогодні журналів досить"},
    };
    for (const auto& c : cases) {
        Published s;
        s.files["/report"] = c.reply;
        auto updater = s.updater();
        QString got;
        try {
            got = test::run(updater->send("body bytes"));
        } catch (...) {
            // The prefix keeps a thrown message apart from a returned number.
            got = "failed: " + describe(std::current_exception());
        }
        EXPECT_EQ(got, c.result);
        // One request whatever the reply, so a refused report is not sent again by itself.
        ASSERT_EQ(s.site.requests.size(), 1);
        const auto& r = s.site.requests[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/report");
        EXPECT_EQ(r.body, "body bytes");
        EXPECT_EQ(r.headers.value("content-type"), "text/plain; charset=utf-8");
        // The same id that a check puts in its query.
        EXPECT_EQ(r.headers.value("x-install"), s.defaults.value("install").toUtf8());
    }
}

TEST(UpdaterKnownAnswer, SignatureWorksOnlyWithTheRightPair) {
    Published s;
    EXPECT_TRUE(s.updater()->signatureWorks());
    EXPECT_TRUE(Updater(UpdaterConfig{}, {}, s.clock, {}).signatureWorks()); // the built-in pair
    UpdaterConfig changed;
    // Only the public key changes; the test signature stays the built-in one, so the two no longer
    // belong together.
    changed.publicKey = s.key.publicBase64;
    EXPECT_FALSE(Updater(changed, {}, s.clock, {}).signatureWorks());
    UpdaterConfig broken;
    // Text that cannot be decoded gives false and does not throw.
    broken.testSignature = "not base64!";
    EXPECT_FALSE(Updater(broken, {}, s.clock, {}).signatureWorks());
}

} // namespace
} // namespace tuvela
