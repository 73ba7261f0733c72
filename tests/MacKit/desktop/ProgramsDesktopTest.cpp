// The accessibility reader on real programs of each kind beyond the stand-ins: a spreadsheet
// (gnumeric), a Qt Widgets editor with a menu bar (featherpad), a GTK editor with visible tabs
// (mousepad with two files), a browser page with a form (chromium) and an office word processor.

#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/desktop/Settled.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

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

namespace {

const Element* find(const QList<Element>& list, const QString& kind, const QString& label) {
    for (const Element& e : list)
        if (e.kind == kind && e.label == label)
            return &e;
    return nullptr;
}

bool hasFocusedField(const Screenreader::Reading& r) {
    return std::any_of(r.list.begin(), r.list.end(), [](const Element& e) { return e.kind == "field" && e.focused; });
}

// Brings the program's window to the front once it is there: the window manager does not always
// give a new window the focus while another program has just had it.
void toFront(qint64 pid) {
    test::tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "windowactivate", "--sync"});
}

// Ends the browser and removes its profile, which its helper processes may still write into for
// a moment after it ended.
void endChromium(test::StandIn& chromium, QTemporaryDir& dir) {
    chromium.process().terminate();
    chromium.process().waitForFinished(10000);
    tuvela::test::spinUntil([&] { return QDir(dir.path()).removeRecursively(); }, 10000);
}

// A click of the owner's mouse in the middle of an element.
void click(const Element& e) {
    const QPoint at = e.frame.center().toPoint();
    test::tool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

} // namespace

// A Qt Widgets editor with a menu bar (featherpad): its titles are menus, the items of its closed
// menus are not listed (Qt gives some of them no place: they read as their title's frame), an
// open menu is listed though it lies below its small title and the title is "focused", not
// "selected", and the focused element is the text, not the current tab Qt marks focused too.
TEST_F(Programs, FeatherpadMenusAndItsFocusedText) {
    reach();
    test::StandIn featherpad("featherpad");
    const qint32 pid = qint32(featherpad.pid());
    toFront(pid);
    const auto closed = readWhen(pid, hasFocusedField);
    const QString all = describe(closed.list);
    QStringList menus;
    for (const Element& e : closed.list) {
        if (e.kind == "menu")
            menus << e.label;
        EXPECT_NE(e.kind, "menuitem") << "an item of a closed menu: " << e.label.toStdString();
    }
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Options", "Search", "Help"})) << all.toStdString();
    const Element* tab = find(closed.list, "tab", "Untitled");
    ASSERT_NE(tab, nullptr) << all.toStdString();
    EXPECT_FALSE(tab->focused);
    const auto focused = reader->application(pid).node("AXFocusedUIElement");
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role(), "AXTextArea");

    const Element* file = find(closed.list, "menu", "File");
    ASSERT_NE(file, nullptr);
    const QRectF title = file->frame;
    click(*file);
    const auto open = readWhen(pid, [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem";
    });
    const QString shown = describe(open.list);
    ASSERT_FALSE(open.list.isEmpty());
    EXPECT_EQ(open.list.first().label, "New") << shown.toStdString();
    const Element* quit = find(open.list, "menuitem", "Quit");
    ASSERT_NE(quit, nullptr) << shown.toStdString();
    EXPECT_GE(quit->frame.top(), title.bottom()) << shown.toStdString();
    int listed = 0;
    for (const Element& e : open.list)
        listed += e.kind == "menuitem" && e.label == "New";
    EXPECT_EQ(listed, 1) << "the open menu is listed once: " << shown.toStdString();
    test::tool("xdotool", {"key", "Escape"});
}

