#include "MacKit/Input.h"

#include "Kernel/Text.h"
#include "Kernel/Wake.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace tuvela {

namespace {

constexpr Key returnKey = 0xff0d;
constexpr Key keypadEnter = 0xff8d;
constexpr Key escapeKey = 0xff1b;

// Key names of the US layout and their keysyms; "delete" is the backward delete key.
const QHash<QString, Key>& codes() {
    static const QHash<QString, Key> table = [] {
        QHash<QString, Key> t;
        for (char c = 'a'; c <= 'z'; ++c)
            t.insert(QString(QChar(c)), Key(c));
        for (char c = '0'; c <= '9'; ++c)
            t.insert(QString(QChar(c)), Key(c));
        for (char c : {';', '\'', '\\', ',', '/', '.', '`', '=', '-', ']', '['})
            t.insert(QString(QChar(c)), Key(c));
        t.insert("return", returnKey);
        t.insert("enter", returnKey);
        t.insert("tab", 0xff09);
        t.insert("space", 0x20);
        t.insert("delete", 0xff08);
        t.insert("backspace", 0xff08);
        t.insert("escape", 0xff1b);
        t.insert("esc", 0xff1b);
        t.insert("forwarddelete", 0xffff);
        t.insert("left", 0xff51);
        t.insert("up", 0xff52);
        t.insert("right", 0xff53);
        t.insert("down", 0xff54);
        t.insert("home", 0xff50);
        t.insert("end", 0xff57);
        t.insert("pageup", 0xff55);
        t.insert("pagedown", 0xff56);
        for (int i = 1; i <= 12; ++i)
            t.insert(QString("f%1").arg(i), Key(0xffbe + i - 1));
        return t;
    }();
    return table;
}

// "cmd" is the shortcut modifier, Ctrl on this desktop; "fn" never reaches the system, so it
// names no modifier and changes nothing.
const QHash<QString, Modifiers>& modifiers() {
    static const QHash<QString, Modifiers> table = {
        {"cmd", Modifier::control},   {"command", Modifier::control}, {"shift", Modifier::shift},
        {"alt", Modifier::alt},       {"opt", Modifier::alt},         {"option", Modifier::alt},
        {"ctrl", Modifier::control},  {"control", Modifier::control}, {"fn", Modifiers()},
        {"super", Modifier::super},
    };
    return table;
}

struct ActionBox {
    std::mutex lock;
    bool done = false;
    std::optional<QPointF> at;
};

} // namespace

struct Input::State {
    std::shared_ptr<Clock> clock;
    std::once_flag started;

    std::mutex ownerLock;
    std::optional<Instant> lastOwner;
    std::function<void()> scrolled, clicked, escaped;
    std::vector<std::shared_ptr<ActionBox>> boxes;

    void handle(const OwnerEvent& event) {
        if (Input::isOwn(event))
            return;
        std::function<void()> call;
        std::vector<std::shared_ptr<ActionBox>> waiting;
        {
            std::lock_guard guard(ownerLock);
            lastOwner = clock->now();
            if (event.kind == OwnerEventKind::scroll && std::abs(event.dx) + std::abs(event.dy) > 2)
                call = scrolled;
            else if (event.kind == OwnerEventKind::leftUp)
                call = clicked;
            else if (event.kind == OwnerEventKind::keyDown && event.key == escapeKey)
                call = escaped;
            waiting = boxes;
        }
        bool action = event.kind == OwnerEventKind::leftUp ||
                      (event.kind == OwnerEventKind::keyDown && (event.key == returnKey || event.key == keypadEnter));
        if (action) {
            for (const auto& box : waiting) {
                std::lock_guard guard(box->lock);
                if (!box->done) {
                    box->done = true;
                    box->at = event.kind == OwnerEventKind::leftUp ? event.at : std::nullopt;
                }
            }
        }
        if (call)
            onMain(call);
    }
};

Input::Input(Platform platform, std::shared_ptr<Clock> clock, InputTiming timing)
    : platform_(std::move(platform)), clock_(std::move(clock)), timing_(timing), state_(std::make_shared<State>()) {
    state_->clock = clock_;
}

Input::~Input() = default;

std::optional<Key> Input::keyNamed(const QString& name) {
    auto found = codes().find(name);
    return found == codes().end() ? std::nullopt : std::optional<Key>(*found);
}

std::optional<Modifiers> Input::modifierNamed(const QString& name) {
    auto found = modifiers().find(name);
    return found == modifiers().end() ? std::nullopt : std::optional<Modifiers>(*found);
}

std::optional<Chord> Input::chord(const QString& combination) {
    Modifiers flags;
    std::optional<Key> key;
    for (const QString& raw : combination.split('+', Qt::SkipEmptyParts)) {
        QString piece = raw.trimmed();
        if (auto modifier = modifierNamed(piece))
            flags |= *modifier;
        else if (auto named = keyNamed(piece))
            key = named;
        else
            return std::nullopt;
    }
    if (!key)
        return std::nullopt;
    return Chord{*key, flags};
}

QStringList Input::chunks(const QString& text) {
    QStringList result;
    QString chunk;
    for (const QString& cluster : tuvela::characters(text)) {
        if (!chunk.isEmpty() && chunk.size() + cluster.size() > 16) {
            result.append(chunk);
            chunk.clear();
        }
        chunk += cluster;
    }
    if (!chunk.isEmpty())
        result.append(chunk);
    return result;
}

