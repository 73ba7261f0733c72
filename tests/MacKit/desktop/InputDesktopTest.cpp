#include "MacKit/desktop/Desktop.h"

#include "MacKit/Eyes.h"
#include "MacKit/Input.h"
#include "MacKit/Platform.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <atomic>
#include <thread>

#include <csignal>
#include <poll.h>

// Xlib last: its macros would break the headers above.
#include "MacKit/linux/X11.h"

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;

namespace {

// Runs blocking input work on a worker thread while the main thread serves the clipboard.
template <typename F>
void offMain(F&& work) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    spinUntil([&] { return done.load(); }, 60000);
    worker.join();
}

void settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() > ms; }, ms + 100);
}

std::optional<WindowInfo> windowOf(Windows& windows, qint64 pid) {
    for (const auto& window : windows.windows())
        if (window.pid == pid)
            return window;
    return std::nullopt;
}

// Key codes of the desktop's keymap that have no keysym: those the poster binds characters to.
int emptyKeyCodes() {
    auto x = x11::Connection::open(nullptr);
    if (!x)
        return 0;
    int low = 0, high = 0, per = 0, empty = 0;
    XDisplayKeycodes(x->display(), &low, &high);
    KeySym* map = XGetKeyboardMapping(x->display(), KeyCode(low), high - low + 1, &per);
    for (int code = 0; map && code <= high - low; ++code)
        empty += std::all_of(map + code * per, map + (code + 1) * per, [](KeySym s) { return s == NoSymbol; });
    if (map)
        XFree(map);
    return empty;
}

// Until the window manager has taken every event sent before: it answers a request for a window's
// frame extents in its turn. Each keymap change the poster makes has it grab its keys anew, and
// after a text of many characters outside the keymap it can be seconds behind; meanwhile a new
// window gets no focus and the keys meant for it are lost.
bool windowManagerCaughtUp(std::chrono::milliseconds limit = 60s) {
    auto x = x11::Connection::open(nullptr);
    if (!x)
        return false;
    Display* display = x->display();
    ::Window probe = XCreateSimpleWindow(display, x->root(), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = x->atom("_NET_FRAME_EXTENTS");
    x->message(probe, "_NET_REQUEST_FRAME_EXTENTS");
    XFlush(display);
    const auto until = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < until) {
        while (!answered && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            answered = event.type == PropertyNotify && event.xproperty.atom == extents;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        if (!answered)
            ::poll(&ready, 1, 100);
    }
    XDestroyWindow(display, probe);
    XSync(display, 0);
    return answered;
}

// A window of ours that notes the mouse events it gets.
class Recorder : public QRasterWindow {
public:
    QStringList events;
    Recorder() { setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray); }
    static QString name(Qt::MouseButton b) { return b == Qt::RightButton ? "right" : b == Qt::LeftButton ? "left" : "other"; }
    void mousePressEvent(QMouseEvent* e) override { events << "down " + name(e->button()); }
    void mouseReleaseEvent(QMouseEvent* e) override { events << "up " + name(e->button()); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { events << "double " + name(e->button()); }
    void wheelEvent(QWheelEvent* e) override {
        events << (e->angleDelta().y() > 0 ? "wheel up" : e->angleDelta().y() < 0 ? "wheel down" : "wheel side");
    }
};

struct InputDesktop : ::testing::Test {
    Platform platform;
    std::unique_ptr<Input> input;

    void SetUp() override {
        TUVELA_NEEDS_DESKTOP();
        platform = Platform::linux();
        ASSERT_TRUE(platform.unavailable.isEmpty());
        input = std::make_unique<Input>(platform, Clock::system());
    }
    // The next test finds the window manager keeping up with the desktop, as this one did.
    void TearDown() override {
        if (!onDesktop())
            return;
        input.reset();
        EXPECT_TRUE(windowManagerCaughtUp()) << "the window manager did not answer";
    }

    // Starts mousepad and brings it to the front.
    std::unique_ptr<StandIn> mousepad() {
        auto text = std::make_unique<StandIn>("mousepad");
        EXPECT_TRUE(spinUntil([&] { return windowOf(*platform.windows, text->pid()).has_value(); }, 15000));
        auto window = windowOf(*platform.windows, text->pid());
        if (window) {
            platform.windows->activate(window->id);
            EXPECT_TRUE(spinUntil([&] { auto f = platform.windows->front(); return f && f->pid == text->pid(); }));
        }
        settle();
        return text;
    }

    std::optional<QString> everything() {
        std::optional<QString> copied;
        offMain([&] {
            input->press("cmd+a");
            copied = input->copySelection();
        });
        return copied;
    }
    // The editor's whole text once it is `wanted`, or what it held when the wait gave up: the
    // program takes its input in its own time.
    std::optional<QString> holds(const QString& wanted) {
        std::optional<QString> seen;
        spinUntil([&] {
            seen = everything();
            return seen == wanted;
        }, 20000);
        return seen;
    }
};

} // namespace

