#include "MacKit/linux/X11Events.h"

#include <algorithm>
#include <cmath>

namespace tuvela::x11 {

namespace {

Key keysymOf(char32_t c) {
    if (c == '\n' || c == '\r')
        return XK_Return;
    if (c == '\t')
        return XK_Tab;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return Key(c);
    return Key(0x01000000 | c); // the keysym of any Unicode character
}

} // namespace

X11Events::X11Events(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger)
    : x_(std::move(connection)), ledger_(std::move(ledger)) {
    std::lock_guard guard(x_->lock());
    int low = 0, high = 0;
    XDisplayKeycodes(x_->display(), &low, &high);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(x_->display(), KeyCode(low), high - low + 1, &per);
    if (map) {
        for (int code = low; code <= high; ++code) {
            bool empty = true;
            for (int i = 0; i < per; ++i)
                empty = empty && map[(code - low) * per + i] == NoSymbol;
            if (empty)
                spare_.push_back(unsigned(code));
        }
        XFree(map);
    }
}

X11Events::~X11Events() {
    std::lock_guard guard(x_->lock());
    for (unsigned int code : used_) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(x_->display(), int(code), 2, none, 1);
    }
    XSync(x_->display(), 0);
}

void X11Events::fakeKey(unsigned int code, bool down) {
    ledger_->posted(down ? Ledger::Kind::keyDown : Ledger::Kind::keyUp, int(code));
    XTestFakeKeyEvent(x_->display(), code, down ? 1 : 0, CurrentTime);
}

void X11Events::fakeButton(unsigned int button, bool down) {
    ledger_->posted(down ? Ledger::Kind::buttonDown : Ledger::Kind::buttonUp, int(button));
    XTestFakeButtonEvent(x_->display(), button, down ? 1 : 0, CurrentTime);
}

std::vector<unsigned int> X11Events::bind(const std::vector<Key>& keys) {
    std::vector<unsigned int> codes;
    bool changed = false;
    for (Key key : keys) {
        auto found = bound_.find(key);
        if (found != bound_.end()) {
            // Most recently used last, so it is replaced last.
            std::erase(used_, found->second);
            used_.push_back(found->second);
            codes.push_back(found->second);
            continue;
        }
        unsigned int code = 0;
        if (used_.size() < spare_.size()) {
            code = spare_[used_.size()];
        } else if (!used_.empty()) {
            // The oldest binding that this run does not need.
            auto oldest = std::find_if(used_.begin(), used_.end(), [&](unsigned int c) {
                return std::find(codes.begin(), codes.end(), c) == codes.end();
            });
            if (oldest == used_.end()) {
                codes.push_back(0);
                continue;
            }
            code = *oldest;
            used_.erase(oldest);
            std::erase_if(bound_, [&](const auto& entry) { return entry.second == code; });
        } else {
            codes.push_back(0); // a keymap without a spare code
            continue;
        }
        KeySym both[2] = {KeySym(key), KeySym(key)}; // the same with and without Shift
        XChangeKeyboardMapping(x_->display(), int(code), 2, both, 1);
        changed = true;
        bound_[key] = code;
        used_.push_back(code);
        codes.push_back(code);
    }
    if (changed)
        XSync(x_->display(), 0);
    return codes;
}

unsigned int X11Events::codeFor(Key key) {
    KeyCode code = XKeysymToKeycode(x_->display(), KeySym(key));
    if (code)
        return code;
    auto bound = bind({key});
    return bound.front();
}

void X11Events::key(Key key, Modifiers modifiers, bool down) {
    std::lock_guard guard(x_->lock());
    const std::pair<Modifier, KeySym> order[] = {
        {Modifier::control, XK_Control_L}, {Modifier::shift, XK_Shift_L}, {Modifier::alt, XK_Alt_L}, {Modifier::super, XK_Super_L}};
    std::vector<unsigned int> held;
    for (const auto& [modifier, sym] : order)
        if (modifiers.has(modifier))
            if (KeyCode code = XKeysymToKeycode(x_->display(), sym))
                held.push_back(code);
    unsigned int code = codeFor(key);
    if (down) {
        for (unsigned int m : held)
            fakeKey(m, true);
        if (code)
            fakeKey(code, true);
    } else {
        if (code)
            fakeKey(code, false);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            fakeKey(*it, false);
    }
    XSync(x_->display(), 0);
}

void X11Events::text(const QString& chunk) {
    std::lock_guard guard(x_->lock());
    std::vector<Key> keys;
    for (char32_t c : chunk.toUcs4())
        keys.push_back(keysymOf(c));
    std::vector<Key> distinct;
    for (Key key : keys)
        if (std::find(distinct.begin(), distinct.end(), key) == distinct.end())
            distinct.push_back(key);
    auto codes = bind(distinct);
    for (Key key : keys) {
        auto at = std::find(distinct.begin(), distinct.end(), key) - distinct.begin();
        unsigned int code = codes[size_t(at)];
        if (!code)
            continue;
        fakeKey(code, true);
        fakeKey(code, false);
    }
    XSync(x_->display(), 0);
}

void X11Events::move(QPointF at) {
    std::lock_guard guard(x_->lock());
    ledger_->posted(Ledger::Kind::motion, 0);
    XTestFakeMotionEvent(x_->display(), -1, int(std::lround(at.x())), int(std::lround(at.y())), CurrentTime);
    XSync(x_->display(), 0);
}

void X11Events::button(Button button, bool down, QPointF at, int) {
    std::lock_guard guard(x_->lock());
    auto now = pointerLocked();
    QPoint target(int(std::lround(at.x())), int(std::lround(at.y())));
    if (!now || now->toPoint() != target) {
        ledger_->posted(Ledger::Kind::motion, 0);
        XTestFakeMotionEvent(x_->display(), -1, target.x(), target.y(), CurrentTime);
    }
    // The server tells a double click from the timing of two clicks; there is no click count to set.
    fakeButton(button == Button::right ? 3 : 1, down);
    XSync(x_->display(), 0);
}

void X11Events::wheel(int vertical, int horizontal) {
    std::lock_guard guard(x_->lock());
    // One wheel notch scrolls about three lines in X programs.
    auto notches = [](int lines) { return lines == 0 ? 0 : std::max(1, int(std::lround(std::abs(lines) / 3.0))); };
    for (int i = 0; i < notches(vertical); ++i) {
        fakeButton(vertical > 0 ? 4 : 5, true);
        fakeButton(vertical > 0 ? 4 : 5, false);
    }
    for (int i = 0; i < notches(horizontal); ++i) {
        fakeButton(horizontal > 0 ? 6 : 7, true);
        fakeButton(horizontal > 0 ? 6 : 7, false);
    }
    XSync(x_->display(), 0);
}

std::optional<QPointF> X11Events::pointerLocked() {
    ::Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x_->display(), x_->root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
        return std::nullopt;
    return QPointF(rootX, rootY);
}

std::optional<QPointF> X11Events::pointer() {
    std::lock_guard guard(x_->lock());
    return pointerLocked();
}

void X11Events::warp(QPointF at) {
    std::lock_guard guard(x_->lock());
    XWarpPointer(x_->display(), 0, x_->root(), 0, 0, 0, 0, int(std::lround(at.x())), int(std::lround(at.y())));
    XSync(x_->display(), 0);
}

} // namespace tuvela::x11
