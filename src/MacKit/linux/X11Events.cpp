#include "MacKit/linux/X11Events.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <X11/XKBlib.h>
#include <poll.h>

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

X11Events::X11Events(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger,
                     std::chrono::milliseconds answerWait, std::chrono::milliseconds settle)
    : x_(std::move(connection)), ledger_(std::move(ledger)), answerWait_(answerWait), settle_(settle) {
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
    // Emptied codes would lose the last keys of a program that has not had them yet.
    if (!unconfirmed_.empty())
        confirm();
    for (unsigned int code : used_) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(x_->display(), int(code), 2, none, 1);
    }
    XSync(x_->display(), 0);
}

void X11Events::fakeKey(unsigned int code, bool down) {
    ledger_->posted(down ? Ledger::Kind::keyDown : Ledger::Kind::keyUp, int(code));
    XTestFakeKeyEvent(x_->display(), code, down ? 1 : 0, CurrentTime);
    lastKey_ = std::chrono::steady_clock::now();
}

void X11Events::fakeButton(unsigned int button, bool down) {
    ledger_->posted(down ? Ledger::Kind::buttonDown : Ledger::Kind::buttonUp, int(button));
    XTestFakeButtonEvent(x_->display(), button, down ? 1 : 0, CurrentTime);
}

unsigned int X11Events::bind(Key key) {
    auto found = bound_.find(key);
    if (found != bound_.end()) {
        // Most recently used last, so it is replaced last.
        std::erase(used_, found->second);
        used_.push_back(found->second);
        return found->second;
    }
    unsigned int code = 0;
    if (used_.size() < spare_.size()) {
        code = spare_[used_.size()];
    } else if (!used_.empty()) {
        code = used_.front();
        if (unconfirmed_.contains(code))
            confirm();
        used_.pop_front();
        std::erase_if(bound_, [&](const auto& entry) { return entry.second == code; });
    } else {
        return 0; // a keymap without a spare code
    }
    KeySym both[2] = {KeySym(key), KeySym(key)}; // the same with and without Shift
    XChangeKeyboardMapping(x_->display(), int(code), 2, both, 1);
    bound_[key] = code;
    used_.push_back(code);
    return code;
}

// Notes where keys on spare codes go: the window with the focus now.
void X11Events::typing() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_->display(), &focus, &revert);
    if (std::find(typedInto_.begin(), typedInto_.end(), focus) == typedInto_.end())
        typedInto_.push_back(focus);
}

bool X11Events::takesPings(::Window window) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(x_->display(), window, &protocols, &count))
        return false;
    const Atom ping = x_->atom("_NET_WM_PING");
    bool takes = std::find(protocols, protocols + count, ping) != protocols + count;
    XFree(protocols);
    return takes;
}

// The top-level window of the program that has the focus: an ancestor of the focus window (or
// the focus window itself) that takes pings, or with the focus following the pointer, the
// window under it.
::Window X11Events::clientOf(::Window focus) {
    if (focus == 0)
        return 0;
    ::Window window = focus;
    if (focus == PointerRoot) {
        ::Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(x_->display(), x_->root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) || !child)
            return 0;
        window = child;
    }
    // Up from the focus window...
    for (::Window w = window; w && w != x_->root();) {
        if (takesPings(w))
            return w;
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x_->display(), w, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    // ...or down from it, when it is a window manager's frame.
    std::vector<::Window> level = {window};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<::Window> next;
        for (::Window w : level) {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(x_->display(), w, &rootReturn, &parent, &children, &count))
                continue;
            for (unsigned int i = 0; i < count; ++i)
                next.push_back(children[i]);
            if (children)
                XFree(children);
        }
        for (::Window w : next)
            if (takesPings(w))
                return w;
        level = std::move(next);
    }
    return 0;
}

