/*
 * Simulates programs with text fields on top of the fake desktop and accessibility tree, so that
 * posted input changes what is read back. The desktop hands posted events to `posted`, which edits
 * the focused field; `refresh` then copies its text and selection into the element's attributes.
 * Attribute writes come the other way, through `onSet`. Screen changes are shown by `paint` as a
 * new grey level. Methods take `lock_` again while it is held, so it has to be a recursive mutex.
 */
#include "MacKit/fake/Stage.h"

#include <QImage>

namespace tuvela::fake {

namespace {

constexpr Key returnKey = 0xff0d;
constexpr Key deleteKey = 0xff08;
constexpr Key rightKey = 0xff53;

} // namespace

Stage::Stage() {
    // The desktop calls both hooks without holding its own lock, which lets them call `front`,
    // `text`, `write` and `setScreen` on it.
    desktop->onPosted = [this](const Posted& event) { posted(event); };
    desktop->onGrab = [this] {
        std::lock_guard guard(lock_);
        // A moving screen is repainted before each grab, so two grabs in a row differ.
        if (screen_ == Screen::moving) {
            ++version_;
            paint();
        }
    };
    paint();
}

// The returned reference points into `apps_`; adding another program or calling `toFront` can make
// it refer to something else or dangle.
Stage::App& Stage::program(qint32 pid, const QString& name, const QString& title, QRectF frame) {
    std::lock_guard guard(lock_);
    App app;
    app.pid = pid;
    app.name = name;
    app.app = ax->make("AXApplication");
    app.app->put("AXTitle", name);
    app.window = ax->make("AXWindow");
    app.window->put("AXTitle", title).frame(frame.x(), frame.y(), frame.width(), frame.height());
    app.app->put("AXFocusedWindow", app.window->node()).add(app.window);
    // The window id is derived from the pid: 42 gives 420.
    app.info = WindowInfo{std::uint64_t(pid) * 10, pid, title, name.toLower(), name, frame};
    ax->apps.insert(pid, app.app);
    // New programs go to the head of the list and so become the front one, unless a front was
    // already set explicitly on the desktop.
    apps_.prepend(app);
    QList<WindowInfo> windows;
    for (const App& a : apps_)
        windows.append(a.info);
    desktop->setWindows(windows);
    return apps_.first();
}

std::shared_ptr<Stage::Field> Stage::field(qint32 pid, const QString& label, QRectF frame, const QString& role) {
    std::lock_guard guard(lock_);
    auto field = std::make_shared<Field>();
    field->pid = pid;
    field->frame = frame;
    field->element = ax->make(role);
    field->element->put("AXDescription", label).frame(frame.x(), frame.y(), frame.width(), frame.height());
    field->element->writable = {"AXFocused", "AXSelectedTextRange"};
    // The field owns the element and the element owns this handler, so a strong pointer here would
    // keep both alive for ever.
    std::weak_ptr<Field> weak = field;
    field->element->onSet = [this, weak](const QString& name, const AXValue& value) {
        auto f = weak.lock();
        if (!f)
            return;
        std::lock_guard guard(lock_);
        if (name == "AXFocused") {
            focus(f);
        } else if (name == "AXSelectedTextRange") {
            if (auto range = value.as<AXRange>()) {
                // The range is cut to the text: with 5 characters, location 3 and length 10 become
                // start 3 and length 2. The start must be clamped first, because the length limit
                // depends on it.
                f->start = std::clamp<qint64>(range->location, 0, f->text.size());
                f->length = std::clamp<qint64>(range->length, 0, f->text.size() - f->start);
            }
            // `set` has already stored the range as requested; this overwrites it with the clamped
            // one, or removes it when the field is not readable.
            refresh(f);
        }
    };
    for (App& app : apps_)
        if (app.pid == pid)
            app.window->add(field->element);
    fields_.append(field);
    refresh(field);
    return field;
}

std::shared_ptr<FakeElement> Stage::button(qint32 pid, const QString& label, QRectF frame) {
    std::lock_guard guard(lock_);
    auto button = ax->make("AXButton");
    button->put("AXTitle", label).frame(frame.x(), frame.y(), frame.width(), frame.height());
    button->actions = {"AXPress"};
    for (App& app : apps_)
        if (app.pid == pid)
            app.window->add(button);
    return button;
}

// Focus is kept per program, so fields of other programs stay as they are. The field's pid must
// have been registered with `program`, since its application element is used without a check.
void Stage::focus(const std::shared_ptr<Field>& field) {
    std::lock_guard guard(lock_);
    for (const auto& other : fields_)
        if (other->pid == field->pid && other != field) {
            other->element->put("AXFocused", false);
        }
    field->element->put("AXFocused", true);
    ax->apps[field->pid]->put("AXFocusedUIElement", field->element->node());
}

// Needs at least one program. An unknown pid leaves the order alone and makes the current first
// program the explicit front.
void Stage::toFront(qint32 pid) {
    std::lock_guard guard(lock_);
    for (qsizetype i = 0; i < apps_.size(); ++i)
        if (apps_[i].pid == pid)
            apps_.move(i, 0);
    QList<WindowInfo> windows;
    for (const App& a : apps_)
        windows.append(a.info);
    desktop->setWindows(windows);
    desktop->setFront(apps_.first().info.id);
}

void Stage::refresh(const std::shared_ptr<Field>& field) {
    FakeElement& e = *field->element;
    if (field->readable) {
        e.put("AXValue", field->text);
        e.put("AXSelectedText", field->text.mid(field->start, field->length));
        e.put("AXSelectedTextRange", AXRange{field->start, field->length});
    } else {
        // Removed rather than emptied, so a reader gets no value instead of an empty text.
        e.values.remove("AXValue");
        e.values.remove("AXSelectedText");
        e.values.remove("AXSelectedTextRange");
    }
}

void Stage::setScreen(Screen screen) {
    std::lock_guard guard(lock_);
    screen_ = screen;
}

void Stage::changeScreen() {
    std::lock_guard guard(lock_);
    ++version_;
    paint();
}

QList<QPointF> Stage::clicks() const {
    std::lock_guard guard(lock_);
    return clicks_;
}

void Stage::paint() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(0, 0, 0).lighter(100));
    // Grey stays within 30 to 219. Version 1 gives 83; version 4 gives 212 % 190 = 22, so 52.
    // Neighbouring versions differ by 53 or 137 levels, well past the 7 that `Shot` counts as a
    // change.
    const int grey = 30 + (version_ * 53) % 190;
    image.fill(QColor(grey, grey, grey));
    desktop->setScreen(1, image);
}

