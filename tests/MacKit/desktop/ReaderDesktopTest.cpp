#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/desktop/Settled.h"
#include "MacKit/linux/AtspiSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tuvela;
using namespace std::chrono_literals;

namespace {

bool onDesktop() {
    return qEnvironmentVariable("TUVELA_DESKTOP") == "1";
}

// A program started for one test with the desktop's environment, ended after it (mousepad
// without its single-instance server, so that the process is the one whose window is read).
class Started {
public:
    Started(const QString& program, const QStringList& arguments) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        process_.waitForStarted(5000);
    }
    ~Started() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    qint32 pid() const { return qint32(process_.processId()); }

private:
    QProcess process_;
};

// Runs a program of the desktop to its end (xdotool standing in for the owner's keyboard).
void run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(5000);
}

// Real programs take real time to show their windows: polls, with a generous cap.
template <typename Done>
bool waitFor(Done done, int limitMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

struct Desktop : ::testing::Test {
    void SetUp() override {
        if (!onDesktop())
            GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
        ax = std::make_shared<AtspiSystem>();
        ASSERT_TRUE(ax->available()) << "the accessibility bus does not answer";
        reader = std::make_unique<Screenreader>(ax, Clock::system());
    }

    // Waits until the program's window is read with at least one element matching `ready`.
    Screenreader::Reading readWhen(qint32 pid, const std::function<bool(const Screenreader::Reading&)>& ready) {
        Screenreader::Reading reading;
        waitFor([&] {
            reading = reader->elements(pid, 140, 700ms);
            return reading.window && ready(reading);
        });
        return reading;
    }

    // The GTK 4 fixture's window moved away from the screen's corner, as read there; `id` is its
    // X window. Moved until it is read at its new place (a move before the window manager has
    // taken the window on is lost).
    Screenreader::Reading movedGtk4Window(const Started& window, QString* id) {
        const QStringList search{"search", "--onlyvisible", "--pid", QString::number(window.pid()), "--name", "Fixture four"};
        EXPECT_TRUE(waitFor([&] { return !test::tool("xdotool", search).isEmpty(); }));
        *id = test::tool("xdotool", search).split('\n').first();
        return readWhen(window.pid(), [&](const Screenreader::Reading& r) {
            const Element* press = find(r.list, "button", "Press me");
            if (press && press->frame.x() >= 500)
                return true;
            run("xdotool", {"windowmove", *id, "500", "300"});
            return false;
        });
    }

    static const Element* find(const QList<Element>& list, const QString& kind, const QString& label) {
        for (const Element& e : list)
            if (e.kind == kind && e.label == label)
                return &e;
        return nullptr;
    }

    static QStringList describe(const QList<Element>& list) {
        QStringList out;
        for (const Element& e : list)
            out << QString("%1 \"%2\" value=\"%3\" %4,%5 %6x%7%8")
                       .arg(e.kind, e.label, e.value)
                       .arg(e.frame.x()).arg(e.frame.y()).arg(e.frame.width()).arg(e.frame.height())
                       .arg(e.focused ? " focused" : "");
        return out;
    }

    std::shared_ptr<AtspiSystem> ax;
    std::unique_ptr<Screenreader> reader;
};

bool hasFocusedField(const Screenreader::Reading& r) {
    for (const Element& e : r.list)
        if (e.kind == "field" && e.focused)
            return true;
    return false;
}

} // namespace

