#include "Hands/Mac.h"
#include "Hands/Processes.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRasterWindow>
#include <QRegularExpression>

#include <algorithm>

using namespace tuvela;
using namespace tuvela::test;

namespace {

// The body over the real desktop's services.
std::shared_ptr<Mac> bodyOn(const Platform& platform) {
    auto clock = Clock::system();
    return std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                 clock, MacTiming{}, QStringList());
}

} // namespace

// The body on the real desktop: what it sees of mousepad and its text commands there.
TEST(MacDesktop, ObservesAndWritesInMousepad) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto mac = bodyOn(platform);

    StandIn text("mousepad");
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == text.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    return front && front->pid == text.pid();
                }
            return false;
        },
        15000));
    // The window is read once its text field is there (the program builds it in its own time).
    Observation seen;
    ASSERT_TRUE(spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains(" field ");
    }, 20000)) << seen.state.toStdString();
    EXPECT_TRUE(seen.state.startsWith("[front] Mousepad, window \"")) << seen.state.toStdString();
    EXPECT_TRUE(seen.state.contains("[elements]\n")) << seen.state.toStdString();
    EXPECT_TRUE(seen.jpeg.has_value());
    EXPECT_TRUE(seen.state.contains(QRegularExpression("\\n\\[running\\] [^\\n]*Mousepad[^\\n]*$")))
        << seen.state.toStdString();

    Command type = Command::Type{"hello world", std::nullopt};
    EXPECT_EQ(run(mac->perform(type)), "ok, the text is in the field");
    Command replace = Command::Replace{"world", "there"};
    EXPECT_EQ(run(mac->perform(replace)), "ok, replaced");
    QString written = run(mac->writeNow("again"));
    EXPECT_EQ(written, "ok, written");
    Observation after = run(mac->observe(true));
    EXPECT_TRUE(after.state.contains("value=\"hello there again\"")) << after.state.toStdString();
    Command press = Command::Press{"cmd+a"};
    EXPECT_EQ(run(mac->perform(press)), "pressed");
    Command wait = Command::Wait{1000};
    EXPECT_FALSE(run(mac->perform(wait)).startsWith("failed"));
    Command shell = Command::Run{"echo $((6*7))"};
    EXPECT_EQ(run(mac->perform(shell)), "exit 0\n42");
}

// A window that gives the reader no name of its own is observed with the name its title bar
// shows (a Qt window without a title: the title bar shows the program's name).
TEST(MacDesktop, AWindowWithoutItsOwnNameHasItsTitleBarsName) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto mac = bodyOn(platform);
    StandIn window(TUVELA_AX_QT_WINDOW, {"--untitled"});
    QString title;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == window.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    title = front ? front->title : QString();
                    return front && front->pid == window.pid();
                }
            return false;
        },
        15000));
    ASSERT_FALSE(title.isEmpty());
    Observation seen;
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains("button \"Sign in\"");
    }, 15000);
    EXPECT_TRUE(seen.state.contains(", window \"" + title + "\"\n")) << title.toStdString() << "\n"
                                                                      << seen.state.toStdString();
}

// A Qt Widgets editor (featherpad) marks its current tab focused as well as its text: the body
// types into the text, sees it there, and shows what is selected in it.
TEST(MacDesktop, TypesAndSelectsInFeatherpad) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto mac = bodyOn(platform);
    StandIn editor("featherpad");
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == editor.pid()) {
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    return front && front->pid == editor.pid();
                }
            return false;
        },
        15000));
    Observation seen;
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains(" focused");
    }, 15000);
    Command type = Command::Type{"hello world", std::nullopt};
    EXPECT_EQ(run(mac->perform(type)), "ok, the text is in the field") << seen.state.toStdString();
    Command all = Command::Press{"cmd+a"};
    EXPECT_EQ(run(mac->perform(all)), "pressed");
    spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains("[selected] \"hello world\"");
    }, 15000);
    EXPECT_TRUE(seen.state.contains("[selected] \"hello world\"")) << seen.state.toStdString();
}

