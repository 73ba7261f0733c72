#pragma once

#include "MacKit/Events.h"
#include "MacKit/linux/Ledger.h"
#include "MacKit/linux/X11.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tuvela::x11 {

// Input posted through XTest, each event written into the ledger first. Text is typed by
// binding each character's keysym to a spare key code of the keymap, so any character reaches
// the program whatever the keyboard layout; bindings are reused and replaced oldest first, and
// the spare codes are emptied again when this object goes.
class X11Events final : public EventPoster {
public:
    X11Events(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger);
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
    std::vector<unsigned int> bind(const std::vector<Key>& keys);

    std::unique_ptr<Connection> x_;
    std::shared_ptr<Ledger> ledger_;
    std::vector<unsigned int> spare_;               // key codes with no keysym at start
    std::unordered_map<Key, unsigned int> bound_;   // keysym -> spare code
    std::deque<unsigned int> used_;                 // bound spare codes, oldest first
};

} // namespace tuvela::x11