TEST_F(Desktop, MousepadListsItsMenusAndItsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Hello from the test");
    file.close();
    Started mousepad("mousepad", {"--disable-server", path});

    const auto reading = readWhen(mousepad.pid(), hasFocusedField);
    ASSERT_TRUE(reading.window) << "mousepad's window did not appear";
    const QStringList lines = describe(reading.list);
    const QString all = lines.join("\n");

    EXPECT_TRUE(reading.window->string("AXTitle").value_or("").contains("notes.txt")) << all.toStdString();
    ASSERT_GT(reading.list.size(), 0);
    EXPECT_LE(reading.list.size(), 140);

    // The menu bar's titles, in order, and nothing of the closed menus.
    QStringList menus;
    for (const Element& e : reading.list) {
        if (e.kind == "menu")
            menus << e.label;
        EXPECT_NE(e.kind, "menuitem") << "a closed menu's item: " << e.label.toStdString();
    }
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Search", "View", "Document", "Help"})) << all.toStdString();

    // The text area: the focused, editable field with the file's text.
    const Element* text = nullptr;
    for (const Element& e : reading.list)
        if (e.kind == "field" && e.focused)
            text = &e;
    ASSERT_NE(text, nullptr) << all.toStdString();
    EXPECT_TRUE(text->editable);
    EXPECT_EQ(text->value, "Hello from the test");

    // Frames in global screen points, inside the window and on the 1920x1080 screen.
    const auto window = reading.window->frame();
    ASSERT_TRUE(window);
    EXPECT_TRUE(QRectF(0, 0, 1920, 1080).contains(*window)) << window->x() << "," << window->y();
    for (const Element& e : reading.list)
        EXPECT_TRUE(window->adjusted(-1, -1, 1, 1).contains(e.frame)) << e.label.toStdString();

    // The program under the middle of its own text area.
    EXPECT_EQ(reader->owner(text->frame.center()), mousepad.pid());
}