// One mousepad for all the text, in the order a body uses it: paste, copy, type.
TEST_F(InputDesktop, pastesTypesAndCopiesInMousepad) {
    auto text = mousepad();

    // Pasting gives the owner's clipboard back with every format.
    const ClipContent owners = {{"text/plain", "owner's text"},
                                {"text/html", "<i>owner's</i> text"},
                                {"application/x-tuvela-test", QByteArray("\x00\x01\x02", 3)}};
    platform.clipboard->write(owners);
    auto keepsOwners = [&](const char* when) {
        ClipContent now = platform.clipboard->read();
        for (const auto& format : owners)
            EXPECT_TRUE(now.contains(format)) << when << ": " << format.type.toStdString();
    };
    offMain([&] { input->paste(QString::fromUtf8("вставлено 👋")); });
    keepsOwners("after the paste");
    EXPECT_EQ(holds(QString::fromUtf8("вставлено 👋")), QString::fromUtf8("вставлено 👋"));
    keepsOwners("after the copy");

    // Nothing selected: no copy arrives, the clipboard is untouched.
    std::optional<QString> copied = QString("sentinel");
    offMain([&] {
        input->press("end");
        copied = input->copySelection();
    });
    EXPECT_EQ(copied, std::nullopt);
    keepsOwners("after a copy of nothing");

    // Typed text, in whole characters, whatever the keyboard layout.
    const QString words = QString::fromUtf8("Привіт, світе! Добрий день 👋🇺🇦 Ünïcødé — ёжик\nдругий рядок");
    offMain([&] {
        input->press("cmd+a");
        input->press("delete");
        input->characters(words);
    });
    EXPECT_EQ(holds(words), words);

    // Keys with modifiers: go to the very end, take back two characters, and replace the last line.
    offMain([&] {
        input->press("cmd+end");
        input->press("backspace");
        input->press("delete");
        input->press("shift+home");
        input->characters("x");
    });
    const QString last = QString::fromUtf8("Привіт, світе! Добрий день 👋🇺🇦 Ünïcødé — ёжик\nx");
    EXPECT_EQ(holds(last), last);
    keepsOwners("at the end");

    // A program translates a key with the keymap as it is when it gets round to the key. One that
    // is held up while a text with more distinct characters than the keymap has spare codes is
    // typed still gets the text as typed: no code is bound anew before the program has had the
    // keys sent with it. Mousepad is stopped until the poster has typed what the spare codes hold
    // (a new poster, which has them all; the old one empties its codes as it goes).
    input.reset();
    platform = {};
    platform = Platform::linux();
    input = std::make_unique<Input>(platform, Clock::system());
    offMain([&] {
        input->press("cmd+a");
        input->press("delete");
    });
    const int spare = emptyKeyCodes();
    ASSERT_GT(spare, 0);
    QString letters;
    for (char32_t c = 0x0430; letters.size() < 2 * spare + 5; ++c) // а, б, в, ... each once
        letters += QChar(c);
    std::atomic<int> keys = 0;
    platform.watch->start([&](const OwnerEvent& event) {
        if (event.kind == OwnerEventKind::keyDown)
            ++keys;
    });
    ASSERT_EQ(::kill(pid_t(text->pid()), SIGSTOP), 0);
    std::atomic<bool> typed = false;
    std::thread worker([&] {
        input->characters(letters);
        typed = true;
    });
    const bool sent = spinUntil([&] { return keys.load() >= spare || typed.load(); }, 60000);
    ::kill(pid_t(text->pid()), SIGCONT);
    EXPECT_TRUE(spinUntil([&] { return typed.load(); }, 60000));
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(holds(letters), letters);
}