// A GTK notebook (mousepad's preferences): its open page is a child of its small tab and is
// listed; the pages behind the other tabs are not.
TEST_F(Programs, MousepadPreferencesShowTheOpenPageOnly) {
    reach();
    test::StandIn mousepad("mousepad");
    const qint32 pid = qint32(mousepad.pid());
    toFront(pid);
    const auto editor = readWhen(pid, hasFocusedField);
    const Element* edit = find(editor.list, "menu", "Edit");
    ASSERT_NE(edit, nullptr) << describe(editor.list).toStdString();
    click(*edit);
    const auto menu = readWhen(pid, [](const Screenreader::Reading& r) { return find(r.list, "menuitem", "Preferences..."); });
    const Element* preferences = find(menu.list, "menuitem", "Preferences...");
    ASSERT_NE(preferences, nullptr) << describe(menu.list).toStdString();
    click(*preferences);

    const auto view = readWhen(pid, [](const Screenreader::Reading& r) {
        return r.window->string("AXTitle") == "Mousepad Preferences" && find(r.list, "tab", "Editor");
    });
    const QString all = describe(view.list);
    EXPECT_TRUE(find(view.list, "checkbox", "Show line numbers")) << all.toStdString();
    EXPECT_TRUE(find(view.list, "checkbox", "Wrap long lines")) << all.toStdString();
    EXPECT_FALSE(find(view.list, "checkbox", "Enable automatic indentation")) << all.toStdString();

    click(*find(view.list, "tab", "Editor"));
    const auto other = readWhen(pid, [](const Screenreader::Reading& r) {
        return find(r.list, "checkbox", "Enable automatic indentation");
    });
    EXPECT_TRUE(find(other.list, "checkbox", "Enable automatic indentation")) << describe(other.list).toStdString();
    EXPECT_FALSE(find(other.list, "checkbox", "Show line numbers")) << describe(other.list).toStdString();
}

// A GTK editor with visible tabs (mousepad with two files): the text of the file in front is a
// child of its small tab and is listed, focused; the other file's text is not.
TEST_F(Programs, MousepadTabsShowTheTextInFront) {
    reach();
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString alpha = write("alpha.txt", "alpha text");
    const QString beta = write("beta.txt", "beta text");
    test::StandIn mousepad("mousepad", {alpha, beta});
    const qint32 pid = qint32(mousepad.pid());
    toFront(pid);
    auto holds = [](const Screenreader::Reading& r, const QString& text) {
        return std::any_of(r.list.begin(), r.list.end(), [&](const Element& e) { return e.value == text; });
    };
    auto focusedText = [](const Screenreader::Reading& r) {
        for (const Element& e : r.list)
            if (e.kind == "field" && e.focused)
                return e.value;
        return QString();
    };
    const auto front = readWhen(pid, [&](const Screenreader::Reading& r) {
        return find(r.list, "tab", "alpha.txt") && focusedText(r) == "beta text";
    });
    const QString all = describe(front.list);
    EXPECT_EQ(focusedText(front), "beta text") << all.toStdString();
    EXPECT_FALSE(holds(front, "alpha text")) << all.toStdString();

    const Element* tab = find(front.list, "tab", "alpha.txt");
    ASSERT_NE(tab, nullptr) << all.toStdString();
    click(*tab);
    const auto other = readWhen(pid, [&](const Screenreader::Reading& r) { return focusedText(r) == "alpha text"; });
    EXPECT_EQ(focusedText(other), "alpha text") << describe(other.list).toStdString();
    EXPECT_FALSE(holds(other, "beta text")) << describe(other.list).toStdString();
}