TEST_F(Desktop, MousepadOpenMenuIsListedFirst) {
    Started mousepad("mousepad", {"--disable-server"});
    ASSERT_TRUE(readWhen(mousepad.pid(), hasFocusedField).window);
    run("xdotool", {"key", "F10"});
    const auto reading = readWhen(mousepad.pid(), [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem";
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_FALSE(reading.list.isEmpty());
    EXPECT_EQ(reading.list.first().label, "New") << all.toStdString();
    EXPECT_TRUE(find(reading.list, "menuitem", "Quit")) << all.toStdString();
    // The submenu items of the open menu are items too; a closed submenu's items are not listed.
    EXPECT_TRUE(find(reading.list, "menuitem", "Open Recent")) << all.toStdString();
    EXPECT_FALSE(find(reading.list, "menuitem", "Clear History")) << all.toStdString();
    run("xdotool", {"key", "Escape"});
}

TEST_F(Desktop, MousepadTextCanBeSelectedAndWritten) {
    Started mousepad("mousepad", {"--disable-server"});
    const auto reading = readWhen(mousepad.pid(), hasFocusedField);
    const Element* field = nullptr;
    for (const Element& e : reading.list)
        if (e.kind == "field" && e.focused)
            field = &e;
    ASSERT_NE(field, nullptr);
    const AXNode node = field->node;

    EXPECT_TRUE(node.settable("AXValue"));
    const QString text = QString::fromUtf8("Привіт 👋 світ");
    ASSERT_TRUE(node.set("AXValue", text));
    EXPECT_EQ(node.string("AXValue"), text);

    // Ranges count UTF-16 units, so the emoji counts twice.
    const qint64 at = text.indexOf(QString::fromUtf8("світ"));
    ASSERT_TRUE(node.set("AXSelectedTextRange", AXRange{at, 4}));
    EXPECT_EQ(node.string("AXSelectedText"), QString::fromUtf8("світ"));
    const auto range = node.raw("AXSelectedTextRange");
    ASSERT_TRUE(range && range->as<AXRange>());
    EXPECT_EQ(*range->as<AXRange>(), (AXRange{at, 4}));

    // The application's focused element is this field.
    EXPECT_EQ(reader->application(mousepad.pid()).node("AXFocusedUIElement"), node);
}

TEST_F(Desktop, GalculatorListsItsKeysAndPressesThem) {
    Started galculator("galculator", {});
    const auto reading = readWhen(galculator.pid(), [](const Screenreader::Reading& r) {
        return find(r.list, "button", "7") != nullptr;
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_TRUE(reading.window) << "galculator's window did not appear";
    for (QString key : {"0", "1", "7", "9", "+", "-", "=", "C", "AC"})
        EXPECT_TRUE(find(reading.list, "button", key)) << key.toStdString() << "\n" << all.toStdString();
    for (const Element& e : reading.list) {
        if (e.kind == "button") {
            EXPECT_EQ(e.value, "") << "a button's value is not told";
        }
    }
    EXPECT_TRUE(find(reading.list, "menu", "Calculator")) << all.toStdString();

    // The display is shown text, so its first "0" (one character) is not listed; pressing 7,
    // then 3, shows 73 in it.
    auto display = [&] {
        for (const Element& e : reader->elements(galculator.pid(), 140, 700ms).list)
            if (e.kind == "text" && QRectF(e.frame).width() > 200)
                return e.label;
        return QString();
    };
    EXPECT_EQ(display(), "") << all.toStdString();
    ASSERT_TRUE(find(reading.list, "button", "7")->node.perform("AXPress"));
    ASSERT_TRUE(find(reading.list, "button", "3")->node.perform("AXPress"));
    EXPECT_TRUE(waitFor([&] { return display() == "73"; }, 30000)) << display().toStdString();
}

TEST_F(Desktop, PasswordFieldIsBlank) {
    Started zenity("zenity", {"--password"});
    const auto reading = readWhen(zenity.pid(), hasFocusedField);
    const QString all = describe(reading.list).join("\n");
    const Element* field = nullptr;
    for (const Element& e : reading.list)
        if (e.kind == "field" && e.focused)
            field = &e;
    ASSERT_NE(field, nullptr) << all.toStdString();
    EXPECT_EQ(field->node.string("AXSubrole"), "AXSecureTextField");
    EXPECT_TRUE(field->secure);
    run("xdotool", {"type", "--delay", "20", "hunter2"});
    // Only its length tells that the text arrived: its text is never read.
    ASSERT_TRUE(waitFor([&] {
        const auto count = field->node.raw("AXNumberOfCharacters");
        return count && count->as<double>() && *count->as<double>() == 7;
    }, 5000));
    EXPECT_EQ(field->node.string("AXValue"), std::nullopt);
    EXPECT_EQ(field->node.string("AXSelectedText"), std::nullopt);

    const auto again = reader->elements(zenity.pid(), 140, 700ms);
    bool seen = false;
    for (const Element& e : again.list) {
        EXPECT_FALSE(e.value.contains("hunter2")) << e.label.toStdString();
        if (e.kind == "field" && e.focused) {
            seen = true;
            EXPECT_EQ(e.value, "");
        }
    }
    EXPECT_TRUE(seen) << describe(again.list).join("\n").toStdString();
    EXPECT_TRUE(find(again.list, "button", "OK"));
    EXPECT_TRUE(find(again.list, "text", "Password:"));
}

TEST_F(Desktop, LimitAndBudgetCutTheListShort) {
    Started galculator("galculator", {});
    // Once the program has laid out its keys (it shows some before the rest).
    const auto full = tuvela::test::settledReading(*reader, galculator.pid(), 20);
    ASSERT_TRUE(find(full.list, "button", "7"));
    EXPECT_LE(reader->elements(galculator.pid(), 5, 700ms).list.size(), 6);
    // No time at all: the walk reads nothing, but the window is still found.
    const auto none = reader->elements(galculator.pid(), 140, 0ms);
    EXPECT_TRUE(none.window);
    EXPECT_EQ(none.nodes, 0);
    EXPECT_TRUE(none.list.isEmpty());
    // The reader's own thread gives the same list.
    auto later = reader->read(galculator.pid(), 140, 700ms);
    later.waitForFinished();
    EXPECT_EQ(describe(later.result().list), describe(full.list));
}

TEST_F(Desktop, ProcessWithoutAccessibleProgramGivesNothing) {
    Started sleeper("sleep", {"30"});
    const auto reading = reader->elements(sleeper.pid(), 140, 700ms);
    EXPECT_FALSE(reading.window);
    EXPECT_TRUE(reading.list.isEmpty());
    EXPECT_FALSE(reader->hidesPage(sleeper.pid()));
    EXPECT_FALSE(reader->hidesPage(999999));
}

TEST_F(Desktop, FocusFollowsTheKeyboardAndCanBeGiven) {
    Started zenity("zenity", {"--forms", "--text", "Who", "--add-entry", "First", "--add-entry", "Second"});
    auto fields = [&](const Screenreader::Reading& r) {
        // Top to bottom: the program lists the second entry first.
        QList<Element> out;
        for (const Element& e : r.list)
            if (e.kind == "field")
                out << e;
        std::sort(out.begin(), out.end(), [](const Element& a, const Element& b) { return a.frame.y() < b.frame.y(); });
        return out;
    };
    auto reading = readWhen(zenity.pid(), [&](const Screenreader::Reading& r) {
        return fields(r).size() == 2 && fields(r)[0].focused;
    });
    ASSERT_EQ(fields(reading).size(), 2) << describe(reading.list).join("\n").toStdString();
    EXPECT_TRUE(fields(reading)[0].focused);

    // The owner's Tab moves the focus; the next reading sees it.
    run("xdotool", {"key", "Tab"});
    EXPECT_TRUE(waitFor([&] {
        const auto now = fields(reader->elements(zenity.pid(), 140, 700ms));
        return now.size() == 2 && !now[0].focused && now[1].focused;
    }, 5000));

    // Focus given through the tree.
    const AXNode first = fields(reading)[0].node;
    EXPECT_TRUE(first.settable("AXFocused"));
    ASSERT_TRUE(first.set("AXFocused", true));
    EXPECT_TRUE(waitFor([&] {
        return reader->application(zenity.pid()).node("AXFocusedUIElement") == first;
    }, 5000));
    EXPECT_TRUE(first.boolean("AXFocused"));
}

TEST_F(Desktop, QtPasswordFieldIsBlank) {
    Started window(TUVELA_AX_QT_WINDOW, {});
    const auto reading = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return find(r.list, "button", "Sign in") != nullptr && hasFocusedField(r);
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_TRUE(reading.window) << "the Qt window did not appear";
    EXPECT_EQ(reading.window->string("AXTitle"), "Sign in");

    const Element* name = find(reading.list, "field", "Name");
    const Element* password = find(reading.list, "field", "Password");
    ASSERT_NE(name, nullptr) << all.toStdString();
    ASSERT_NE(password, nullptr) << all.toStdString();
    EXPECT_EQ(name->value, "visible text");
    EXPECT_FALSE(name->focused);
    EXPECT_EQ(password->value, "");
    EXPECT_TRUE(password->focused);
    EXPECT_TRUE(password->editable);
    EXPECT_EQ(password->node.string("AXSubrole"), "AXSecureTextField");
    EXPECT_TRUE(password->secure);
    for (const Element& e : reading.list)
        EXPECT_FALSE(e.value.contains("hunter2") || e.label.contains("hunter2")) << all.toStdString();
    // Nor does any other read of the field give its text.
    EXPECT_EQ(password->node.string("AXValue"), std::nullopt);
    EXPECT_EQ(password->node.string("AXSelectedText"), std::nullopt);
}

// A window without a title of its own names itself to the reader with nothing (its title bar
// shows the program's name, for the body to use), and a button named only by a rich-text
// tooltip reads as the tooltip's plain text, its lines kept.
TEST_F(Desktop, QtIconButtonReadsItsTooltipAsPlainText) {
    Started window(TUVELA_AX_QT_WINDOW, {"--untitled"});
    const auto reading = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return find(r.list, "button", "Sign in") != nullptr && hasFocusedField(r);
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_TRUE(reading.window) << "the Qt window did not appear";
    EXPECT_EQ(reading.window->string("AXTitle").value_or(QString()), "");
    EXPECT_NE(find(reading.list, "button", "Count the words\n(this may take a while)"), nullptr) << all.toStdString();
    for (const Element& e : reading.list)
        EXPECT_FALSE(e.label.contains('<')) << all.toStdString();
}

TEST_F(Desktop, MousepadContextMenuIsListedFirst) {
    Started mousepad("mousepad", {"--disable-server"});
    const auto before = readWhen(mousepad.pid(), hasFocusedField);
    const Element* text = nullptr;
    for (const Element& e : before.list)
        if (e.kind == "field" && e.focused)
            text = &e;
    ASSERT_NE(text, nullptr);
    const QPointF at = text->frame.center();
    run("xdotool", {"mousemove", QString::number(int(at.x())), QString::number(int(at.y())), "click", "3"});

    const auto reading = readWhen(mousepad.pid(), [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem";
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_FALSE(reading.list.isEmpty());
    EXPECT_EQ(reading.list.first().label, "Undo") << all.toStdString();
    EXPECT_TRUE(find(reading.list, "menuitem", "Select All")) << all.toStdString();
    // The menu's own submenus are listed, their items are not.
    EXPECT_TRUE(find(reading.list, "menuitem", "Convert")) << all.toStdString();
    EXPECT_FALSE(find(reading.list, "menuitem", "To Uppercase")) << all.toStdString();
    // The window behind it is still read, after the menu.
    EXPECT_TRUE(find(reading.list, "menu", "File")) << all.toStdString();
    EXPECT_EQ(reading.window->string("AXTitle").value_or("").contains("Mousepad"), true);
    run("xdotool", {"key", "Escape"});
}

TEST_F(Desktop, MousepadWindowCanBeMoved) {
    Started mousepad("mousepad", {"--disable-server"});
    ASSERT_TRUE(readWhen(mousepad.pid(), hasFocusedField).window);
    const QList<AXNode> windows = reader->application(mousepad.pid()).nodes("AXWindows");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0].settable("AXPosition"));
    ASSERT_TRUE(windows[0].set("AXPosition", QPointF(60, 260)));
    EXPECT_TRUE(waitFor([&] { return windows[0].frame() && windows[0].frame()->topLeft() == QPointF(60, 260); }, 5000));
    EXPECT_FALSE(windows[0].boolean("AXEnhancedUserInterface"));
}

namespace {

// The GTK fixture window of this folder, with the desktop's own python (its GTK bindings).
QStringList gtkWindow(const QString& version, const QString& title) {
    return {TUVELA_GTK_WINDOW, version, title};
}

const Element* kindOf(const QList<Element>& list, const QString& label) {
    for (const Element& e : list)
        if (e.label == label)
            return &e;
    return nullptr;
}

} // namespace

// A GTK 3 dialog: a field named by the label beside it, a toggle button that says whether it is
// on, a greyed-out button marked so, an open expander with what it holds, the drawing area that
// describes nothing told as such, and of two menu bars the shown one, whose open menu is listed
// with its checked item.
TEST_F(Desktop, GtkDialogLabelsStatesAndTheShownMenuBar) {
    Started window("/usr/bin/python3", gtkWindow("3", "Fixture three"));
    const auto reading = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return find(r.list, "button", "Press me") != nullptr;
    });
    const QString all = describe(reading.list).join("\n");
    ASSERT_TRUE(find(reading.list, "button", "Press me")) << all.toStdString();
    EXPECT_TRUE(find(reading.list, "field", "Name:")) << all.toStdString();
    const Element* bold = find(reading.list, "button", "Bold");
    ASSERT_NE(bold, nullptr) << all.toStdString();
    EXPECT_EQ(bold->toggle, Toggle::off);
    EXPECT_TRUE(bold->enabled);
    const Element* greyed = find(reading.list, "button", "Unavailable");
    ASSERT_NE(greyed, nullptr) << all.toStdString();
    EXPECT_FALSE(greyed->enabled);
    EXPECT_EQ(find(reading.list, "button", "Press me")->toggle, Toggle::none);
    EXPECT_TRUE(find(reading.list, "menu", "File")) << all.toStdString();
    EXPECT_FALSE(kindOf(reading.list, "Hidden")) << all.toStdString();
    // An open expander says so, and what it holds is listed.
    const Element* more = find(reading.list, "toggle", "More options");
    ASSERT_NE(more, nullptr) << all.toStdString();
    EXPECT_EQ(more->toggle, Toggle::on);
    EXPECT_TRUE(find(reading.list, "checkbox", "Keep backups")) << all.toStdString();
    ASSERT_TRUE(reading.undescribed) << all.toStdString();
    EXPECT_GE(reading.undescribed->width(), 400);
    EXPECT_GE(reading.undescribed->height(), 200);

    ASSERT_TRUE(bold->node.perform("AXPress"));
    EXPECT_TRUE(waitFor([&] {
        // The reading lives while its element is looked at.
        const Screenreader::Reading seen = reader->elements(window.pid(), 140, 700ms);
        const Element* now = find(seen.list, "button", "Bold");
        return now && now->toggle == Toggle::on;
    }, 10000));

    // The open menu of the shown bar, its checked item and its closed submenu's title.
    run("xdotool", {"key", "F10"});
    const auto open = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem";
    });
    const QString menu = describe(open.list).join("\n");
    EXPECT_TRUE(find(open.list, "menuitem", "Open")) << menu.toStdString();
    const Element* wrap = find(open.list, "menuitem", "Word Wrap");
    ASSERT_NE(wrap, nullptr) << menu.toStdString();
    EXPECT_EQ(wrap->toggle, Toggle::on);
    EXPECT_TRUE(find(open.list, "menuitem", "Recent")) << menu.toStdString();
    EXPECT_FALSE(kindOf(open.list, "one.txt")) << menu.toStdString();
    EXPECT_FALSE(kindOf(open.list, "Never shown")) << menu.toStdString();
    run("xdotool", {"key", "Escape"});
}

