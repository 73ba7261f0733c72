#include "Assistant/Quick.h"
#include "Hands/Processes.h"
#include "Hands/Programs.h"
#include "MacKit/Platform.h"
#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <csignal>

using namespace tuvela;
using namespace tuvela::test;

namespace {

void write(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QString dataHome() {
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString handledLog() {
    return QDir::homePath() + "/handled";
}

QStringList handled() {
    QFile file(handledLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The desktop's own folders only: a default handler for text files and web addresses that notes
// each argument it gets, and the calculator's entry with the names a Ukrainian desktop gives it.
void furnish() {
    write(QDir::homePath() + "/bin/tuvela-handler",
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$HOME/handled\"; done\n", true);
    write(dataHome() + "/applications/tuvela-handler.desktop",
          ("[Desktop Entry]\nType=Application\nName=Tuvela test handler\nNoDisplay=true\nExec=" +
           QDir::homePath() + "/bin/tuvela-handler %u\nMimeType=text/plain;x-scheme-handler/https;\n")
              .toUtf8());
    write(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
          "[Default Applications]\ntext/plain=tuvela-handler.desktop\n"
          "x-scheme-handler/https=tuvela-handler.desktop\nx-scheme-handler/http=tuvela-handler.desktop\n");
    QFile system("/usr/share/applications/galculator.desktop");
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    QByteArray text = system.readAll();
    text.replace("\nName=Galculator\n", QString::fromUtf8("\nName=Galculator\nName[uk]=Калькулятор\nName[ru]=Калькулятор\n").toUtf8());
    write(dataHome() + "/applications/galculator.desktop", text);
    QFile::remove(handledLog());
}

class ProgramsDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        TUVELA_NEEDS_DESKTOP();
        // One desktop connection for the whole test program, as the application has.
        static Platform shared = Platform::linux();
        platform = shared;
        ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
        furnish();
        workspace = Programs::desktop(platform.windows, clock);
        programs = std::make_unique<Programs>(workspace, clock);
    }
    void TearDown() override {
        // Whatever the test started ends with it, by its process id.
        for (const Process& process : started) {
            if (!Processes::ended(process))
                ::kill(pid_t(process.pid), SIGKILL);
        }
    }

    // The process of the front window, remembered for the tear-down.
    std::optional<Running> front() {
        auto f = workspace->front();
        if (f && !started.contains(f->process))
            started.append(f->process);
        return f;
    }

    std::shared_ptr<Clock> clock = Clock::system();
    Platform platform;
    std::shared_ptr<Workspace> workspace;
    std::unique_ptr<Programs> programs;
    QList<Process> started;
};

TEST_F(ProgramsDesktop, CatalogueHasTheInstalledProgramsWithTheirNames) {
    const Catalogue::Apps apps = run(programs->installedApps());
    const QString mousepad = "/usr/share/applications/org.xfce.mousepad.desktop";
    const QString settings = "/usr/share/applications/org.xfce.mousepad-settings.desktop";
    const QString calculator = dataHome() + "/applications/galculator.desktop";
    EXPECT_EQ(apps.value("Mousepad").entry, mousepad);
    EXPECT_EQ(apps.value("org.xfce.mousepad").entry, mousepad);
    EXPECT_EQ(apps.value("Mousepad").command, QStringList{"mousepad"});
    EXPECT_EQ(apps.value(QString::fromUtf8("Налаштування текстового редактора")).entry, settings);
    EXPECT_EQ(apps.value(QString::fromUtf8("Параметры текстового редактора")).entry, settings);
    // The owner's own entry shadows the system's.
    EXPECT_EQ(apps.value("Galculator").entry, calculator);
    EXPECT_EQ(apps.value(QString::fromUtf8("Калькулятор")).entry, calculator);
}

TEST_F(ProgramsDesktop, OpensByTheSpokenNameAndClosesAgain) {
    const auto match = Quick::match(QString::fromUtf8("Відкрий калькулятор"), run(programs->names()));
    ASSERT_TRUE(match);
    ASSERT_EQ(match->kind, Quick::Match::Kind::open);
    const QString name = match->app;
    EXPECT_EQ(name, QString::fromUtf8("Калькулятор"));

    EXPECT_EQ(run(programs->open(name)), "ok, " + name + " is in front");
    const auto calculator = front();
    ASSERT_TRUE(calculator);
    EXPECT_EQ(QFileInfo(Processes::executable(calculator->process.pid)).fileName(), "galculator");
    EXPECT_EQ(calculator->name, "Galculator");

    // Asked again, the running one is brought back instead of a second one.
    StandIn other("mousepad");
    ASSERT_TRUE(spinUntil([&] { auto f = workspace->front(); return f && f->process.pid == other.pid(); }, 15000));
    EXPECT_EQ(run(programs->open(name)), "ok, " + name + " is in front");
    EXPECT_EQ(front()->process, calculator->process);

    EXPECT_EQ(run(programs->close(name)), "ok, " + name + " is closed");
    EXPECT_TRUE(Processes::ended(calculator->process));
    EXPECT_EQ(run(programs->close("Galculator")), "failed: Galculator is not running");
}

TEST_F(ProgramsDesktop, AProgramThatAsksBeforeQuittingStaysOpen) {
    EXPECT_EQ(run(programs->open("Mousepad")), "ok, Mousepad is in front");
    const auto editor = front();
    ASSERT_TRUE(editor);
    tool("xdotool", {"type", "--delay", "20", "unsaved words"});
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& w : platform.windows->windows())
            if (w.pid == editor->process.pid && w.title.startsWith(u'*'))
                return true;
        return false;
    }, 5000)) << "the document did not change";

    EXPECT_EQ(run(programs->close("Mousepad")), "failed: Mousepad is still open, it may be asking something");
    EXPECT_FALSE(Processes::ended(editor->process));
    EXPECT_EQ(run(programs->close("Galculator")), "failed: Galculator is not running");
}