// Whether the keyboard focus is in `top` or a window below it.
bool focusIn(::Window top) {
    auto x = x11::Connection::open(nullptr);
    if (!x)
        return false;
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(x->display(), &w, &revert);
    while (w && w != top && w != x->root() && w != PointerRoot) {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x->display(), w, &rootReturn, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        w = parent;
    }
    return w == top;
}

// X programs with no window manager ping (xterm, Tk) cannot tell when they have had the keys, and
// translate a key with the keymap as it is when they get round to it (Tk as it reads the key,
// before it has taken a keymap change sent ahead of it). Text typed key by key still arrives
// intact: while xterm is held up, and with more letters outside the keymap than there are spare
// codes. xterm's shell writes it into a file on return, and so does the Tk entry.
TEST_F(InputDesktop, programsWithoutPingsTakeTextKeyByKey) {
    const int spare = emptyKeyCodes();
    ASSERT_GT(spare, 0);
    QString many;
    for (char32_t c = 0x0430; c < 0x0450; ++c) // а to я, each once
        many += QChar(c);
    QTemporaryDir folder;
    QFile script(folder.filePath("entry.tcl"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(R"(entry .e -width 60
pack .e
focus .e
bind .e <Return> {
    set f [open [file join [lindex $argv 0] out-[incr ::n].txt] w]
    fconfigure $f -encoding utf-8
    puts $f [.e get]
    close $f
    .e delete 0 end
}
)");
    script.close();
    struct Program {
        const char* name;
        QString program;
        QStringList arguments;
        bool shell; // the text goes into a command that writes it
    } programs[] = {
        {"xterm", "xterm", {"-fa", "Monospace", "-e", "bash", "-c", "cd '" + folder.path() + "' && exec bash --norc --noprofile"}, true},
        {"tk", "wish", {script.fileName(), folder.path()}, false},
    };
    struct Case {
        const char* name;
        QString text;
        bool heldUp;
        // xterm only: Tk translates keys as it reads them, with the keymap of then, so a spare
        // code bound again while it lags behind (a loaded machine) can reach it rebound.
        bool xtermOnly;
    } cases[] = {
        {"within the spare codes", QString::fromUtf8("п'ять — №1"), false, false},
        {"held up", QString::fromUtf8("п'ять — №1"), true, true},
        {"more letters than spare codes", QString::fromUtf8("п'ять — №1 > ") + many + QString::fromUtf8(" ПРИВІТ ґ"), false, true},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        for (const QString& f : QDir(folder.path()).entryList({"out-*"}, QDir::Files))
            QFile::remove(folder.filePath(f));
        QList<std::uint64_t> before;
        for (const auto& w : platform.windows->windows())
            before << w.id;
        StandIn started(p.program, p.arguments);
        std::optional<WindowInfo> window;
        // Tk names no process on its window: it is the new one.
        ASSERT_TRUE(spinUntil([&] {
            for (const auto& w : platform.windows->windows())
                if (w.pid == started.pid() || (w.pid == 0 && !before.contains(w.id)))
                    window = w;
            if (window)
                platform.windows->activate(window->id);
            return window && focusIn(::Window(window->id));
        }, 20000));
        int n = 0;
        for (const Case& c : cases) {
            if (p.program != "xterm" && c.xtermOnly)
                continue;
            SCOPED_TRACE(c.name);
            const QString out = folder.filePath(QString("out-%1.txt").arg(++n));
            if (c.heldUp)
                ASSERT_EQ(::kill(pid_t(started.pid()), SIGSTOP), 0);
            offMain([&] { input->characters(p.shell ? "printf '%s\\n' \"" + c.text + "\" > " + QFileInfo(out).fileName() : c.text); });
            if (c.heldUp)
                ::kill(pid_t(started.pid()), SIGCONT);
            offMain([&] { input->press("return"); });
            QString written;
            EXPECT_TRUE(spinUntil([&] {
                QFile file(out);
                written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return written.endsWith('\n');
            }, 20000)) << QDir(folder.path()).entryList(QDir::Files).join(' ').toStdString();
            EXPECT_EQ(written, c.text + "\n");
        }
        const DisplayInfo screen = platform.capture->displays().front();
        QDir().mkpath(TUVELA_PICTURES);
        platform.capture->grab(screen, screen.bounds.size().toSize())
            .copy(window->frame.toRect())
            .save(QString(TUVELA_PICTURES "/typed-%1.png").arg(p.name));
    }
}

TEST_F(InputDesktop, clicksScrollsAndPutsThePointerBack) {
    Recorder window;
    window.setGeometry(300, 300, 400, 300);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, 30000));
    settle();
    tool("xdotool", {"mousemove", "50", "60"});
    ASSERT_TRUE(spinUntil([&] { return platform.events->pointer() == QPointF(50, 60); }, 20000));

    struct Case {
        const char* kind;
        QStringList events;
    };
    const Case cases[] = {
        {"left", {"down left", "up left"}},
        {"right", {"down right", "up right"}},
        {"double", {"down left", "up left", "down left", "double left", "up left"}},
    };
    for (const auto& c : cases) {
        window.events.clear();
        offMain([&] { input->click(QPointF(500, 450), c.kind); });
        ASSERT_TRUE(spinUntil([&] { return window.events.size() >= c.events.size(); }, 3000)) << c.kind;
        settle(100);
        EXPECT_EQ(window.events, c.events) << c.kind;
        EXPECT_EQ(platform.events->pointer(), QPointF(50, 60)) << c.kind;
    }

    window.events.clear();
    offMain([&] {
        input->scroll("down", 3, QPointF(500, 450));
        input->scroll("up", 1, QPointF(500, 450));
    });
    ASSERT_TRUE(spinUntil([&] { return window.events.size() >= 4; }, 3000));
    EXPECT_EQ(window.events, QStringList({"wheel down", "wheel down", "wheel down", "wheel up"}));
}

