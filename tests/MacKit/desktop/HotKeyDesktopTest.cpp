// The global hot key on the real X server: keys pressed through XTest by another client (xdotool),
// whatever NumLock and CapsLock are; a combination another client holds cannot be taken.

#include "MacKit/desktop/Desktop.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QProcess>

// Last: Xlib's macros clash with Qt's names.
#include "MacKit/linux/X11HotKey.h"

using namespace tuvela;
using namespace tuvela::test;

namespace {

constexpr unsigned shift = 1, control = 4, alt = 8;

struct Keys {
    std::unique_ptr<x11::X11HotKey> key;
    int presses = 0;
    Keys() {
        QString why;
        auto connection = x11::Connection::open(&why);
        EXPECT_TRUE(connection) << why.toStdString();
        if (!connection)
            return;
        key = std::make_unique<x11::X11HotKey>(std::move(connection));
        key->onPressed = [this] { ++presses; };
    }
};

void press(const char* keys) { ASSERT_EQ(QProcess::execute("xdotool", {"key", keys}), 0); }

} // namespace

TEST(HotKeyDesktop, TheGrabbedCombinationFiresUnderEveryLockAndAHeldOneIsRefused) {
    TUVELA_NEEDS_DESKTOP();
    Keys ours, other;
    ASSERT_TRUE(ours.key && other.key);
    ASSERT_EQ(ours.key->grab(control), "");

    press("ctrl+space");
    ASSERT_TRUE(spinUntil([&] { return ours.presses == 1; }));
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        press(lock);
        press("ctrl+space");
        press(lock);
        ASSERT_TRUE(spinUntil([&] { return ours.presses == 2; })) << lock;
        ours.presses = 1;
    }

    // Another program cannot take what we hold, and says so.
    EXPECT_EQ(other.key->grab(control), "another program holds the combination");
    press("ctrl+space");
    ASSERT_TRUE(spinUntil([&] { return ours.presses == 2; }));

    // The window manager's own Alt+Space cannot be ours either.
    EXPECT_EQ(ours.key->grab(alt), "another program holds the combination");

    // A new combination lets the old one go: the other program now gets it.
    ASSERT_EQ(ours.key->grab(control | shift), "");
    ASSERT_EQ(other.key->grab(control), "");
    press("ctrl+space");
    ASSERT_TRUE(spinUntil([&] { return other.presses == 1; }));
    press("ctrl+shift+space");
    ASSERT_TRUE(spinUntil([&] { return ours.presses == 3; }));
    EXPECT_EQ(other.presses, 1);
}