// Pings each program typed into since the last time and waits for their answers: a program
// answers once it has taken every event before the ping, the keys included. One that cannot be
// pinged gets the settle time after the last key.
void X11Events::confirm() {
    std::vector<::Window> clients;
    bool unpinged = false;
    for (::Window focus : typedInto_) {
        const ::Window client = clientOf(focus);
        unpinged = unpinged || !client;
        if (client && std::find(clients.begin(), clients.end(), client) == clients.end())
            clients.push_back(client);
    }
    typedInto_.clear();
    unconfirmed_.clear();
    if (unpinged)
        std::this_thread::sleep_until(lastKey_ + settle_);
    if (clients.empty())
        return;
    Display* display = x_->display();
    const Atom protocols = x_->atom("WM_PROTOCOLS"), ping = x_->atom("_NET_WM_PING");
    // Answers go to the root window.
    XSelectInput(display, x_->root(), SubstructureNotifyMask);
    std::vector<long> waiting;
    for (::Window client : clients) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = long(++pings_);
        event.xclient.data.l[2] = long(client);
        XSendEvent(display, client, 0, NoEventMask, &event);
        waiting.push_back(long(pings_));
    }
    XFlush(display);
    const auto until = std::chrono::steady_clock::now() + answerWait_;
    while (!waiting.empty()) {
        while (!waiting.empty() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                event.xclient.data.l[0] == long(ping))
                std::erase(waiting, event.xclient.data.l[1]);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (waiting.empty() || left.count() <= 0)
            break;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, int(left.count()));
    }
    XSelectInput(display, x_->root(), NoEventMask);
    XSync(display, 0);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

unsigned int X11Events::codeFor(Key key) {
    KeyCode code = XKeysymToKeycode(x_->display(), KeySym(key));
    if (code)
        return code;
    return bind(key);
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
    if (std::find(spare_.begin(), spare_.end(), code) != spare_.end()) {
        typing();
        unconfirmed_.insert(code);
    }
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

// Key codes that give their keysym in the current layout with the modifiers now in effect and
// none added: what the keys of such a code type does not depend on a binding of ours.
std::unordered_map<Key, unsigned int> X11Events::plainKeys() {
    std::unordered_map<Key, unsigned int> keys;
    Display* display = x_->display();
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != 0)
        return keys;
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb)
        return keys;
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        if (std::find(spare_.begin(), spare_.end(), unsigned(code)) != spare_.end())
            continue;
        if (state.group >= XkbKeyNumGroups(xkb, code))
            continue;
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, code, state.group);
        const unsigned int mods = state.mods & type->mods.mask;
        int level = 0;
        for (int i = 0; i < type->map_count; ++i)
            if (type->map[i].active && type->map[i].mods.mask == mods)
                level = type->map[i].level;
        if (level != 0)
            continue;
        const KeySym sym = XkbKeySymEntry(xkb, code, 0, state.group);
        if (sym != NoSymbol)
            keys.try_emplace(Key(sym), unsigned(code));
    }
    XkbFreeKeyboard(xkb, 0, 1);
    return keys;
}

void X11Events::text(const QString& chunk) {
    std::lock_guard guard(x_->lock());
    typing();
    const std::unordered_map<Key, unsigned int> plain = plainKeys();
    // A program that cannot be pinged may translate keys as it reads them, before it has taken
    // the keymap change sent ahead of them (Tk does): the chunk's characters are bound first, and
    // the program is given the settle time to take the change before the keys.
    std::vector<Key> unbound;
    for (char32_t c : chunk.toUcs4())
        if (const Key key = keysymOf(c); !plain.contains(key) && !bound_.contains(key))
            unbound.push_back(key);
    if (!unbound.empty()) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x_->display(), &focus, &revert);
        if (!clientOf(focus)) {
            for (Key key : unbound)
                bind(key);
            XSync(x_->display(), 0);
            std::this_thread::sleep_for(settle_);
        }
    }
    for (char32_t c : chunk.toUcs4()) {
        const Key key = keysymOf(c);
        if (auto found = plain.find(key); found != plain.end()) {
            fakeKey(found->second, true);
            fakeKey(found->second, false);
            continue;
        }
        unsigned int code = bind(key);
        if (!code)
            continue;
        // A ping on the way may have taken the note of the focus: keys after it need one anew.
        if (typedInto_.empty())
            typing();
        fakeKey(code, true);
        fakeKey(code, false);
        unconfirmed_.insert(code);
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