// Follows the front window's pid to its application element and the focus stored there. Empty when
// any link is missing or the focused element is not one of the stage's fields.
std::shared_ptr<Stage::Field> Stage::focusedField() {
    std::optional<WindowInfo> front = desktop->front();
    if (!front)
        return nullptr;
    auto app = ax->apps.value(qint32(front->pid));
    if (!app)
        return nullptr;
    auto found = app->values.constFind("AXFocusedUIElement");
    if (found == app->values.constEnd())
        return nullptr;
    const AXNode* node = found->as<AXNode>();
    for (const auto& field : fields_)
        if (node && node->ref.get() == field->element.get())
            return field;
    return nullptr;
}

// Replaces the selection, or inserts at the caret when its length is 0, and leaves the caret after
// the new text.
void Stage::insert(Field& field, const QString& text) {
    field.text.replace(field.start, field.length, text);
    field.start += text.size();
    field.length = 0;
}

void Stage::posted(const Posted& event) {
    std::lock_guard guard(lock_);
    auto field = focusedField();
    bool changed = false;
    if (event.kind == Posted::Kind::buttonUp && event.button == Button::left) {
        clicks_.append(event.at);
        // A click counts on release, and only fields of the front program take it. The caret goes
        // to the end of the text, wherever in the field the click fell.
        for (const auto& f : fields_)
            if (f->frame.contains(event.at) && desktop->front() && f->pid == desktop->front()->pid) {
                focus(f);
                f->start = f->text.size();
                f->length = 0;
                refresh(f);
            }
        return;
    }
    if (!field)
        return;
    if (event.kind == Posted::Kind::text) {
        if (field->takesKeys) {
            QString arrived = event.text;
            // A negative `keysArrive` means no limit. With 3 left, "hello" arrives as "hel" and
            // the limit drops to 0, so later text is lost until it is raised.
            if (field->keysArrive >= 0) {
                arrived = arrived.left(field->keysArrive);
                field->keysArrive -= arrived.size();
            }
            insert(*field, arrived);
            changed = !arrived.isEmpty();
        }
    } else if (event.kind == Posted::Kind::keyDown) {
        const bool control = event.modifiers.has(Modifier::control);
        if (control && event.key == 'v') {
            // A terminal field pastes only with shift held, and any other field only without it.
            if (field->takesPaste && event.modifiers.has(Modifier::shift) == field->terminal)
                if (auto text = desktop->text()) {
                    insert(*field, *text);
                    changed = true;
                }
        } else if (control && event.key == 'a') {
            field->start = 0;
            field->length = field->text.size();
        } else if (control && event.key == 'c') {
            // Without a selection the clipboard and its change count stay untouched.
            if (field->length > 0)
                desktop->write({{"text/plain", field->text.mid(field->start, field->length).toUtf8()}});
        } else if (event.key == deleteKey) {
            if (field->length > 0) {
                insert(*field, QString());
            } else if (field->start > 0) {
                field->text.remove(field->start - 1, 1);
                --field->start;
            }
            changed = true;
        } else if (event.key == rightKey) {
            // Collapses the selection to its end; with nothing selected the caret does not move.
            field->start += field->length;
            field->length = 0;
        } else if (event.key == returnKey) {
            if (field->onReturn == Return::line) {
                insert(*field, "\n");
                // Sending moves the whole text to `sent` and empties the field; an empty field
                // sends nothing.
                changed = true;
            } else if (field->onReturn == Return::sends && !field->text.isEmpty()) {
                field->sent.append(field->text);
                field->text.clear();
                field->start = field->length = 0;
                changed = true;
            }
        }
    }
    // Done even when no text changed, because select-all and the right key move the selection.
    refresh(field);
    if (changed && screen_ == Screen::follows) {
        ++version_;
        paint();
    }
}

} // namespace tuvela::fake