// A browser page with a form (chromium, a fresh profile, a local page): the fields inside their
// labels are read, embedded elements leave no mark in names, and what chromium keeps in its tree
// without showing it (its hidden toolbar buttons, placed nowhere at no size; the page of a tab
// behind) is not listed.
TEST_F(Programs, ChromiumFormPage) {
    reach();
    QTemporaryDir dir;
    auto page = [&](const QString& name, const QByteArray& html) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
        return QUrl::fromLocalFile(file.fileName()).toString();
    };
    const QString behind = page("behind.html", "<!doctype html><title>Behind</title><h1>Behind</h1>"
                                               "<button>A button behind</button>");
    const QString form = page("form.html", R"(<!doctype html><meta charset="utf-8"><title>Sign up</title>
<h1>Sign up</h1>
<p>Read the <a href="#terms">terms</a> first.</p>
<form>
<label for="name">Name</label> <input id="name" placeholder="Your name"><br>
<label>Password <input type="password" value="hunter2"></label><br>
<label>Send me news <input type="checkbox" checked></label><br>
<button type="button">Send</button>
</form>)");
    QStringList arguments = test::browserArguments(dir.filePath("profile"));
    arguments << behind << form;
    test::StandIn chromium("chromium", arguments);
    // The browser's own processes: the one with the window is the one first started.
    const qint32 pid = qint32(chromium.pid());
    // The first page is in front; once it is read, the second tab comes to the front and the first
    // page stays loaded behind it.
    const auto first = readWhen(pid, [](const Screenreader::Reading& r) {
        return find(r.list, "button", "A button behind") && find(r.list, "tab", "Sign up");
    });
    const Element* tab = find(first.list, "tab", "Sign up");
    ASSERT_NE(tab, nullptr) << describe(first.list).toStdString();
    const Element front = *tab;
    toFront(pid);
    // A click while the browser is still busy with its first page can be lost: the tab is clicked
    // again until its page shows.
    const auto reading = readWhen(pid, [&](const Screenreader::Reading& r) {
        if (find(r.list, "button", "Send"))
            return true;
        click(front);
        return false;
    });
    const QString all = describe(reading.list);
    ASSERT_TRUE(find(reading.list, "button", "Send")) << all.toStdString();

    const Element* name = find(reading.list, "field", "Name");
    ASSERT_NE(name, nullptr) << all.toStdString();
    const Element* password = find(reading.list, "field", "Password");
    ASSERT_NE(password, nullptr) << all.toStdString();
    EXPECT_EQ(password->value, "");
    const Element* news = find(reading.list, "checkbox", "Send me news");
    ASSERT_NE(news, nullptr) << all.toStdString();
    EXPECT_EQ(news->value, "1");
    EXPECT_TRUE(find(reading.list, "link", "terms")) << all.toStdString();
    EXPECT_FALSE(find(reading.list, "button", "A button behind")) << all.toStdString();
    for (const Element& e : reading.list) {
        EXPECT_FALSE(e.label.contains(QChar(0xFFFC)) || e.value.contains(QChar(0xFFFC))) << all.toStdString();
        EXPECT_FALSE(e.frame.isEmpty()) << "not shown: " << e.kind.toStdString() << " " << e.label.toStdString();
    }
    endChromium(chromium, dir);
}

