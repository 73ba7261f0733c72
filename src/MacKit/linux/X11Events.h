#pragma once

#include "MacKit/Events.h"
#include "MacKit/linux/Ledger.h"
#include "MacKit/linux/X11.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tuvela::x11 {

// Input posted through XTest, each event written into the ledger first. Text is typed by
// binding each character's keysym to a spare key code of the keymap, so any character reaches
// the program whatever the keyboard layout; bindings are reused and replaced oldest first, and
// the spare codes are emptied again when this object goes.
// A character the keymap's current layout has without any modifier goes on its own key code, so
// the spare codes are left for the others.
// A program translates a key code with the keymap as it is when it gets round to the key (it
// fetches the map anew when told of a change, and gets the map of that moment), so a code is
// bound anew only once the programs that were typed into have had the keys sent with it: they
// are asked for the window manager's ping, which each answers in turn after the keys before it.
// A program that does not take pings (xterm, Tk) is given `settle` after the last key instead,
// and `settle` to take new bindings before their keys; one that does not answer within
// `answerWait` is not waited for.
class X11Events final : public EventPoster {
public:
    X11Events(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger,
              std::chrono::milliseconds answerWait = std::chrono::seconds(5),
              std::chrono::milliseconds settle = std::chrono::milliseconds(250));
    ~X11Events() override;

    void key(Key key, Modifiers modifiers, bool down) override;
    void text(const QString& chunk) override;
    void move(QPointF at) override;
    void button(Button button, bool down, QPointF at, int clicks) override;
    void wheel(int vertical, int horizontal) override;
    std::optional<QPointF> pointer() override;
    void warp(QPointF at) override;

private:
    void fakeKey(unsigned int code, bool down);
    void fakeButton(unsigned int button, bool down);
    std::optional<QPointF> pointerLocked();
    unsigned int codeFor(Key key);
    unsigned int bind(Key key);
    std::unordered_map<Key, unsigned int> plainKeys();
    void typing();
    void confirm();
    ::Window clientOf(::Window focus);
    bool takesPings(::Window window);

    std::unique_ptr<Connection> x_;
    std::shared_ptr<Ledger> ledger_;
    std::chrono::milliseconds answerWait_;
    std::chrono::milliseconds settle_;
    std::chrono::steady_clock::time_point lastKey_;
    std::vector<unsigned int> spare_;               // key codes with no keysym at start
    std::unordered_map<Key, unsigned int> bound_;   // keysym -> spare code
    std::deque<unsigned int> used_;                 // bound spare codes, oldest first
    std::unordered_set<unsigned int> unconfirmed_;  // spare codes typed since the last ping
    std::vector<::Window> typedInto_;               // the focus windows meanwhile
    std::uint32_t pings_ = 0;
};

} // namespace tuvela::x11