// The assistant's own window on the screen and the desktop's tray host (trayer, a panel): the
// body never lists them as running, never opens or brings them forward, never closes them.
TEST(MacDesktop, TheAssistantsOwnWindowsAndThePanelAreLeftAlone) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto mac = bodyOn(platform);
    // Away from the folder that holds this program, so that its name is no file to open.
    struct Back {
        QString folder = QDir::currentPath();
        ~Back() { QDir::setCurrent(folder); }
    } back;
    QDir::setCurrent(QDir::homePath());
    QRasterWindow face;
    face.setTitle("Tuvela");
    face.resize(220, 160);
    face.show();
    StandIn text("mousepad");
    const std::int64_t own = QCoreApplication::applicationPid();
    QString ownName, panelName;
    std::int64_t panelPid = 0;
    ASSERT_TRUE(spinUntil([&] {
        bool editor = false;
        for (const WindowInfo& w : platform.windows->windows()) {
            if (w.pid == own)
                ownName = w.className;
            if (w.kind != WindowInfo::Kind::program) {
                panelName = w.className;
                panelPid = w.pid;
            }
            editor = editor || w.pid == text.pid();
        }
        return editor && !ownName.isEmpty() && !panelName.isEmpty();
    }, 15000)) << "own window " << ownName.toStdString() << ", panel " << panelName.toStdString();
    // Our window in front, as the owner's typing into the bubble would have it.
    for (const WindowInfo& w : platform.windows->windows())
        if (w.pid == own)
            platform.windows->activate(w.id);

    Observation seen;
    ASSERT_TRUE(spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains(QRegularExpression("\\n\\[running\\] [^\\n]*Mousepad"));
    }, 20000)) << seen.state.toStdString();
    const QString running = seen.state.split('\n').last();
    EXPECT_FALSE(running.contains(ownName)) << running.toStdString();
    EXPECT_FALSE(running.contains(panelName)) << running.toStdString();

    const Catalogue::Apps apps = run(mac->installedApps());
    EXPECT_FALSE(apps.contains(ownName));
    EXPECT_FALSE(apps.contains(panelName));
    EXPECT_EQ(run(mac->open(ownName)), "failed: no app named " + ownName);
    EXPECT_EQ(run(mac->open(panelName)), "failed: no app named " + panelName);

    EXPECT_EQ(run(mac->close(ownName)), "failed: " + ownName + " is this assistant itself; it does not close itself");
    EXPECT_EQ(run(mac->close(panelName)), "failed: " + panelName +
                                             " is part of the desktop (a panel, the tray or the background), not a "
                                             "program to close");
    // Had a close been sent, the window manager would have passed it on by now.
    EXPECT_FALSE(spinUntil([&] { return !face.isVisible(); }, 300));
    const QList<WindowInfo> after = platform.windows->windows();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const WindowInfo& w) { return w.pid == own; }));
    EXPECT_TRUE(Processes::find(panelPid).has_value());
}

// A GTK 4 window away from the screen's corner: the observation lists its field and buttons, a
// click by number presses the button, and text typed into the field by number is confirmed.
TEST(MacDesktop, ActsInAGtk4Window) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto mac = bodyOn(platform);
    StandIn window("/usr/bin/python3", {TUVELA_GTK_WINDOW, "4", "Fixture four"});
    // Moved away from the corner and brought to the front, until it is there.
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == window.pid() && w.title == "Fixture four") {
                    if (w.frame.x() < 400)
                        tool("xdotool", {"windowmove", QString::number(w.id), "500", "300"});
                    platform.windows->activate(w.id);
                    auto front = platform.windows->front();
                    return front && front->pid == window.pid() && w.frame.x() >= 400;
                }
            return false;
        },
        15000));
    Observation seen;
    ASSERT_TRUE(spinUntil([&] {
        seen = run(mac->observe(false));
        return seen.state.contains("button \"Press me\"") && seen.state.contains("field \"Name:\"");
    }, 20000)) << seen.state.toStdString();
    // The toolkit tells its window's place as 0,0: what lies at a point is asked where the
    // window really is, so a point near the screen's corner is not the window's.
    QRectF frame;
    for (const auto& w : platform.windows->windows())
        if (w.pid == window.pid())
            frame = w.frame;
    AtspiSystem system;
    EXPECT_EQ(system.owner(frame.center()), qint32(window.pid()));
    EXPECT_NE(system.owner(QPointF(30, 30)), qint32(window.pid()));
    auto number = [&](const QString& line) {
        const auto match = QRegularExpression("\\n(\\d+) " + QRegularExpression::escape(line)).match(seen.state);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    };
    const auto press = number("button \"Press me\"");
    const auto field = number("field \"Name:\"");
    ASSERT_GT(press, 0) << seen.state.toStdString();
    ASSERT_GT(field, 0) << seen.state.toStdString();
    // What the model saw, kept to be judged by eye beside the list (pictures/).
    if (seen.jpeg) {
        QDir().mkpath(TUVELA_PICTURES);
        QImage::fromData(*seen.jpeg, "JPEG").save(TUVELA_PICTURES "/gtk4-window.png");
        QFile list(TUVELA_PICTURES "/gtk4-window.txt");
        if (list.open(QIODevice::WriteOnly))
            list.write(seen.state.toUtf8());
    }

    // The program is asked what lies at its button's middle in its own window's coordinates.
    std::function<std::optional<AXNode>(const AXNode&, int)> button = [&](const AXNode& node, int depth) {
        if (node.role() == "AXButton" && node.string("AXTitle") == "Press me")
            return std::optional(node);
        for (const AXNode& child : depth < 20 ? node.nodes("AXChildren") : QList<AXNode>())
            if (auto found = button(child, depth + 1))
                return found;
        return std::optional<AXNode>();
    };
    const AXNode application = system.application(qint32(window.pid()));
    const std::optional<AXNode> pressMe = button(application, 0);
    ASSERT_TRUE(pressMe && pressMe->frame());
    const std::optional<AXNode> there = application.elementAt(pressMe->frame()->center());
    EXPECT_TRUE(there && pressMe->holds(*there)) << (there ? there->role().toStdString() : "nothing");
    EXPECT_EQ(run(mac->perform(Command::Click{Target::Element{press}, "left"})), "clicked");
    EXPECT_TRUE(spinUntil([&] {
        seen = run(mac->observe(true));
        return seen.state.contains("text \"Pressed once\"");
    }, 10000)) << seen.state.toStdString();

    Command type = Command::Type{QString::fromUtf8("Привіт"), field};
    EXPECT_EQ(run(mac->perform(type)), "ok, the text is in the field") << seen.state.toStdString();
    seen = run(mac->observe(true));
    EXPECT_TRUE(seen.state.contains(QString::fromUtf8("field \"Name:\" value=\"Привіт\""))) << seen.state.toStdString();
}