TEST_F(ProgramsDesktop, FilesAndLinksGoToTheHandlerAsOneArgument) {
    const QString odd = QDir::homePath() + "/a b; touch pwned $(id).txt";
    write(odd, "text\n");
    EXPECT_EQ(run(programs->open(odd)), "ok, opened");
    EXPECT_EQ(run(programs->open(QUrl::fromLocalFile(odd).toString(QUrl::FullyEncoded))), "ok, opened");
    // A dotted word that names a file in the home folder is that file, not a host.
    write(QDir::homePath() + "/report.txt", "text\n");
    EXPECT_EQ(run(programs->open("report.txt")), "ok, opened");
    EXPECT_EQ(run(programs->open("~/report.txt")), "ok, opened");
    // A dotted word that is no file and no program is a web address (here: the test handler).
    EXPECT_EQ(run(programs->open("example.invalid")), "ok, opened");
    EXPECT_EQ(run(programs->open("no such program")), "failed: no app named no such program");

    EXPECT_EQ(handled(), QStringList({odd, odd, QDir::homePath() + "/report.txt", QDir::homePath() + "/report.txt",
                                      "https://example.invalid"}));
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + "/pwned"));
}

// A program opened directly or through a launcher script closes by the name it was opened with,
// though its window belongs to the script's child or to what the script became; it runs in the
// owner's home folder.
TEST_F(ProgramsDesktop, WhatWasOpenedClosesByTheSameName) {
    struct Case {
        const char* name;
        QByteArray exec;  // the entry's command; a script's text when it starts with "#!"
    };
    const Case cases[] = {
        {"Direct Calculator", "galculator"},
        // The shell stays (a command follows), so the calculator is its child, not the shell itself.
        {"Wrapped Calculator", "#!/bin/sh\ngalculator \"$@\"\nexit $?\n"},
        {"Handed Calculator", "#!/bin/sh\nexec galculator \"$@\"\n"},
        // The launcher starts the program in the background and ends at once.
        {"Forked Calculator", "#!/bin/sh\ngalculator \"$@\" &\nexit 0\n"},
    };
    // Every entry before the catalogue's first scan.
    for (const Case& c : cases) {
        const QString name = c.name;
        QString command = QString::fromUtf8(c.exec);
        if (c.exec.startsWith("#!")) {
            command = QDir::homePath() + "/bin/" + name.split(' ').first().toLower() + "-launcher";
            write(command, c.exec, true);
        }
        write(dataHome() + "/applications/" + name.split(' ').first().toLower() + "-calculator.desktop",
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + command + "\n").toUtf8());
    }
    for (const Case& c : cases) {
        const QString name = c.name;
        EXPECT_EQ(run(programs->open(name)), "ok, " + name + " is in front") << c.name;
        const auto calculator = front();
        ASSERT_TRUE(calculator) << c.name;
        EXPECT_EQ(QFileInfo(Processes::executable(calculator->process.pid)).fileName(), "galculator") << c.name;
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(calculator->process.pid)).canonicalFilePath(),
                  QFileInfo(QDir::homePath()).canonicalFilePath())
            << c.name;
        EXPECT_EQ(run(programs->close(name)), "ok, " + name + " is closed") << c.name;
        EXPECT_TRUE(spinUntil([&] { return Processes::ended(calculator->process); }, 5000)) << c.name;
    }
}