// A GTK 4 window away from the screen's corner: what only GTK 4's "visible" marks is read, at
// its place on the screen (a real click there presses the button), a toggle says when it is on
// and typed text reads back from the field.
TEST_F(Desktop, Gtk4WindowIsReadAtItsScreenPlaces) {
    Started window("/usr/bin/python3", gtkWindow("4", "Fixture four"));
    QString id;
    const auto reading = movedGtk4Window(window, &id);
    const QString all = describe(reading.list).join("\n");
    const Element* press = find(reading.list, "button", "Press me");
    ASSERT_NE(press, nullptr) << all.toStdString();
    ASSERT_TRUE(reading.frame) << all.toStdString();
    EXPECT_GE(reading.frame->x(), 500) << all.toStdString();
    EXPECT_GE(reading.frame->y(), 300) << all.toStdString();
    for (const Element& e : reading.list)
        EXPECT_TRUE(reading.frame->adjusted(-1, -1, 1, 1).contains(e.frame)) << e.label.toStdString() << "\n" << all.toStdString();
    const Element* name = find(reading.list, "field", "Name:");
    ASSERT_NE(name, nullptr) << all.toStdString();
    EXPECT_TRUE(name->editable);
    EXPECT_TRUE(find(reading.list, "text", "Nothing yet")) << all.toStdString();
    EXPECT_FALSE(find(reading.list, "button", "Unavailable")->enabled);
    // Nothing named by its type alone.
    for (const Element& e : reading.list)
        EXPECT_FALSE(e.label.startsWith("Gtk")) << all.toStdString();

    // The owner's click at the listed place presses the button.
    const QPoint at = press->frame.center().toPoint();
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return find(reader->elements(window.pid(), 140, 700ms).list, "text", "Pressed once"); }, 10000))
        << describe(reader->elements(window.pid(), 140, 700ms).list).join("\n").toStdString();

    const Element* bold = find(reading.list, "button", "Bold");
    ASSERT_NE(bold, nullptr) << all.toStdString();
    ASSERT_TRUE(bold->node.perform("AXPress"));
    EXPECT_TRUE(waitFor([&] {
        // The reading lives while its element is looked at.
        const Screenreader::Reading seen = reader->elements(window.pid(), 140, 700ms);
        const Element* now = find(seen.list, "button", "Bold");
        return now && now->toggle == Toggle::on;
    }, 10000));

    // Typed text reads back from the field, and the field is the program's focused element.
    // GTK 4 does not take the focus through the tree: the field is clicked.
    const QPoint field = name->frame.center().toPoint();
    run("xdotool", {"windowactivate", id});
    ASSERT_TRUE(waitFor([&] { return test::tool("xdotool", {"getactivewindow"}) == id; }, 10000));
    run("xdotool", {"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1"});
    ASSERT_TRUE(waitFor([&] { return reader->application(window.pid()).node("AXFocusedUIElement") == name->node; }, 10000));
    run("xdotool", {"type", "--delay", "20", "hello"});
    EXPECT_TRUE(waitFor([&] { return name->node.string("AXValue") == "hello"; }, 10000))
        << name->node.string("AXValue").value_or("(none)").toStdString();
}

