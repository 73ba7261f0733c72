/*
 * Turns written .desktop entries into a catalogue of launchable programs and checks what comes
 * out, from splitting a single Exec line up to answering several threads at once. The fixture
 * gives each test an empty temporary folder and a clock moved by hand; tests write entries there,
 * build a Catalogue over an ordered list of folders and look names up in the map it returns.
 * `scan` reads the folders anew at each call, while `installedApps` and `known` answer from a kept
 * result that turns old after 60 seconds. Tests that change environment variables put them back,
 * since the whole process shares them.
 */
#include "Hands/Catalogue.h"

#include <QCoreApplication>
#include "Hands/DesktopEntry.h"

#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The result is optional: an empty Exec gives a present but empty list, while one that cannot be
// split gives no value.
TEST(DesktopEntry, Command) {
    struct Case {
        const char* exec;
        QStringList expected;
    };
    // A field code standing alone leaves no argument, and one inside a word leaves the rest of it:
    // `--file=%f` becomes `--file=`. `%%` stands for a plain percent sign, so `prog --size=50%% %i
    // %c %k` ends as two words. An empty pair of quotes is still an argument, unlike the space
    // between words.
    const Case cases[] = {
        {"mousepad %U", {"mousepad"}},
        {"galculator", {"galculator"}},
        {"  env  A=1   prog  ", {"env", "A=1", "prog"}},
        // Quoted words keep their spaces and shell characters; they are never run by a shell.
        {R"("/opt/My App/run" --name "a; rm -rf ~" %f)", {"/opt/My App/run", "--name", "a; rm -rf ~"}},
        {R"(prog "say \"hi\" \$HOME \\ \`x\`")", {"prog", R"(say "hi" $HOME \ `x`)"}},
        {"prog --size=50%% %i %c %k", {"prog", "--size=50%"}},
        {"prog --file=%f", {"prog", "--file="}},
        {R"(prog "")", {"prog", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto command = DesktopEntry::arguments(u(c.exec));
        // Must come before the dereference below, which needs a value; a failure here ends the
        // test, so later cases are not tried.
        ASSERT_TRUE(command) << c.exec;
        EXPECT_EQ(*command, c.expected) << c.exec;
    }
    EXPECT_FALSE(DesktopEntry::arguments(R"(prog "open)"));
}

TEST(DesktopEntry, Parse) {
    // The second group has a Name and an Exec of its own, which must not replace those of
    // `[Desktop Entry]`. `\s` is the file format's escape for a space and is undone before the
    // command is split, so `galculator\s--quiet %F` gives two arguments.
    const auto entry = DesktopEntry::parse(u(R"(# a comment
[Desktop Entry]
Type=Application
Name=Galculator
Name[uk]=Калькулятор
Name[ru_RU]=Калькулятор
Name[de]=Rechner
Name[ru]=Счёты
Exec=galculator\s--quiet %F
NoDisplay=true

[Desktop Action other]
Name=Something else
Exec=other
)").toUtf8());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Galculator");
    // The Ukrainian and Russian names are kept in the file's order and the German one is dropped.
    // The value under `ru_RU` equals the one under `uk` and is listed once.
    EXPECT_EQ(entry->localizedNames, QStringList({u("Калькулятор"), u("Счёты")}));
    EXPECT_EQ(entry->command, QStringList({"galculator", "--quiet"}));
    EXPECT_TRUE(entry->noDisplay);
    // NoDisplay and Hidden are separate flags; a key that is absent reads as false.
    EXPECT_FALSE(entry->hidden);
    // Without a `[Desktop Entry]` group there is no entry, even if another group has a name.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nName=X\n"));
}

// A new fixture is built for each test, so the folder and the clock start afresh and the folder is
// deleted with its contents at the end.
class CatalogueTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test's body from running, so nothing is written under an
    // invalid path.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // Returns the full path of the folder it made; expectations build the `entry` paths of
    // programs from the same string.
    QString folder(const QString& name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Makes the parent folders too, so an entry in a subfolder needs no call to `folder`. The file
    // is closed when the function returns, so a scan that follows reads the full text. A failed
    // open marks the test as failed but leaves only this helper.
    void write(const QString& path, const char* text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // `more` goes at the very end, so it has to be whole lines, each with its line break. The
    // three texts are filled in by a single `arg` call, so a percent sign inside one of them is
    // not taken for a place to fill.
    static QString entry(const char* name, const char* exec, const char* more = "") {
        return QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3").arg(u(name), u(exec), u(more));
    }
    // The temporary bytes live until the inner call returns, which is long enough as the text is
    // written to the file within it.
    void write(const QString& path, const QString& text) { write(path, text.toUtf8().constData()); }

    QTemporaryDir root;
    // Shared with the catalogue under test, so advancing it here ages what that catalogue keeps.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
};

// A spoken kind of program ("хром", "термінал") reaches the installed one of that kind through
// its entry's menu categories, whatever it is named.
TEST_F(CatalogueTest, KindsOfProgramsAreFoundByTheirCategories) {
    const QString system = folder("system/applications");
    write(system + "/chromium.desktop", entry("Chromium", "chromium %U", "Categories=Network;WebBrowser;\n"));
    write(system + "/xterm.desktop", entry("XTerm", "xterm", "Categories=System;TerminalEmulator;\n"));
    write(system + "/galculator.desktop", entry("Galculator", "galculator", "Categories=Utility;\n"));
    Catalogue catalogue({system}, clock);
    const Catalogue::Apps apps = catalogue.scan();
    // Built from the same scan as the names searched below, so both speak of the same programs.
    const ProgramNames::Categories categories = Catalogue::categories(apps);
    EXPECT_EQ(apps.value("Chromium").categories, QStringList({"Network", "WebBrowser"}));
    EXPECT_EQ(ProgramNames::find(u("хром"), apps.keys(), categories), std::optional<QString>("Chromium"));
    EXPECT_EQ(ProgramNames::find(u("термінал"), apps.keys(), categories), std::optional<QString>("XTerm"));
    // Utility is too broad to lead from this word to the entry, so nothing is found although
    // Galculator is installed.
    EXPECT_EQ(ProgramNames::find(u("калькулятор"), apps.keys(), categories), std::nullopt);
}

// An entry is reached by its Name, by its Ukrainian and Russian names and by its file's stem, and
// all of these lead to the same Launchable. Folders are given in order of precedence, the user's
// first.
TEST_F(CatalogueTest, NamesAndPrecedence) {
    const QString user = folder("user/applications");
    const QString system = folder("system/applications");
    // This file has the same id as the user's below, so the user's entry replaces it: both
    // `Galculator` and `galculator` lead to the command with `--local`.
    write(system + "/galculator.desktop", entry("Galculator", "galculator"));
    write(user + "/galculator.desktop", entry("Galculator", "galculator --local", u("Name[uk]=Калькулятор\n").toUtf8()));
    write(system + "/org.xfce.mousepad.desktop",
          entry("Mousepad", "mousepad %U", u("Name[ru]=Блокнот\nName[uk]=Записник\n").toUtf8()));
    // The same name in a later folder leads to the earlier one's program.
    write(system + "/zeditor.desktop", entry("Mousepad", "zeditor"));
    // A hidden entry shadows the same id further down; other types and broken entries count not.
    write(user + "/vim.desktop", entry("Vim", "vim", "Hidden=true\n"));
    write(system + "/vim.desktop", entry("Vim", "vim"));
    write(system + "/folder.desktop", "[Desktop Entry]\nType=Link\nName=Folder\nURL=file:///tmp\n");
    write(system + "/broken.desktop", "Name=Broken\n");
    // TryExec names a file that does not exist, so the entry counts as not installed.
    write(system + "/gone.desktop", entry("Gone", "prog", "TryExec=/nonexistent/prog\n"));
    write(system + "/helper.desktop", entry("Helper", "helper %u", "NoDisplay=true\n"));
    // Entries in subfolders are found, their id with a dash.
    write(system + "/kde/konsole.desktop", entry("Konsole", "konsole"));

    // A folder that does not exist is passed over; the system folder after it is still read.
    Catalogue catalogue({user, root.filePath("missing"), system}, clock);
    const Catalogue::Apps apps = catalogue.scan();

    const Launchable local{user + "/galculator.desktop", {"galculator", "--local"}};
    const Launchable mousepad{system + "/org.xfce.mousepad.desktop", {"mousepad"}};
    EXPECT_EQ(apps.value("Galculator"), local);
    EXPECT_EQ(apps.value("galculator"), local);
    EXPECT_EQ(apps.value(u("Калькулятор")), local);
    EXPECT_EQ(apps.value("Mousepad"), mousepad);
    // Only the `.desktop` ending is cut off, so the dots inside the id stay in the key.
    EXPECT_EQ(apps.value("org.xfce.mousepad"), mousepad);
    EXPECT_EQ(apps.value(u("Записник")), mousepad);
    EXPECT_EQ(apps.value(u("Блокнот")), mousepad);
    // This entry lost the name Mousepad to the other one but can still be reached by its file's
    // stem.
    EXPECT_EQ(apps.value("zeditor").command, QStringList({"zeditor"}));
    EXPECT_EQ(apps.value("Konsole").entry, system + "/kde/konsole.desktop");
    for (const char* absent : {"Vim", "vim", "Folder", "Broken", "Gone", "Helper"})
        EXPECT_FALSE(apps.contains(absent)) << absent;
}

// A D-Bus activatable entry goes by its id on the session bus; only a valid bus name counts, and
// only where the entry says it is activatable.
TEST_F(CatalogueTest, ActivatableProgramsByTheirBusNames) {
    const QString system = folder("system/applications");
    const char* activatable = "DBusActivatable=true\n";
    write(system + "/org.gnome.TextEditor.desktop", entry("Text Editor", "gnome-text-editor %U", activatable));
    write(system + "/org/example/Sub.desktop", entry("Sub", "sub", activatable));
    write(system + "/org.example.NotSaid.desktop", entry("Not Said", "notsaid"));
    write(system + "/org.example.Off.desktop", entry("Off", "off", "DBusActivatable=false\n"));
    write(system + "/single.desktop", entry("Single", "single", activatable));
    // Each of the next three breaks the rules of bus names in its own way: an element that begins
    // with a digit, an empty element between two dots, and letters outside ASCII.
    write(system + "/org.1digit.App.desktop", entry("Digit", "digit", activatable));
    write(system + "/org.example..Empty.desktop", entry("Empty", "empty", activatable));
    write(system + u("/org.приклад.App.desktop"), entry("Cyrillic", "cyrillic", activatable));
    const Catalogue::Apps apps = Catalogue({system}, clock).scan();
    const std::pair<const char*, QString> cases[] = {
        {"Text Editor", "org.gnome.TextEditor"},
        {"Sub", ""},  // its id, "org-example-Sub.desktop", is a single element: no bus name
        {"Not Said", ""}, {"Off", ""}, {"Single", ""}, {"Digit", ""}, {"Empty", ""}, {"Cyrillic", ""},
    };
    for (const auto& [name, bus] : cases) {
        // Needed before the look at `busName`: `value` gives a default Launchable for an absent
        // key, whose empty bus name would let most cases pass for an entry that was not found.
        ASSERT_TRUE(apps.contains(name)) << name;
        EXPECT_EQ(apps.value(name).busName, bus) << name;
    }
}

TEST_F(CatalogueTest, WhatTheDesktopsMenusShow) {
    const QString system = folder("applications");
    write(system + "/kde-only.desktop", entry("Kde Only", "kde-only", "OnlyShowIn=KDE;\n"));
    write(system + "/xfce-too.desktop", entry("Xfce Too", "xfce-too", "OnlyShowIn=KDE;XFCE;\n"));
    write(system + "/not-xfce.desktop", entry("Not Xfce", "not-xfce", "NotShowIn=XFCE;GNOME;\n"));
    write(system + "/not-kde.desktop", entry("Not Kde", "not-kde", "NotShowIn=KDE\n"));
    // A program whose TryExec is not on the search path.
    write(system + "/absent.desktop", entry("Absent", "absent", "TryExec=no-such-program-here\n"));
    // `sh` is looked up on the search path and found, so this entry stays under each of the
    // desktops tried.
    write(system + "/shell.desktop", entry("Shell", "sh", "TryExec=sh\n"));
    Catalogue catalogue({system}, clock);
    // Sets the variable and scans again, since the desktop is read at scan time. File stems are
    // keys as well and are in lower case here, so keeping the names with a capital counts each
    // entry once.
    auto names = [&](const char* desktops) {
        qputenv("XDG_CURRENT_DESKTOP", desktops);
        QStringList out;
        for (const QString& name : catalogue.scan().keys())
            if (name.front().isUpper())
                out << name;
        return out;
    };
    // Asked separately because `qgetenv` gives an empty value both for an empty variable and for
    // one that is not set.
    const bool had = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP");
    const QByteArray was = qgetenv("XDG_CURRENT_DESKTOP");
    // Under XFCE, `Kde Only` lacks it in OnlyShowIn and `Not Xfce` names it in NotShowIn, so both
    // go. With `Budgie:GNOME:KDE`, no entry names Budgie; GNOME then rules out `Not Xfce`, and
    // KDE, reached last, admits `Kde Only` and `Xfce Too` and rules out `Not Kde`.
    EXPECT_EQ(names("XFCE"), QStringList({"Not Kde", "Shell", "Xfce Too"}));
    EXPECT_EQ(names("KDE"), QStringList({"Kde Only", "Not Xfce", "Shell", "Xfce Too"}));
    // The first desktop named by the entry decides.
    EXPECT_EQ(names("Budgie:GNOME:KDE"), QStringList({"Kde Only", "Shell", "Xfce Too"}));
    // No desktop: no entry meant only for some.
    EXPECT_EQ(names(""), QStringList({"Not Kde", "Not Xfce", "Shell"}));
    if (had)
        qputenv("XDG_CURRENT_DESKTOP", was);
    else
        qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(CatalogueTest, RunningProgramsWhileTheyRun) {
    const QString system = folder("applications");
    write(system + "/mousepad.desktop", entry("Mousepad", "mousepad"));
    // One shares its name with an installed entry but runs from another path, one is known only
    // because it runs, and one has no executable to start it by.
    QList<Running> running = {
        {{7, 1}, "Mousepad", "/opt/other/mousepad"},
        {{8, 1}, "Tool", "/opt/tool/bin/tool"},
        {{9, 1}, "Nameless", ""},
    };
    Catalogue catalogue({system}, clock);
    // Asked during each scan. It captures the list by reference, so a change to the list shows in
    // the next scan.
    catalogue.running = [&] { return running; };

    Catalogue::Apps apps = catalogue.scan();
    // The installed entry keeps its name against a running program that has the same one.
    EXPECT_EQ(apps.value("Mousepad").entry, system + "/mousepad.desktop");
    // A program known only from running has no entry file, and its command is just its executable.
    EXPECT_EQ(apps.value("Tool"), (Launchable{{}, {"/opt/tool/bin/tool"}}));
    EXPECT_FALSE(apps.contains("Nameless"));

    running.removeAt(1);
    EXPECT_FALSE(catalogue.scan().contains("Tool"));
}

// The assistant is not a program it opens: its own entry is left out, whatever it is called.
TEST_F(CatalogueTest, TheAssistantsOwnEntryIsLeftOut) {
    const QString system = folder("applications");
    const QByteArray self = QCoreApplication::applicationFilePath().toUtf8();
    // The entry is recognised by the program its Exec starts, here this test's own executable, so
    // neither its name nor its stem matters.
    write(system + "/tuvela.desktop", entry("Tuvela", self.constData(), "Name[uk]=Тувела\n"));
    write(system + "/one.desktop", entry("One", "one"));
    const Catalogue::Apps apps = Catalogue({system}, clock).scan();
    EXPECT_TRUE(apps.contains("One"));
    EXPECT_FALSE(apps.contains("Tuvela"));
    EXPECT_FALSE(apps.contains("tuvela"));
    // The count also catches the Ukrainian name of the left-out entry, which the lines above do
    // not look for.
    EXPECT_EQ(apps.size(), 2) << "One under its name and its file's stem";
}

TEST_F(CatalogueTest, CachedForAMinute) {
    const QString system = folder("applications");
    write(system + "/one.desktop", entry("One", "one"));
    Catalogue catalogue({system}, clock);

    EXPECT_TRUE(catalogue.installedApps().contains("One"));
    write(system + "/two.desktop", entry("Two", "two"));
    // The first scan is at 0 s. At 59 s its result still serves, at 60 s the folder is read again,
    // and at 119 s the second result is only 59 s old, so the entry removed meanwhile is still
    // listed.
    clock->advance(59s);
    EXPECT_FALSE(catalogue.installedApps().contains("Two"));
    clock->advance(1s);
    EXPECT_TRUE(catalogue.installedApps().contains("Two"));
    // The new scan starts the minute again.
    QFile::remove(system + "/one.desktop");
    clock->advance(59s);
    EXPECT_TRUE(catalogue.installedApps().contains("One"));
}

TEST_F(CatalogueTest, ConcurrentCallersShareOneScan) {
    const QString system = folder("applications");
    write(system + "/one.desktop", entry("One", "one"));
    Catalogue catalogue({system}, clock);
    std::atomic<int> scans = 0;
    // The pause keeps the first scan going while the other threads arrive, so that they meet a
    // scan in progress and have to wait for its result.
    catalogue.running = [&] {
        ++scans;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return QList<Running>{};
    };
    // Sized before the threads start: each one writes to its own element, and the vector must not
    // move them meanwhile.
    std::vector<Catalogue::Apps> seen(4);
    std::vector<std::thread> callers;
    for (auto& apps : seen)
        callers.emplace_back([&] { apps = catalogue.installedApps(); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(scans, 1);
    for (const auto& apps : seen)
        EXPECT_EQ(apps, seen.front());
    EXPECT_TRUE(seen.front().contains("One"));
}

// For the main thread: `known` answers at once from the last scan, even while a scan is held,
// and a missing or old catalogue is scanned again on the pool, once however often it is asked.
TEST_F(CatalogueTest, KnownAnswersAtOnceAndRenewsOnThePool) {
    const QString system = folder("applications");
    write(system + "/one.desktop", entry("One", "one"));
    auto catalogue = std::make_shared<Catalogue>(QStringList{system}, clock);
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> scans = 0;
    // Holds the scan on its pool thread until the gate opens. If `known` scanned on the calling
    // thread, the test would hang here.
    catalogue->running = [&] {
        ++scans;
        std::unique_lock guard(lock);
        opened.wait(guard, [&] { return open; });
        return QList<Running>{};
    };
    // Opens the gate first and then waits for the pool; the other way round, the held scan would
    // keep the wait from ending. The inner block frees the mutex before the waiting thread is
    // woken.
    auto letGo = [&] {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        opened.notify_all();
        QThreadPool::globalInstance()->waitForDone();
    };

    // Nothing has been scanned yet, so both calls answer with an empty catalogue, and together
    // they start one scan. The count is read after `letGo`, when the pool has finished.
    EXPECT_TRUE(catalogue->known().isEmpty());
    EXPECT_TRUE(catalogue->known().isEmpty());
    letGo();
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(catalogue->known().contains("One"));

    write(system + "/two.desktop", entry("Two", "two"));
    // The gate is shut before the clock makes the catalogue old, so the renewal is held just like
    // the first scan.
    open = false;
    clock->advance(60s);
    // Exactly 60 s old: this call starts the renewal but still answers with the earlier result,
    // which lacks the new entry.
    const Catalogue::Apps old = catalogue->known();
    EXPECT_TRUE(old.contains("One"));
    EXPECT_FALSE(old.contains("Two"));
    letGo();
    EXPECT_EQ(scans, 2);
    EXPECT_TRUE(catalogue->known().contains("Two"));
    // The clock has not moved since the renewal, so asking again starts no third scan.
    EXPECT_EQ(scans, 2);
}

TEST(CatalogueFolders, FromTheEnvironment) {
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/h/share");
    // Four elements give two folders: the slash at the end is dropped, the empty element is
    // skipped and the repeated folder is listed once. The user's folder comes first, which gives
    // its entries precedence.
    qputenv("XDG_DATA_DIRS", "/usr/local/share/:/usr/share::/usr/share");
    EXPECT_EQ(Catalogue::xdgFolders(),
              QStringList({"/h/share/applications", "/usr/local/share/applications", "/usr/share/applications"}));
    // With the variable unset, the two standard system folders take its place, hence the same list
    // as above.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(Catalogue::xdgFolders(),
              QStringList({"/h/share/applications", "/usr/local/share/applications", "/usr/share/applications"}));
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
    // An unset variable was read as empty, so an empty value is turned back into no variable at
    // all.
    if (home.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    if (dirs.isEmpty())
        qunsetenv("XDG_DATA_DIRS");
}

} // namespace
} // namespace tuvela