TEST_F(InputDesktop, aClickBringsAStandInToTheFront) {
    auto text = mousepad();
    StandIn calculator("galculator");
    ASSERT_TRUE(spinUntil([&] { auto f = platform.windows->front(); return f && f->pid == calculator.pid(); }, 15000));
    auto pad = *windowOf(*platform.windows, text->pid());
    auto calc = *windowOf(*platform.windows, calculator.pid());
    // A spot of mousepad's window that the calculator does not cover.
    QRegion free = QRegion(pad.frame.toRect()) - QRegion(calc.frame.toRect());
    ASSERT_FALSE(free.isEmpty());
    QRect spot = *std::max_element(free.begin(), free.end(), [](QRect a, QRect b) { return a.width() * a.height() < b.width() * b.height(); });
    offMain([&] { input->click(spot.center(), "left"); });
    EXPECT_TRUE(spinUntil([&] { auto f = platform.windows->front(); return f && f->pid == text->pid(); }, 3000));
}

TEST_F(InputDesktop, theWatchSeesTheOwnerButNotUs) {
    std::atomic<int> clicks = 0, scrolls = 0;
    input->watchOwner([&] { ++scrolls; }, [&] { ++clicks; });
    // The watch listens once it has seen the owner move (xdotool plays the owner); then quiet.
    ASSERT_TRUE(spinUntil([&] {
        tool("xdotool", {"mousemove_relative", "--", "1", "0"});
        return input->ownerIsActive();
    }, 20000));
    offMain([&] { input->waitForOwner(); });

    // Our own input is not the owner's.
    offMain([&] {
        input->click(QPointF(900, 700), "left");
        input->scroll("down", 2, QPointF(900, 700));
        input->press("shift");
        input->press("escape");
        input->characters("ab");
    });
    EXPECT_FALSE(input->ownerIsActive());

    // Another program's input is. The watch takes events in order: once the owner's click and
    // scroll are counted, ours have been seen too, and none of them counted.
    tool("xdotool", {"mousemove", "700", "500", "click", "1"});
    ASSERT_TRUE(spinUntil([&] { return clicks.load() >= 1; }, 20000));
    EXPECT_TRUE(input->ownerIsActive());
    tool("xdotool", {"click", "5"});
    ASSERT_TRUE(spinUntil([&] { return scrolls.load() >= 1; }, 20000));
    EXPECT_EQ(clicks.load(), 1);
    EXPECT_EQ(scrolls.load(), 1);

    // waitForOwner returns once the owner has been quiet for a while.
    offMain([&] { input->waitForOwner(); });
    EXPECT_FALSE(input->ownerIsActive());
}