// A GTK 4 popover menu, opened by a real click on its button: listed first, at the places it
// shows (a real click on an item chooses it), its greyed-out item marked, and what it covers of
// the window left out; once it is closed, nothing of it is listed.
TEST_F(Desktop, Gtk4PopoverMenuIsListedFirstAtItsPlaces) {
    Started window("/usr/bin/python3", gtkWindow("4", "Fixture four"));
    QString id;
    const auto reading = movedGtk4Window(window, &id);
    const QString all = describe(reading.list).join("\n");
    const Element* actions = find(reading.list, "button", "Actions");
    ASSERT_NE(actions, nullptr) << all.toStdString();
    EXPECT_FALSE(kindOf(reading.list, "Write a result")) << all.toStdString();

    const QPoint at = actions->frame.center().toPoint();
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    const auto open = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return !r.list.isEmpty() && r.list.first().kind == "menuitem";
    });
    const QString menu = describe(open.list).join("\n");
    ASSERT_GE(open.list.size(), 2) << menu.toStdString();
    EXPECT_EQ(open.list[0].label, "Write a result") << menu.toStdString();
    EXPECT_TRUE(open.list[0].enabled);
    EXPECT_EQ(open.list[1].kind, "menuitem") << menu.toStdString();
    EXPECT_EQ(open.list[1].label, "Not available") << menu.toStdString();
    EXPECT_FALSE(open.list[1].enabled);
    // The item's words are listed once, as the item.
    EXPECT_EQ(std::count_if(open.list.begin(), open.list.end(), [](const Element& e) { return e.label == "Write a result"; }), 1)
        << menu.toStdString();
    // The menu opens below its button, over the buttons there.
    EXPECT_GT(open.list[0].frame.top(), actions->frame.top()) << menu.toStdString();
    EXPECT_FALSE(find(open.list, "button", "Press me")) << menu.toStdString();
    EXPECT_TRUE(find(open.list, "button", "Actions")) << menu.toStdString();

    const QPoint item = open.list[0].frame.center().toPoint();
    run("xdotool", {"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
    const auto chosen = readWhen(window.pid(), [](const Screenreader::Reading& r) {
        return find(r.list, "text", "Chosen from the menu") != nullptr;
    });
    const QString after = describe(chosen.list).join("\n");
    ASSERT_TRUE(find(chosen.list, "text", "Chosen from the menu")) << after.toStdString();
    EXPECT_FALSE(kindOf(chosen.list, "Write a result")) << after.toStdString();
    EXPECT_TRUE(find(chosen.list, "button", "Press me")) << after.toStdString();
}