// A browser page with body text and a button that writes its result into the page: the
// paragraph and the result are listed as texts, each once, and the page is in the list.
TEST_F(Programs, ChromiumPageTextIsListed) {
    reach();
    QTemporaryDir dir;
    QFile file(dir.filePath("text.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<!doctype html><meta charset="utf-8"><title>Body text</title>
<p>Plain words of the page body.</p>
<button type="button" onclick="document.getElementById('out').textContent='Result: saved'">Save</button>
<div id="out"></div>)");
    file.close();
    QStringList arguments = test::browserArguments(dir.filePath("profile"));
    arguments << QUrl::fromLocalFile(file.fileName()).toString();
    test::StandIn chromium("chromium", arguments);
    const qint32 pid = qint32(chromium.pid());
    auto count = [](const Screenreader::Reading& r, const QString& label) {
        return std::count_if(r.list.begin(), r.list.end(), [&](const Element& e) { return e.kind == "text" && e.label == label; });
    };
    const auto reading = readWhen(pid, [&](const Screenreader::Reading& r) {
        return count(r, "Plain words of the page body.") > 0 && std::any_of(r.list.begin(), r.list.end(), [](const Element& e) {
                   return e.kind == "button" && e.label == "Save";
               });
    });
    const QString all = describe(reading.list);
    EXPECT_EQ(count(reading, "Plain words of the page body."), 1) << all.toStdString();
    EXPECT_TRUE(reading.pageListed);

    const Element* save = nullptr;
    for (const Element& e : reading.list)
        if (e.kind == "button" && e.label == "Save")
            save = &e;
    ASSERT_NE(save, nullptr) << all.toStdString();
    ASSERT_TRUE(save->node.perform("AXPress"));
    const auto after = readWhen(pid, [&](const Screenreader::Reading& r) { return count(r, "Result: saved") > 0; });
    EXPECT_EQ(count(after, "Result: saved"), 1) << describe(after.list).toStdString();

    endChromium(chromium, dir);
}

// A page of 2,000 links in a scrolled box, scrolled to its middle (link 1001 at its top): the links
// the box shows are listed, and none of those scrolled out of it.
TEST_F(Programs, ChromiumLongListScrolledToItsMiddle) {
    reach();
    QTemporaryDir dir;
    QByteArray html = R"(<!doctype html><meta charset="utf-8"><title>Links</title><p>Above the list.</p>
<div id="box" style="height:400px;overflow:auto">)";
    for (int i = 1; i <= 2000; ++i)
        html += "<a style='display:block' href='#l" + QByteArray::number(i) + "'>Link " + QByteArray::number(i) + "</a>";
    html += R"(</div><script>const b = document.getElementById('box'); b.scrollTop = b.scrollHeight / 2;</script>)";
    QFile file(dir.filePath("links.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    file.close();
    test::StandIn chromium("chromium", test::browserArguments(dir.filePath("profile")) << QUrl::fromLocalFile(file.fileName()).toString());
    const qint32 pid = qint32(chromium.pid());
    auto links = [](const Screenreader::Reading& r) {
        QList<int> out;
        for (const Element& e : r.list)
            if (e.kind == "link" && e.label.startsWith("Link "))
                out << e.label.mid(5).toInt();
        return out;
    };
    const auto reading = readWhen(pid, [&](const Screenreader::Reading& r) {
        return find(r.list, "text", "Above the list.") && links(r).contains(1010);
    });
    const QString all = describe(reading.list);
    const QList<int> listed = links(reading);
    // The box shows about twenty links from the middle one on.
    ASSERT_GE(listed.size(), 10) << all.toStdString();
    for (int n : listed)
        EXPECT_TRUE(n > 990 && n < 1030) << n << "\n" << all.toStdString();
    for (qsizetype i = 1; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], listed[i - 1] + 1) << all.toStdString();
    endChromium(chromium, dir);
}

namespace {

// The office suite's word processor with a private profile, through its GTK 3 toolkit (the one
// that serves the accessibility bus). On its first start with a new profile it makes the profile
// and ends asking to be started again (code 81), as its launcher would.
struct Writer {
    QTemporaryDir profile;
    std::unique_ptr<test::Grouped> program;

    Writer() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SAL_USE_VCLPLUGIN", "gtk3");
        const QStringList arguments{"--writer", "--norestore", "--nologo",
                                    "-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString()};
        for (int start = 0; start < 2; ++start) {
            program = std::make_unique<test::Grouped>("/usr/lib/libreoffice/program/soffice.bin", arguments, environment);
            QProcess& p = program->process();
            // Until it shows a window, or ends to be started again.
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 120000 && !p.waitForFinished(200)
                   && test::tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(p.processId())}).isEmpty()) {
            }
            if (p.state() != QProcess::NotRunning || p.exitCode() != 81)
                break;
        }
    }
    qint32 pid() const { return qint32(program->pid()); }
};

} // namespace