// A D-Bus activatable program (GTK 4's text editor) whose entry asks the session bus to start it,
// as a sandboxed program's entry does: the process started ends at once and the window belongs to
// the instance the bus daemon started. Open and close both know that instance as the program, by
// the owner of its bus name.
TEST_F(ProgramsDesktop, AProgramTheBusStartsOpensAndClosesByName) {
    const QString bus = "org.gnome.TextEditor";
    ASSERT_FALSE(workspace->busOwner(bus)) << "the text editor already runs on this desktop";
    QFile system("/usr/share/applications/org.gnome.TextEditor.desktop");
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    QByteArray text = system.readAll();
    ASSERT_TRUE(text.contains("\nDBusActivatable=true\n"));
    text.replace("\nExec=gnome-text-editor %U\n", "\nExec=gapplication launch org.gnome.TextEditor\n");
    ASSERT_TRUE(text.contains("\nExec=gapplication launch "));
    write(dataHome() + "/applications/org.gnome.TextEditor.desktop", text);

    const QString name = "Text Editor";
    const QString said = run(programs->open(name));
    // The instance the bus started, ended by its id in the tear-down whatever happens below.
    std::optional<Process> instance;
    spinUntil([&] { return bool(instance = workspace->busOwner(bus)); }, 15000);
    if (instance)
        started.append(*instance);
    ASSERT_EQ(said, "ok, " + name + " is in front");
    ASSERT_TRUE(instance);
    const auto editor = front();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->process, *instance);
    EXPECT_EQ(QFileInfo(Processes::executable(instance->pid)).fileName(), "gnome-text-editor");
    // Kept to be judged by eye, once the editor has drawn its window (its middle is no longer the
    // bare desktop's black).
    const QList<DisplayInfo> displays = platform.capture->displays();
    ASSERT_FALSE(displays.isEmpty());
    QImage screen;
    const bool drawn = spinUntil([&] {
        screen = platform.capture->grab(displays.front(), displays.front().bounds.size().toSize());
        for (const WindowInfo& window : platform.windows->windows())
            if (window.pid == instance->pid && screen.rect().contains(window.frame.center().toPoint()))
                return screen.pixelColor(window.frame.center().toPoint()).lightness() > 100;
        return false;
    }, 15000);
    QDir().mkpath(TUVELA_PICTURES);
    screen.save(TUVELA_PICTURES "/bus-started-editor.png");
    EXPECT_TRUE(drawn);

    // Asked again, the running instance comes back to the front; the bus starts no second one.
    StandIn other("mousepad");
    ASSERT_TRUE(spinUntil([&] { auto f = workspace->front(); return f && f->process.pid == other.pid(); }, 15000));
    EXPECT_EQ(run(programs->open(name)), "ok, " + name + " is in front");
    EXPECT_EQ(front()->process, *instance);

    EXPECT_EQ(run(programs->close(name)), "ok, " + name + " is closed");
    EXPECT_TRUE(spinUntil([&] { return Processes::ended(*instance); }, 5000));
    EXPECT_EQ(run(programs->close(name)), "failed: " + name + " is not running");
}