bool Input::press(const QString& combination) {
    auto parsed = chord(combination);
    if (!parsed)
        return false;
    platform_.events->key(parsed->key, parsed->modifiers, true);
    clock_->block(timing_.keyPause);
    platform_.events->key(parsed->key, parsed->modifiers, false);
    clock_->block(timing_.keyPause);
    return true;
}

void Input::click(QPointF at, const QString& kind) {
    Button button = kind == "right" ? Button::right : Button::left;
    bool twice = kind == "double";
    auto& events = *platform_.events;
    std::optional<QPointF> before = events.pointer();
    events.move(at);
    clock_->block(timing_.beforeClick);
    for (int clicks = 1; clicks <= (twice ? 2 : 1); ++clicks) {
        events.button(button, true, at, clicks);
        clock_->block(timing_.buttonPause);
        events.button(button, false, at, clicks);
        clock_->block(timing_.buttonPause);
    }
    if (before) {
        clock_->block(timing_.beforeReturn);
        events.warp(*before);
    }
}

void Input::scroll(const QString& direction, int steps, QPointF at) {
    auto& events = *platform_.events;
    events.move(at);
    int vertical = direction == "up" ? 3 : direction == "down" ? -3 : 0;
    int horizontal = direction == "left" ? 3 : direction == "right" ? -3 : 0;
    for (int i = 0; i < steps; ++i) {
        events.wheel(vertical, horizontal);
        clock_->block(timing_.scrollPause);
    }
}

void Input::characters(const QString& text) {
    for (const QString& chunk : chunks(text)) {
        platform_.events->text(chunk);
        clock_->block(timing_.keyPause);
    }
}

void Input::keep(const std::function<void()>& action) {
    auto& clipboard = *platform_.clipboard;
    ClipContent saved = clipboard.read();
    action();
    // Someone else wrote after our last write: their content stays.
    if (clipboard.changeCount() == ours_)
        clipboard.write(saved);
}

void Input::paste(const QString& text, const std::function<PasteLook()>& look, PasteKeys keys) {
    keep([&] {
        auto& clipboard = *platform_.clipboard;
        // Markers that ask clipboard history programs to pass over this entry.
        clipboard.write({{"text/plain", text.toUtf8()},
                         {"org.nspasteboard.TransientType", {}},
                         {"x-kde-passwordManagerHint", "secret"}});
        ours_ = clipboard.changeCount();
        press(keys == PasteKeys::terminal ? QStringLiteral("ctrl+shift+v") : QStringLiteral("cmd+v"));
        const Instant until = clock_->now() + timing_.afterPaste;
        // The clipboard must hold our text until the program has taken it: the field showing it
        // is the sign.
        while (look && clock_->now() < until) {
            const PasteLook seen = look();
            if (seen == PasteLook::shown)
                return;
            if (seen == PasteLook::unreadable)
                break;
            clock_->block(std::min<Duration>(timing_.pastePoll, until - clock_->now()));
        }
        if (const Instant now = clock_->now(); now < until)
            clock_->block(until - now);
    });
}

std::optional<QString> Input::copySelection() {
    std::optional<QString> result;
    keep([&] {
        auto& clipboard = *platform_.clipboard;
        clipboard.write({});
        std::uint64_t before = clipboard.changeCount();
        press("cmd+c");
        bool changed = false;
        for (int i = 0; i < timing_.copyPolls; ++i) {
            if (clipboard.changeCount() != before) {
                changed = true;
                break;
            }
            clock_->block(timing_.copyPoll);
        }
        changed = changed || clipboard.changeCount() != before;
        if (changed)
            result = clipboard.text();
        ours_ = clipboard.changeCount();
    });
    return result;
}

void Input::ensureWatching() {
    std::call_once(state_->started, [this] {
        std::weak_ptr<State> weak = state_;
        platform_.watch->start([weak](const OwnerEvent& event) {
            if (auto state = weak.lock())
                state->handle(event);
        });
    });
}

void Input::watchOwner(std::function<void()> scrolled, std::function<void()> clicked) {
    {
        std::lock_guard guard(state_->ownerLock);
        state_->scrolled = std::move(scrolled);
        state_->clicked = std::move(clicked);
    }
    ensureWatching();
}

void Input::watchEscape(std::function<void()> escaped) {
    {
        std::lock_guard guard(state_->ownerLock);
        state_->escaped = std::move(escaped);
    }
    ensureWatching();
}

bool Input::ownerIsActive() const {
    std::lock_guard guard(state_->ownerLock);
    return state_->lastOwner && clock_->now() - *state_->lastOwner < timing_.ownerQuiet;
}

void Input::waitForOwner(Cancel cancel) {
    for (int i = 0; i < timing_.ownerPolls; ++i) {
        if (!ownerIsActive() || cancel.cancelled())
            return;
        clock_->block(timing_.ownerPoll, cancel);
    }
}

std::optional<OwnerAction> Input::nextOwnerAction(Duration timeout, Cancel cancel) {
    ensureWatching();
    auto box = std::make_shared<ActionBox>();
    {
        std::lock_guard guard(state_->ownerLock);
        state_->boxes.push_back(box);
    }
    Instant deadline = clock_->now() + timeout;
    while (true) {
        {
            std::lock_guard guard(box->lock);
            if (box->done)
                break;
        }
        if (clock_->now() >= deadline || cancel.cancelled())
            break;
        clock_->block(timing_.actionPoll, cancel);
    }
    {
        std::lock_guard guard(state_->ownerLock);
        std::erase(state_->boxes, box);
    }
    std::lock_guard guard(box->lock);
    if (box->done)
        return OwnerAction{box->at, true};
    return std::nullopt;
}

} // namespace tuvela