// The office word processor (its own toolkit drawing through GTK 3), which keeps a menu bar of its
// own beside GTK's: the shown bar's titles are listed once and the hidden one's not at all; its long
// toolbar's first buttons are listed though it keeps hidden buttons among them; its elements are
// listed where they show; a typed paragraph is listed with its text; an open menu and its open
// submenu are listed first, and nothing of the window they cover; its search dialog's fields are
// named by their labels and its further options are listed.
TEST_F(Programs, WriterMenusToolbarAndTypedText) {
    reach();
    Writer writer;
    const qint32 pid = writer.pid();
    ASSERT_GT(pid, 0) << "the word processor did not start";
    toFront(pid);
    auto menus = [](const Screenreader::Reading& r, const QString& label) {
        return std::count_if(r.list.begin(), r.list.end(), [&](const Element& e) { return e.kind == "menu" && e.label == label; });
    };
    const auto closed = readWhen(pid, [&](const Screenreader::Reading& r) {
        return menus(r, "File") > 0 && find(r.list, "button", "Bold") && r.list.size() > 50;
    }, 120000);
    const QString all = describe(closed.list);
    EXPECT_EQ(menus(closed, "File"), 1) << all.toStdString();
    EXPECT_EQ(menus(closed, "Help"), 1) << all.toStdString();
    for (const QString& first : {"New", "Open", "Save"})
        EXPECT_TRUE(find(closed.list, "button", first)) << first.toStdString() << "\n" << all.toStdString();
    // Its own elements are listed where they are drawn, below the toolkit's menu bar: a click at
    // the listed middle of Bold turns it on.
    const Element* open = find(closed.list, "button", "Open");
    const Element* title = find(closed.list, "menu", "File");
    ASSERT_TRUE(open && title) << all.toStdString();
    EXPECT_GE(open->frame.top(), title->frame.bottom()) << all.toStdString();
    const Element* bold = find(closed.list, "button", "Bold");
    ASSERT_NE(bold, nullptr) << all.toStdString();
    EXPECT_EQ(bold->toggle, Toggle::off) << all.toStdString();
    // The program's own answer of what lies at the listed middle is the button, as the body's
    // click check asks.
    const auto there = reader->application(pid).elementAt(bold->frame.center());
    EXPECT_TRUE(there && (bold->node.holds(*there) || there->holds(bold->node)))
        << (there ? there->string("AXTitle").value_or("").toStdString() : "nothing");
    click(*bold);
    const auto pressed = readWhen(pid, [](const Screenreader::Reading& r) {
        const Element* b = find(r.list, "button", "Bold");
        return b && b->toggle == Toggle::on;
    });
    const Element* on = find(pressed.list, "button", "Bold");
    EXPECT_TRUE(on && on->toggle == Toggle::on) << describe(pressed.list).toStdString();

    test::tool("xdotool", {"type", "--delay", "30", "Typed by the test"});
    const auto typed = readWhen(pid, [](const Screenreader::Reading& r) { return find(r.list, "text", "Typed by the test"); });
    const Element* paragraph = find(typed.list, "text", "Typed by the test");
    ASSERT_NE(paragraph, nullptr) << describe(typed.list).toStdString();
    EXPECT_TRUE(paragraph->focused);

    const Element* file = find(typed.list, "menu", "File");
    ASSERT_NE(file, nullptr) << describe(typed.list).toStdString();
    click(*file);
    const auto menu = readWhen(pid, [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem" && find(r.list, "menuitem", "Exit LibreOffice");
    });
    ASSERT_FALSE(menu.list.isEmpty());
    EXPECT_EQ(menu.list.first().label, "New") << describe(menu.list).toStdString();
    const Element* recent = find(menu.list, "menuitem", "Recent Documents");
    ASSERT_NE(recent, nullptr) << describe(menu.list).toStdString();
    click(*recent);
    const auto submenu = readWhen(pid, [](const Screenreader::Reading& r) { return find(r.list, "menuitem", "No Documents"); });
    const QString shown = describe(submenu.list);
    ASSERT_TRUE(find(submenu.list, "menuitem", "No Documents")) << shown.toStdString();
    EXPECT_EQ(menus(submenu, "File"), 1) << shown.toStdString();
    // What the open menus cover is not listed.
    QRectF covered;
    for (const Element& e : submenu.list)
        if (e.kind == "menuitem")
            covered = covered.united(e.frame);
    for (const Element& e : submenu.list)
        if (e.kind != "menuitem")
            EXPECT_FALSE(covered.contains(e.frame.center())) << e.kind.toStdString() << " " << e.label.toStdString()
                                                               << "\n" << shown.toStdString();

    if (const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage(); !screen.isNull()) {
        QDir().mkpath(TUVELA_PICTURES);
        screen.save(TUVELA_PICTURES "/writer-menu.png");
        QFile list(TUVELA_PICTURES "/writer-menu.txt");
        if (list.open(QIODevice::WriteOnly))
            list.write(shown.toUtf8());
    }
    test::tool("xdotool", {"key", "Escape", "Escape"});

    // Its search and replace dialog: each field by the label beside it (the label names a combo
    // box the program keeps hidden beside the field), and what its open expander holds.
    test::tool("xdotool", {"key", "ctrl+h"});
    const auto dialog = readWhen(pid, [](const Screenreader::Reading& r) {
        return find(r.list, "field", "Find:") && find(r.list, "checkbox", "Comments");
    });
    const QString seen = describe(dialog.list);
    const Element* what = find(dialog.list, "field", "Find:");
    ASSERT_NE(what, nullptr) << seen.toStdString();
    EXPECT_TRUE(what->focused);
    EXPECT_TRUE(find(dialog.list, "field", "Replace:")) << seen.toStdString();
    const Element* more = find(dialog.list, "toggle", "Other options");
    ASSERT_NE(more, nullptr) << seen.toStdString();
    EXPECT_EQ(more->toggle, Toggle::on);
    EXPECT_TRUE(find(dialog.list, "checkbox", "Comments")) << seen.toStdString();
}