// A GTK 2 program (a file manager) that the assistant opens is read as it shows, even where the
// session names no accessibility bridge for its toolkit: the launcher names it. Its icon view,
// which describes nothing, is told as such, and its open menu is listed.
TEST_F(ProgramsDesktop, AGtk2ProgramItOpensIsReadWhereTheSessionNamesNoBridge) {
    const QByteArray session = qgetenv("GTK_MODULES");
    qunsetenv("GTK_MODULES");
    const QString name = "File Manager PCManFM";
    const QString said = run(programs->open(name));
    if (!session.isNull())
        qputenv("GTK_MODULES", session);
    ASSERT_EQ(said, "ok, " + name + " is in front");
    const auto manager = front();
    ASSERT_TRUE(manager);

    Screenreader reader(std::make_shared<AtspiSystem>(), clock);
    auto has = [](const Screenreader::Reading& r, const QString& kind, const QString& label) -> const Element* {
        for (const Element& e : r.list)
            if (e.kind == kind && e.label == label)
                return &e;
        return nullptr;
    };
    Screenreader::Reading reading;
    // Until its window is built and laid out, with the folder in its location bar.
    spinUntil([&] {
        reading = reader.elements(qint32(manager->process.pid), 140, std::chrono::milliseconds(5000));
        const Element* location = has(reading, "field", "Folder location bar");
        return location && location->value == QDir::homePath() && reading.undescribed;
    }, 30000);
    QStringList lines, menus;
    for (const Element& e : reading.list) {
        lines << e.kind + " \"" + e.label + "\" " + e.value;
        if (e.kind == "menu")
            menus << e.label;
    }
    const std::string all = lines.join("\n").toStdString();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Bookmarks", "Go", "Tools", "Help"})) << all;
    const Element* location = has(reading, "field", "Folder location bar");
    ASSERT_NE(location, nullptr) << all;
    EXPECT_EQ(location->value, QDir::homePath()) << all;
    EXPECT_TRUE(has(reading, "button", "Parent Folder")) << all;
    ASSERT_TRUE(reading.undescribed) << all;
    EXPECT_TRUE(reading.frame && reading.frame->contains(*reading.undescribed)) << all;

    // Its open menu, whose items GTK 2 marks visible but not showing, is listed first, and the
    // toolbar button under it is left out.
    const Element* file = has(reading, "menu", "File");
    ASSERT_NE(file, nullptr) << all;
    ASSERT_TRUE(has(reading, "button", "New Tab")) << all;
    const QPoint middle = file->frame.center().toPoint();
    tool("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "1"});
    spinUntil([&] {
        reading = reader.elements(qint32(manager->process.pid), 140, std::chrono::milliseconds(5000));
        return !reading.list.isEmpty() && reading.list.first().kind == "menuitem" &&
               has(reading, "menuitem", "Close Window");
    }, 30000);
    lines.clear();
    for (const Element& e : reading.list)
        lines << e.kind + " \"" + e.label + "\" " + e.value;
    const std::string open = lines.join("\n").toStdString();
    ASSERT_FALSE(reading.list.isEmpty());
    EXPECT_EQ(reading.list.first().label, "New Window") << open;
    EXPECT_TRUE(has(reading, "menuitem", "Close Window")) << open;
    EXPECT_FALSE(has(reading, "button", "New Tab")) << open;
    tool("xdotool", {"key", "Escape"});

    EXPECT_EQ(run(programs->close(name)), "ok, " + name + " is closed");
}

} // namespace
