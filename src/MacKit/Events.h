#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace tuvela {

// Keys are X keysyms (XK_a is 0x61, XK_Return 0xff0d, ...), the same on every keyboard layout.
using Key = std::uint32_t;

enum class Modifier : unsigned { shift = 1, control = 2, alt = 4, super = 8 };

// A set of modifiers.
struct Modifiers {
    unsigned bits = 0;
    Modifiers() = default;
    Modifiers(Modifier m) : bits(unsigned(m)) {}
    bool has(Modifier m) const { return bits & unsigned(m); }
    Modifiers& operator|=(Modifiers other) { bits |= other.bits; return *this; }
    bool operator==(const Modifiers&) const = default;
};
inline Modifiers operator|(Modifiers a, Modifiers b) { return a |= b; }

enum class Button { left, right };

// Posts input at the lowest level, so every program takes it for the owner's own. Any thread.
class EventPoster {
public:
    virtual ~EventPoster() = default;

    // The key goes down (modifiers first) or up (modifiers after it).
    virtual void key(Key key, Modifiers modifiers, bool down) = 0;
    // Types a short run of text; each character goes down and up, whatever the keyboard layout.
    virtual void text(const QString& chunk) = 0;
    virtual void move(QPointF at) = 0;
    // `clicks` is 1 for a single click, 2 for the second click of a double click.
    virtual void button(Button button, bool down, QPointF at, int clicks) = 0;
    // One wheel event of whole lines: positive vertical is up, positive horizontal is left.
    virtual void wheel(int vertical, int horizontal) = 0;
    // Where the pointer is, when it can be read.
    virtual std::optional<QPointF> pointer() = 0;
    // Puts the pointer there without any event reaching a program.
    virtual void warp(QPointF at) = 0;
};

enum class OwnerEventKind { leftDown, leftUp, rightDown, moved, dragged, keyDown, scroll };

// One input event seen on the desktop, whoever made it.
struct OwnerEvent {
    OwnerEventKind kind = OwnerEventKind::moved;
    bool ours = false;              // posted by this process
    std::optional<QPointF> at;      // the pointer, for button events
    Key key = 0;                    // for key downs
    double dx = 0, dy = 0;          // for scrolls, in lines
    bool operator==(const OwnerEvent&) const = default;
};

// Watches every input event of the desktop, including those going to other programs.
class InputWatch {
public:
    virtual ~InputWatch() = default;
    // Starts the watch once; `handler` is called on a thread of the watch's own.
    virtual void start(std::function<void(const OwnerEvent&)> handler) = 0;
};

} // namespace tuvela