TEST_F(InputDesktop, nextOwnerActionTakesTheOwnersClickOrReturn) {
    struct Case {
        const char* what;
        QStringList xdotool;
        std::optional<OwnerAction> action;
    };
    const Case cases[] = {
        {"a click", {"mousemove", "640", "480", "click", "1"}, OwnerAction{QPointF(640, 480), true}},
        {"return", {"key", "Return"}, OwnerAction{std::nullopt, true}},
        {"keypad enter", {"key", "KP_Enter"}, OwnerAction{std::nullopt, true}},
        {"the letter a", {"key", "a"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<OwnerAction> action = OwnerAction{QPointF(-1, -1), false};
        std::atomic<bool> done = false;
        std::thread worker([&] {
            action = input->nextOwnerAction(1500ms);
            done = true;
        });
        settle(200);
        if (!c.xdotool.isEmpty())
            tool("xdotool", c.xdotool);
        spinUntil([&] { return done.load(); }, 5000);
        worker.join();
        EXPECT_EQ(action, c.action) << c.what;
    }

    // Our own click does not count.
    std::optional<OwnerAction> action;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        action = input->nextOwnerAction(1500ms);
        done = true;
    });
    offMain([&] {
        input->click(QPointF(800, 600), "left");
        input->press("return");
    });
    spinUntil([&] { return done.load(); }, 5000);
    worker.join();
    EXPECT_EQ(action, std::nullopt);
}

TEST_F(InputDesktop, mousepadTakesDoubleAndRightClicksAndScrolls) {
    auto text = mousepad();
    QString lines;
    for (int i = 1; i <= 150; ++i)
        lines += QString("w%1 abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij\n").arg(i, 3, 10, QChar('0'));
    offMain([&] { input->paste(lines); });
    ASSERT_EQ(holds(lines), lines);
    offMain([&] { input->press("cmd+home"); });
    QRectF frame = windowOf(*platform.windows, text->pid())->frame;
    QPointF middle = frame.center();
    auto shot = [&] { return Eyes::capture(*platform.capture, Eyes::display(*platform.capture)); };

    // A double click selects the word under it.
    std::optional<QString> word;
    offMain([&] {
        input->click(middle, "double");
        word = input->copySelection();
    });
    ASSERT_TRUE(word);
    EXPECT_TRUE(QRegularExpression("^(w\\d{3}|abcdefghij)$").match(*word).hasMatch()) << word->toStdString();

    // Scrolling moves the text; scrolling back brings the same view. The screen is watched until
    // it shows what is wanted (or a generous while has passed).
    auto becomes = [&](const Shot& against, bool changed) {
        return spinUntil([&] { return shot().shows(against) == changed; }, 20000);
    };
    Shot top = shot();
    offMain([&] { input->scroll("down", 5, middle); });
    EXPECT_TRUE(becomes(top, true)) << "the text did not move";
    offMain([&] { input->scroll("up", 5, middle); });
    EXPECT_TRUE(becomes(top, false)) << "the first view did not come back";

    // A right click opens the context menu; Escape closes it.
    offMain([&] { input->click(middle, "right"); });
    EXPECT_TRUE(becomes(top, true)) << "no menu";
    offMain([&] { input->press("escape"); });
    EXPECT_TRUE(becomes(top, false)) << "the menu stayed";
}
