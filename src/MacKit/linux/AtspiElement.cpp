#include "MacKit/linux/AtspiElement.h"

#include "MacKit/linux/AtspiPoint.h"
#include "MacKit/linux/AtspiTextWatch.h"
#include "MacKit/linux/AtspiRoles.h"
#include "MacKit/linux/AtspiText.h"
#include "MacKit/linux/TextOffsets.h"

#include <dlfcn.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace tuvela::atspi {

namespace {

// libatspi reads children one request each; the protocol's GetChildren answers them all at once.
// Its own call and reference helpers are exported though not declared; without them (another
// build of the library) children are read one by one.
struct ChildrenCall {
    using Call = DBusMessage* (*)(gpointer, const char*, const char*, GError**, const char*, ...);
    using Consume = AtspiAccessible* (*)(DBusMessageIter*);
    Call call = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "_atspi_dbus_call_partial"));
    Consume consume = reinterpret_cast<Consume>(dlsym(RTLD_DEFAULT, "_atspi_dbus_consume_accessible"));
    bool usable() const { return call && consume; }
};

const ChildrenCall& childrenCall() {
    static const ChildrenCall found;
    return found;
}

// All the children in one request; none when the program does not answer it.
std::optional<std::vector<AtspiAccessible*>> allChildren(AtspiAccessible* parent) {
    const ChildrenCall& entry = childrenCall();
    if (!entry.usable())
        return std::nullopt;
    GError* error = nullptr;
    DBusMessage* reply = entry.call(parent, "org.a11y.atspi.Accessible", "GetChildren", &error, "");
    if (!ok(error) || !reply) {
        if (reply)
            dbus_message_unref(reply);
        return std::nullopt;
    }
    std::optional<std::vector<AtspiAccessible*>> out;
    if (g_strcmp0(dbus_message_get_signature(reply), "a(so)") == 0) {
        out.emplace();
        DBusMessageIter iter, array;
        dbus_message_iter_init(reply, &iter);
        dbus_message_iter_recurse(&iter, &array);
        while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRUCT) {
            DBusMessageIter item = array;
            if (AtspiAccessible* child = entry.consume(&item))
                out->push_back(child);
            dbus_message_iter_next(&array);
        }
    }
    dbus_message_unref(reply);
    return out;
}

// The first `cap` children, one request each.
std::vector<AtspiAccessible*> oneByOne(AtspiAccessible* parent, gint cap) {
    std::vector<AtspiAccessible*> found;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(parent, &error);
    for (gint i = 0; ok(error) && i < count && i < cap; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error); ok(error) && child)
            found.push_back(child);
    return found;
}

// The children, all in one request where the library allows, else one request each; at most `cap`.
std::vector<AtspiAccessible*> childrenOf(AtspiAccessible* parent, gint cap = G_MAXINT) {
    std::vector<AtspiAccessible*> found;
    if (auto all = allChildren(parent)) {
        found = std::move(*all);
        for (std::size_t i = std::size_t(cap); i < found.size(); ++i)
            g_object_unref(found[i]);
        if (found.size() > std::size_t(cap))
            found.resize(std::size_t(cap));
        return found;
    }
    return oneByOne(parent, cap);
}

// What a program's toolkit reports its own way, learnt once per program and shared by its elements.
struct Program {
    qint32 pid = 0;
    WindowPlace place;
    PopupPlace popup;
    // GTK 4 marks only its top-level windows showing (the rest only visible) and places its
    // elements relative to their window, as it does not know where the window is on the screen.
    bool windowRelative = false;
    // Where each window's origin is on the screen, by its object path; read once (under the lock).
    std::map<std::string, std::optional<QPoint>> origins;
};

// Where a new element comes from: its program's ways, its window, and its parent's frame on the
// screen with the move its part of the window needs (see `AtspiElement::placed`).
struct Context {
    Context(int timeout, std::shared_ptr<Program> program, std::string window, QPoint shift = {},
            std::optional<QRect> parentFrame = std::nullopt)
        : timeout(timeout), program(std::move(program)), window(std::move(window)), shift(shift),
          parentFrame(parentFrame) {}
    int timeout = 0;
    std::shared_ptr<Program> program;
    std::string window;
    QPoint shift;
    std::optional<QRect> parentFrame;
};

// The object path of an AT-SPI object; empty for none.
std::string pathOf(AtspiAccessible* a) {
    auto object = reinterpret_cast<AtspiObject*>(a);
    return object && object->path ? std::string(object->path) : std::string();
}

class AtspiElement;
// The AT-SPI element behind a node: itself, or the child a placeholder stands for (read now).
const AtspiElement* elementOf(const AXElement& node);

// Children beyond this many, of a container that may hold a long list, are read one by one as
// the walk reaches them (it reads only those on the screen of so many).
constexpr gint longList = 64;

// One AT-SPI object seen as an AX element.
class AtspiElement final : public AXElement {
public:
    // The roles, where whoever made the element already knows them: an object keeps its role, and
    // a child its parent.
    AtspiElement(AtspiAccessible* accessible, Context context, std::optional<AtspiRole> role = std::nullopt,
                 std::optional<AtspiRole> parent = std::nullopt)
        : a_(accessible), timeout_(context.timeout), program_(std::move(context.program)),
          window_(std::move(context.window)), shift_(context.shift), parentFrame_(context.parentFrame), role_(role),
          parent_(parent), parentKnown_(parent.has_value()) {}
    ~AtspiElement() override {
        release(a_);
        if (kids_)
            for (AtspiAccessible* kid : *kids_)
                release(kid);
    }

    std::optional<AXValue> attribute(const QString& name) override {
        Held held;
        useTimeout(timeout_);
        Facts facts;
        return read(name, facts);
    }

    QList<std::optional<AXValue>> attributes(const QStringList& names) override {
        Held held;
        useTimeout(timeout_);
        // One request per platform fact, shared by the attributes that need it; what was read
        // ahead is used once.
        Facts facts;
        if (ahead_) {
            facts.states = std::move(ahead_->states);
            facts.rect = ahead_->rect;
            ahead_.reset();
        }
        QList<std::optional<AXValue>> out;
        out.reserve(names.size());
        for (const QString& name : names)
            out.append(read(name, facts));
        return out;
    }

    bool set(const QString& name, const AXValue& value) override {
        Held held;
        useTimeout(timeout_);
        GError* error = nullptr;
        if (name == QLatin1String("AXFocused")) {
            auto flag = value.as<bool>();
            if (!flag || !*flag)
                return false;
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(a_));
            if (!component)
                return false;
            const bool done = atspi_component_grab_focus(component.get(), &error);
            return ok(error) && done;
        }
        if (name == QLatin1String("AXValue")) {
            if (auto text = value.as<QString>()) {
                Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(a_));
                if (!editable)
                    return false;
                const bool done = atspi_editable_text_set_text_contents(editable.get(), text->toUtf8().constData(), &error);
                return ok(error) && done;
            }
            if (auto number = value.as<double>()) {
                Ref<AtspiValue> iface(atspi_accessible_get_value_iface(a_));
                if (!iface)
                    return false;
                const bool done = atspi_value_set_current_value(iface.get(), *number, &error);
                return ok(error) && done;
            }
            return false;
        }
        if (name == QLatin1String("AXPosition") || name == QLatin1String("AXSize")) {
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(a_));
            if (!component)
                return false;
            bool done = false;
            if (auto point = value.as<QPointF>(); point && name == QLatin1String("AXPosition"))
                done = atspi_component_set_position(component.get(), gint(point->x()), gint(point->y()),
                                                    ATSPI_COORD_TYPE_SCREEN, &error);
            else if (auto size = value.as<QSizeF>(); size && name == QLatin1String("AXSize"))
                done = atspi_component_set_size(component.get(), gint(size->width()), gint(size->height()), &error);
            return ok(error) && done;
        }
        if (name == QLatin1String("AXSelectedTextRange")) {
            auto range = value.as<AXRange>();
            Ref<AtspiText> text(atspi_accessible_get_text_iface(a_));
            if (!range || !text)
                return false;
            const QString all = wholeText(text.get());
            const gint start = gint(toCharacters(all, range->location));
            const gint end = gint(toCharacters(all, range->location + range->length));
            if (start == end) {
                const gint selections = atspi_text_get_n_selections(text.get(), &error);
                if (!ok(error))
                    return false;
                for (gint i = selections - 1; i >= 0; --i) {
                    atspi_text_remove_selection(text.get(), i, &error);
                    ok(error);
                }
                const bool done = atspi_text_set_caret_offset(text.get(), start, &error);
                return ok(error) && done;
            }
            const gint selections = atspi_text_get_n_selections(text.get(), &error);
            if (!ok(error))
                return false;
            const bool done = selections > 0 ? atspi_text_set_selection(text.get(), 0, start, end, &error)
                                             : atspi_text_add_selection(text.get(), start, end, &error);
            return ok(error) && done;
        }
        if (name == QLatin1String("AXSelectedText")) {
            // Replaces the selection (or inserts at the caret).
            auto replacement = value.as<QString>();
            Ref<AtspiText> text(atspi_accessible_get_text_iface(a_));
            Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(a_));
            if (!replacement || !text || !editable)
                return false;
            gint start = atspi_text_get_caret_offset(text.get(), &error);
            gint end = start;
            if (!ok(error))
                return false;
            if (atspi_text_get_n_selections(text.get(), &error) > 0) {
                if (AtspiRange* r = atspi_text_get_selection(text.get(), 0, &error)) {
                    start = r->start_offset;
                    end = r->end_offset;
                    g_free(r);
                }
            }
            if (!ok(error))
                return false;
            if (end > start && !(atspi_editable_text_delete_text(editable.get(), start, end, &error) && ok(error)))
                return false;
            const QByteArray bytes = replacement->toUtf8();
            const bool done = atspi_editable_text_insert_text(editable.get(), start, bytes.constData(), bytes.size(), &error);
            return ok(error) && done;
        }
        return false;
    }

    bool settable(const QString& name) override {
        Held held;
        useTimeout(timeout_);
        Facts facts;
        const bool editable = hasState(facts, ATSPI_STATE_EDITABLE);
        if (name == QLatin1String("AXValue")) {
            if (editable && hasEditableText())
                return true;
            return hasValue() && hasState(facts, ATSPI_STATE_ENABLED);
        }
        if (name == QLatin1String("AXSelectedText"))
            return editable && hasEditableText();
        if (name == QLatin1String("AXSelectedTextRange"))
            return hasText();
        if (name == QLatin1String("AXFocused"))
            return hasState(facts, ATSPI_STATE_FOCUSABLE);
        if (name == QLatin1String("AXPosition") || name == QLatin1String("AXSize"))
            return bool(Ref<AtspiComponent>(atspi_accessible_get_component_iface(a_)));
        return false;
    }

    bool perform(const QString& action) override {
        Held held;
        useTimeout(timeout_);
        Ref<AtspiAction> iface(atspi_accessible_get_action_iface(a_));
        if (!iface)
            return false;
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(iface.get(), &error);
        if (!ok(error) || count <= 0)
            return false;
        QStringList wanted;
        if (action == QLatin1String("AXPress"))
            wanted = {"click", "press", "activate", "toggle", "jump", "open"};
        else if (action == QLatin1String("AXShowMenu"))
            wanted = {"showmenu", "show menu", "menu", "popup"};
        else if (action == QLatin1String("AXConfirm"))
            wanted = {"activate", "click"};
        else
            return false;
        QStringList names;
        for (gint i = 0; i < count; ++i) {
            names << take(atspi_action_get_action_name(iface.get(), i, &error)).toLower();
            ok(error);
        }
        gint chosen = -1;
        for (const QString& w : wanted) {
            chosen = gint(names.indexOf(w));
            if (chosen >= 0)
                break;
        }
        // A single unnamed action is the element's press.
        if (chosen < 0 && action == QLatin1String("AXPress") && count == 1)
            chosen = 0;
        if (chosen < 0)
            return false;
        const bool done = atspi_action_do_action(iface.get(), chosen, &error);
        return ok(error) && done;
    }

    bool same(const AXElement& other) const override {
        const AtspiElement* o = elementOf(other);
        if (!o)
            return false;
        if (o->a_ == a_)
            return true;
        auto mine = reinterpret_cast<AtspiObject*>(a_);
        auto theirs = reinterpret_cast<AtspiObject*>(o->a_);
        if (!mine->app || !theirs->app || !mine->path || !theirs->path)
            return false;
        return g_strcmp0(mine->path, theirs->path) == 0 && g_strcmp0(mine->app->bus_name, theirs->app->bus_name) == 0;
    }

    std::optional<AXNode> elementAt(QPointF point) override {
        AtspiAccessible* found = nullptr;
        {
            Held held;
            useTimeout(timeout_);
            found = deepestAt(a_, point, windowOrigins());
        }
        if (!found)
            return std::nullopt;
        return AXNode(std::make_shared<AtspiElement>(found, Context{timeout_, program_, {}}));
    }

    // For a program that places its elements relative to their window: where a window (below the
    // application), or this element's own window, is on the screen.
    WindowOrigin windowOrigins() {
        if (!program_ || !program_->windowRelative || !program_->place)
            return {};
        GError* error = nullptr;
        const bool application = atspi_accessible_get_role(a_, &error) == ATSPI_ROLE_APPLICATION;
        ok(error);
        if (!application) {
            Facts facts;
            const std::optional<QRect> frame = extents(facts);
            std::optional<QPoint> origin = frame ? windowOrigin(*frame) : std::nullopt;
            return [origin](AtspiAccessible*) { return origin; };
        }
        std::shared_ptr<Program> program = program_;
        return [program](AtspiAccessible* window) -> std::optional<QPoint> {
            GError* error = nullptr;
            const QString title = take(atspi_accessible_get_name(window, &error));
            ok(error);
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window));
            if (!component)
                return std::nullopt;
            AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_WINDOW, &error);
            std::optional<QPoint> origin;
            if (ok(error) && r)
                origin = program->place(program->pid, title, QSize(r->width, r->height));
            g_free(r);
            return origin;
        };
    }

    std::shared_ptr<AXTextWatch> watchText() override {
        Held held;
        useTimeout(timeout_);
        return atspi::watchText(a_);
    }

    AtspiAccessible* accessible() const { return a_; }

    bool hasEditableText() { return bool(Ref<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a_))); }
    bool hasValue() { return bool(Ref<AtspiValue>(atspi_accessible_get_value_iface(a_))); }
    bool hasText() { return bool(Ref<AtspiText>(atspi_accessible_get_text_iface(a_))); }

private:
    // Facts read at most once per request.
    struct Facts {
        std::optional<AtspiRole> role;
        std::optional<Ref<AtspiStateSet>> states;
        std::optional<std::optional<QRect>> extents;
        // The frame as the program answered it, read ahead; none when it was not.
        std::optional<std::optional<AtspiRect>> rect;
        bool nowhere = false; // the program gives the element no place on the screen
        // An application's children.
        struct Top {
            Ref<AtspiAccessible> child;
            AtspiRole role = ATSPI_ROLE_INVALID;
            Ref<AtspiStateSet> states;
            Ref<AtspiAccessible> menu;
            AtspiRole menuRole = ATSPI_ROLE_INVALID;
            Ref<AtspiStateSet> menuStates;
        };
        std::optional<std::vector<Top>> tops;
    };

    // The children, read once: all of them where they come in one answer (a long page's list is
    // cut to what shows by the walk, not here), else the first thousand, one request each.
    const std::vector<AtspiAccessible*>& kids() {
        if (!kids_) {
            if (auto all = allChildren(a_))
                kids_ = std::move(*all);
            else
                kids_ = oneByOne(a_, 1000);
        }
        return *kids_;
    }

    // The context of a child: its window is this element's, or this element when it is a window.
    Context childContext() {
        std::string window = window_;
        Facts facts;
        if ((window.empty() && parentKnown_ && parent_ == ATSPI_ROLE_APPLICATION) || popover(facts))
            window = pathOf(a_);
        return {timeout_, program_, std::move(window), shift_, frame_};
    }

    AtspiRole role(Facts& facts) {
        if (!facts.role) {
            if (role_) {
                facts.role = *role_;
            } else {
                facts.role = roleOf(a_);
                if (*facts.role != ATSPI_ROLE_INVALID)
                    role_ = *facts.role;
            }
        }
        return *facts.role;
    }

    std::optional<AtspiRole> parentRole() {
        if (!parentKnown_) {
            GError* error = nullptr;
            Ref<AtspiAccessible> parent(atspi_accessible_get_parent(a_, &error));
            if (!ok(error))
                return std::nullopt;
            if (parent) {
                const AtspiRole p = roleOf(parent.get());
                if (p == ATSPI_ROLE_INVALID)
                    return std::nullopt;
                parent_ = p;
            }
            parentKnown_ = true;
        }
        return parent_;
    }

    bool hasState(Facts& facts, AtspiStateType state) {
        if (!facts.states)
            facts.states = Ref<AtspiStateSet>(atspi_accessible_get_state_set(a_));
        return *facts.states && atspi_state_set_contains(facts.states->get(), state);
    }

    // The frame in global screen coordinates; none when the program does not know it. A program
    // that places its elements relative to their window has the window's place added.
    std::optional<QRect> extents(Facts& facts) {
        if (!facts.extents) {
            facts.extents = std::optional<QRect>();
            const bool relative = program_ && program_->windowRelative;
            AtspiRect* r = nullptr;
            bool read = false;
            if (facts.rect) {
                r = *facts.rect ? static_cast<AtspiRect*>(g_memdup2(&**facts.rect, sizeof(AtspiRect))) : nullptr;
                read = true;
            } else if (Ref<AtspiComponent> component{atspi_accessible_get_component_iface(a_)}) {
                GError* error = nullptr;
                r = atspi_component_get_extents(component.get(), relative ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN,
                                                &error);
                read = ok(error);
            }
            {
                if (read && r && r->width >= 0 && r->height >= 0) {
                    // A place of G_MININT (or near it) is the toolkit's way of saying none.
                    constexpr gint far = 1 << 24;
                    if (std::abs(qint64(r->x)) > far || std::abs(qint64(r->y)) > far || r->width > far
                        || r->height > far) {
                        facts.nowhere = true;
                    } else {
                        QRect rect(r->x, r->y, r->width, r->height);
                        if (relative) {
                            if (auto origin = windowOrigin(rect))
                                facts.extents = placed(rect.translated(*origin), facts);
                        } else {
                            facts.extents = placed(rect, facts);
                        }
                    }
                }
                g_free(r);
            }
            if (*facts.extents)
                frame_ = *facts.extents;
        }
        return *facts.extents;
    }

    // Where the element shows. The office suite draws its part of a GTK 3 window below the GTK
    // menu bar but places its own elements as if the bar were not there: its root pane reports the
    // size of the GTK widget that holds it, not its place. What lies below such a root pane is
    // moved by the difference, except the GTK widgets embedded in it, which GTK places right: one
    // lies where its parent is once moved, at its parent's size, and what is below it stays.
    QRect placed(QRect rect, Facts& facts) {
        if (!shiftDecided_) {
            shiftDecided_ = true;
            if (parentFrame_ && shift_.isNull() && rect.size() == parentFrame_->size()
                && rect.topLeft() != parentFrame_->topLeft() && role(facts) == ATSPI_ROLE_ROOT_PANE)
                shift_ = parentFrame_->topLeft() - rect.topLeft();
            else if (parentFrame_ && !shift_.isNull() && rect == *parentFrame_)
                shift_ = QPoint();
        }
        return rect.translated(shift_);
    }

    // Where the element's window (or popover) has its origin on the screen, for a program that
    // places its elements relative to their window. `reported`: this element's frame as the
    // program gave it, for when it is the window or the popover.
    std::optional<QPoint> windowOrigin(const QRect& reported) {
        if (!program_ || !program_->place)
            return std::nullopt;
        const bool window = parentKnown_ && parent_ == ATSPI_ROLE_APPLICATION;
        Facts facts;
        const bool popup = !window && popover(facts);
        if (window_.empty() && !window && !popup)
            window_ = findWindow();
        const std::string path = window || popup ? pathOf(a_) : window_;
        if (path.empty())
            return std::nullopt;
        if (auto known = program_->origins.find(path); known != program_->origins.end())
            return known->second;
        std::optional<QPoint> origin;
        if (window) {
            origin = program_->place(program_->pid, accessibleName(), reported.size());
        } else if (popup) {
            origin = popupOrigin(reported);
        } else if (Ref<AtspiAccessible> top = topOf(); top) {
            GError* error = nullptr;
            const bool inPopover = roleOf(top.get()) == ATSPI_ROLE_MENU;
            const QString title = inPopover ? QString() : take(atspi_accessible_get_name(top.get(), &error));
            ok(error);
            if (Ref<AtspiComponent> component{atspi_accessible_get_component_iface(top.get())}) {
                AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_WINDOW, &error);
                if (ok(error) && r)
                    origin = inPopover ? popupOrigin(QRect(r->x, r->y, r->width, r->height))
                                       : program_->place(program_->pid, title, QSize(r->width, r->height));
                g_free(r);
            }
        }
        program_->origins[path] = origin;
        return origin;
    }

    // A GTK 4 popup menu (a popover below the widget that opens it). It is drawn on a surface of
    // its own, yet places itself where its widget lies in the window, and what it holds relative
    // to that.
    bool popover(Facts& facts) {
        if (!program_ || !program_->windowRelative || (parentKnown_ && parent_ == ATSPI_ROLE_APPLICATION))
            return false;
        return role(facts) == ATSPI_ROLE_MENU;
    }

    // The origin that a popover with this frame (as the program gave it) and what it holds are
    // shifted by: its surface's place on the screen less the frame's corner.
    std::optional<QPoint> popupOrigin(const QRect& reported) {
        if (!program_->popup)
            return std::nullopt;
        const std::optional<QPoint> surface = program_->popup(program_->pid, reported.size());
        return surface ? std::optional<QPoint>(*surface - reported.topLeft()) : std::nullopt;
    }

    // The top-level window above the element (the child of its application), or the GTK 4
    // popover it lies in; a new reference.
    Ref<AtspiAccessible> topOf() {
        GError* error = nullptr;
        Ref<AtspiAccessible> at(static_cast<AtspiAccessible*>(g_object_ref(a_)));
        for (int depth = 0; at && depth < 64; ++depth) {
            Ref<AtspiAccessible> parent(atspi_accessible_get_parent(at.get(), &error));
            if (!ok(error) || !parent)
                return {};
            const AtspiRole r = roleOf(parent.get());
            if (r == ATSPI_ROLE_INVALID)
                return {};
            if (r == ATSPI_ROLE_APPLICATION)
                return at;
            if (r == ATSPI_ROLE_MENU && program_ && program_->windowRelative)
                return parent;
            at = std::move(parent);
        }
        return {};
    }

    std::string findWindow() {
        Ref<AtspiAccessible> top = topOf();
        return top ? pathOf(top.get()) : std::string();
    }

    // The roles a label beside them may name.
    static bool labelled(AtspiRole r) {
        switch (r) {
        case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_TEXT: case ATSPI_ROLE_PASSWORD_TEXT: case ATSPI_ROLE_SPIN_BUTTON:
        case ATSPI_ROLE_COMBO_BOX: case ATSPI_ROLE_SLIDER: case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_PUSH_BUTTON: case ATSPI_ROLE_TOGGLE_BUTTON: case ATSPI_ROLE_LIST: case ATSPI_ROLE_TREE_TABLE:
        case ATSPI_ROLE_TABLE:
            return true;
        default: return false;
        }
    }

    // Whether the element can be switched on and off. GTK 4 reports a toggle button as a push
    // button, pressed while it is on.
    bool switches(Facts& facts) {
        switch (role(facts)) {
        case ATSPI_ROLE_TOGGLE_BUTTON: case ATSPI_ROLE_CHECK_MENU_ITEM: case ATSPI_ROLE_RADIO_MENU_ITEM: return true;
        case ATSPI_ROLE_PUSH_BUTTON: case ATSPI_ROLE_MENU_ITEM:
            return hasState(facts, ATSPI_STATE_CHECKABLE)
                   || (program_ && program_->windowRelative && hasState(facts, ATSPI_STATE_PRESSED));
        default: return false;
        }
    }

    // Whether the program shows the element: GTK 4 marks its windows showing and what is inside
    // them only visible, and gives what it does not lay out no size.
    bool shown(Facts& facts) {
        if (program_ && program_->windowRelative && !hasState(facts, ATSPI_STATE_SHOWING)) {
            if (!hasState(facts, ATSPI_STATE_VISIBLE))
                return false;
            auto rect = extents(facts);
            return !facts.nowhere && (!rect || (rect->width() > 0 && rect->height() > 0));
        }
        if (!hasState(facts, ATSPI_STATE_SHOWING))
            return inOpenMenu(facts);
        auto rect = extents(facts);
        if (facts.nowhere)
            return false;
        // A menu bar without height is one the program keeps but does not draw (an office suite's
        // own beside the toolkit's): its titles cannot be reached.
        return !(role(facts) == ATSPI_ROLE_MENU_BAR && rect && rect->isEmpty());
    }

    // GTK 2 marks the items of an open menu visible but not showing. A closed menu's items are
    // placed nowhere, and an open menu's title is selected or focused.
    bool inOpenMenu(Facts& facts) {
        if (!isMenuEntry(role(facts)) || !hasState(facts, ATSPI_STATE_VISIBLE))
            return false;
        const auto rect = extents(facts);
        if (facts.nowhere || !rect || rect->isEmpty())
            return false;
        GError* error = nullptr;
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(a_, &error));
        if (!ok(error) || !parent || !isMenuRole(roleOf(parent.get())))
            return false;
        return hasStateOf(parent.get(), ATSPI_STATE_SELECTED) || hasStateOf(parent.get(), ATSPI_STATE_FOCUSED);
    }

    QString axRole(Facts& facts) {
        if (axRole_)
            return *axRole_;
        const AtspiRole r = role(facts);
        RoleFacts known;
        switch (roleNeeds(r)) {
        case RoleNeeds::states:
            known.editable = hasState(facts, ATSPI_STATE_EDITABLE);
            known.singleLine = hasState(facts, ATSPI_STATE_SINGLE_LINE);
            known.expandable = hasState(facts, ATSPI_STATE_EXPANDABLE);
            break;
        case RoleNeeds::place: known.placed = bool(extents(facts)); break;
        case RoleNeeds::parent: known.parent = parentRole(); break;
        case RoleNeeds::children: known.holds = longCount() ? true : !kids().empty(); break;
        case RoleNeeds::nothing: break;
        }
        const QString out = axRoleOf(r, known);
        if (!out.isEmpty())
            axRole_ = out;
        return out;
    }

    QString accessibleName() {
        GError* error = nullptr;
        QString out = take(atspi_accessible_get_name(a_, &error));
        if (!ok(error))
            return {};
        // GTK pads the names of menu items that carry a shortcut.
        out = plainName(out);
        return program_ && program_->windowRelative ? gtk4Name(out) : out;
    }

    // The name of what labels the element (a dialog's label beside its field), for an element
    // without a name of its own.
    QString labelName() { return labelOf(a_); }

    // An office program's search box is a shown entry beside the combo box it stands for, which
    // the program keeps hidden; the label beside them names the combo box.
    QString hiddenSiblingLabel() {
        GError* error = nullptr;
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(a_, &error));
        if (!ok(error) || !parent)
            return {};
        QString out;
        const std::string mine = pathOf(a_);
        for (AtspiAccessible* sibling : childrenOf(parent.get(), 4)) {
            if (out.isEmpty() && pathOf(sibling) != mine && roleOf(sibling) == ATSPI_ROLE_COMBO_BOX
                && !hasStateOf(sibling, ATSPI_STATE_SHOWING))
                out = labelOf(sibling);
            g_object_unref(sibling);
        }
        return out;
    }

    QString labelOf(AtspiAccessible* a) {
        GError* error = nullptr;
        GArray* relations = atspi_accessible_get_relation_set(a, &error);
        if (!ok(error) || !relations)
            return {};
        QString out;
        for (guint i = 0; i < relations->len; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            if (out.isEmpty() && atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY
                && atspi_relation_get_n_targets(relation) > 0) {
                Ref<AtspiAccessible> label(atspi_relation_get_target(relation, 0));
                if (label && label.get() != a) {
                    out = plainName(take(atspi_accessible_get_name(label.get(), &error)));
                    ok(error);
                    if (program_ && program_->windowRelative)
                        out = gtk4Name(out);
                }
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        return out;
    }

    // GTK 4 wraps a menu button's own button in an unnamed one, which also holds its open
    // popover: the wrapper takes the inner button's name.
    QString innerButtonName() {
        const std::vector<AtspiAccessible*>& inner = kids();
        if (inner.empty() || inner.size() > 2)
            return {};
        AtspiAccessible* button = nullptr;
        for (AtspiAccessible* child : inner) {
            const AtspiRole r = roleOf(child);
            if (r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON) {
                if (button)
                    return {};
                button = child;
            } else if (r != ATSPI_ROLE_MENU) {
                return {};
            }
        }
        if (!button)
            return {};
        GError* error = nullptr;
        const QString out = gtk4Name(plainName(take(atspi_accessible_get_name(button, &error))));
        return ok(error) ? out : QString();
    }

    QString wholeText(AtspiText* text) {
        GError* error = nullptr;
        // GTK 4 answers the whole text (an end of -1) with nothing: it is asked up to its length.
        gint end = -1;
        if (program_ && program_->windowRelative) {
            end = atspi_text_get_character_count(text, &error);
            if (!ok(error))
                return {};
        }
        QString out = take(atspi_text_get_text(text, 0, end, &error));
        return ok(error) ? out : QString();
    }

    std::optional<AXValue> value(Facts& facts) {
        const QString r = axRole(facts);
        GError* error = nullptr;
        if (r == "AXCheckBox" || r == "AXRadioButton" || r == "AXSwitch")
            return AXValue(hasState(facts, ATSPI_STATE_CHECKED) ? 1 : 0);
        if (r == "AXSlider" || r == "AXScrollBar" || r == "AXProgressIndicator") {
            Ref<AtspiValue> iface(atspi_accessible_get_value_iface(a_));
            if (!iface)
                return std::nullopt;
            const double v = atspi_value_get_current_value(iface.get(), &error);
            return ok(error) ? std::optional<AXValue>(AXValue(v)) : std::nullopt;
        }
        if (r == "AXPopUpButton") {
            // The chosen entry's name.
            const QString shown = accessibleName();
            if (!shown.isEmpty())
                return AXValue(shown);
            return std::nullopt;
        }
        if (AXNode::fields().contains(r) || r == "AXStaticText" || r == "AXHeading" || r == "AXGroup"
            || r == "AXWebArea") {
            Ref<AtspiText> text(atspi_accessible_get_text_iface(a_));
            // A field's text stays whole: its ranges count what it holds.
            if (text)
                return AXValue(AXNode::fields().contains(r) ? wholeText(text.get()) : withoutObjects(wholeText(text.get())));
            if (r == "AXStaticText" || r == "AXHeading")
                return AXValue(accessibleName());
        }
        return std::nullopt;
    }

    // Of a container that may hold a long list (a page, a division of it, a list, a table), its
    // count of children when it is beyond `longList`: asked once.
    std::optional<gint> longCount() {
        if (!count_) {
            count_ = -1;
            switch (role_.value_or(ATSPI_ROLE_INVALID)) {
            case ATSPI_ROLE_DOCUMENT_WEB: case ATSPI_ROLE_DOCUMENT_FRAME: case ATSPI_ROLE_SECTION: case ATSPI_ROLE_LIST:
            case ATSPI_ROLE_LIST_BOX: case ATSPI_ROLE_TABLE: case ATSPI_ROLE_TREE_TABLE: case ATSPI_ROLE_TREE: {
                GError* error = nullptr;
                const gint n = atspi_accessible_get_child_count(a_, &error);
                if (ok(error) && n > longList)
                    count_ = n;
                break;
            }
            default: break;
            }
        }
        return *count_ >= 0 ? std::optional<gint>(*count_) : std::nullopt;
    }

    QList<AXNode> children(Facts& facts);

    // The children read all at once.
    QList<AXNode> someChildren(Facts& facts) {
        QList<AXNode> out;
        const AtspiRole mine = role(facts);
        const Context context = childContext();
        for (AtspiAccessible* child : kids())
            out.append(AXNode(std::make_shared<AtspiElement>(static_cast<AtspiAccessible*>(g_object_ref(child)),
                                                             context, std::nullopt, mine)));
        return out;
    }

    // The children of an application, read once per request: each with its role and states, and
    // for a window that only carries a popup menu (how GTK shows one), that menu.
    const std::vector<Facts::Top>& tops(Facts& facts) {
        if (facts.tops)
            return *facts.tops;
        facts.tops.emplace();
        for (AtspiAccessible* child : childrenOf(a_)) {
            Facts::Top top;
            top.child.reset(child);
            GError* error = nullptr;
            top.role = roleOf(child);
            if (top.role == ATSPI_ROLE_INVALID)
                continue;
            top.states.reset(atspi_accessible_get_state_set(child));
            if (top.role == ATSPI_ROLE_WINDOW) {
                auto inner = allChildren(child);
                if (!inner) {
                    inner.emplace();
                    const gint count = atspi_accessible_get_child_count(child, &error);
                    if (ok(error) && count == 1)
                        if (AtspiAccessible* only = atspi_accessible_get_child_at_index(child, 0, &error); ok(error) && only)
                            inner->push_back(only);
                }
                if (inner->size() == 1) {
                    Ref<AtspiAccessible> only((*inner)[0]);
                    const AtspiRole r = roleOf(only.get());
                    if (isMenuRole(r)) {
                        top.menuRole = r;
                        top.menuStates.reset(atspi_accessible_get_state_set(only.get()));
                        top.menu = std::move(only);
                    }
                } else {
                    for (AtspiAccessible* other : *inner)
                        g_object_unref(other);
                }
            }
            facts.tops->push_back(std::move(top));
        }
        return *facts.tops;
    }

    static bool contains(const Ref<AtspiStateSet>& states, AtspiStateType state) {
        return states && atspi_state_set_contains(states.get(), state);
    }

    static AtspiAccessible* newRef(const Ref<AtspiAccessible>& a) {
        return static_cast<AtspiAccessible*>(g_object_ref(a.get()));
    }

    // The children of an application, with the windows that only hold an open popup menu
    // replaced by the menu, as the menu is what the program shows.
    QList<AXNode> applicationChildren(Facts& facts) {
        QList<AXNode> out;
        for (const auto& top : tops(facts)) {
            if (top.menu && contains(top.menuStates, ATSPI_STATE_SHOWING))
                out.append(AXNode(std::make_shared<AtspiElement>(newRef(top.menu), Context{timeout_, program_, pathOf(top.child.get())},
                                                                 top.menuRole, top.role)));
            else
                out.append(AXNode(std::make_shared<AtspiElement>(newRef(top.child), Context{timeout_, program_, {}}, top.role,
                                                                 ATSPI_ROLE_APPLICATION)));
        }
        return out;
    }

    // Every child of an application is one of its top-level windows (Qt reports a plain widget
    // window as a filler), but an open popup menu is not a window.
    std::vector<const Facts::Top*> windows(Facts& facts, bool showingOnly) {
        std::vector<const Facts::Top*> out;
        for (const auto& top : tops(facts)) {
            if (isMenuRole(top.role) || top.role == ATSPI_ROLE_TOOL_TIP || top.menu)
                continue;
            if (showingOnly && !contains(top.states, ATSPI_STATE_SHOWING))
                continue;
            out.push_back(&top);
        }
        return out;
    }

    // The first few elements of a window that match the rule, in the window's own search; none
    // when the program serves no search.
    static std::optional<std::vector<Ref<AtspiAccessible>>> matching(AtspiCollection* collection, AtspiMatchRule* rule) {
        GError* error = nullptr;
        GArray* found = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 8, TRUE, &error);
        if (!ok(error) || !found) {
            if (found)
                g_array_free(found, TRUE);
            return std::nullopt;
        }
        std::vector<Ref<AtspiAccessible>> out;
        for (guint i = 0; i < found->len; ++i)
            out.emplace_back(g_array_index(found, AtspiAccessible*, i));
        g_array_free(found, TRUE);
        return out;
    }

    // Whether the program gives the element a frame without area (a bar it keeps but does not draw).
    static bool flat(AtspiAccessible* a) {
        Ref<AtspiComponent> component{atspi_accessible_get_component_iface(a)};
        if (!component)
            return false;
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_WINDOW, &error);
        const bool out = ok(error) && r && (r->width <= 0 || r->height <= 0);
        g_free(r);
        return out;
    }

    static bool hasStateOf(AtspiAccessible* a, AtspiStateType state) {
        Ref<AtspiStateSet> states(atspi_accessible_get_state_set(a));
        return states && atspi_state_set_contains(states.get(), state);
    }

    AXNode windowNode(const Facts::Top& top) {
        return AXNode(std::make_shared<AtspiElement>(newRef(top.child), Context{timeout_, program_, {}}, top.role,
                                                     ATSPI_ROLE_APPLICATION));
    }

    const Facts::Top* focusedWindow(Facts& facts) {
        for (const auto* w : windows(facts, true))
            if (contains(w->states, ATSPI_STATE_ACTIVE))
                return w;
        return nullptr;
    }

    const Facts::Top* mainWindow(Facts& facts) {
        auto list = windows(facts, true);
        return list.empty() ? nullptr : list.front();
    }

    // The focused element of the program: asked of each shown window, the active one first.
    AtspiAccessible* focusedElement(Facts& facts) {
        auto list = windows(facts, true);
        std::stable_partition(list.begin(), list.end(), [](const auto* w) { return contains(w->states, ATSPI_STATE_ACTIVE); });
        for (const auto* w : list) {
            if (AtspiAccessible* found = focusedIn(w->child.get(), program_ && program_->windowRelative))
                return found;
        }
        return nullptr;
    }

    // The focused element of a window. A program may mark more than one node focused (Qt marks
    // its current tab too): the one that can take text wins, else the first.
    // `visibleShows`: the toolkit marks what is inside its windows only visible.
    static AtspiAccessible* focusedIn(AtspiAccessible* window, bool visibleShows) {
        GError* error = nullptr;
        // Programs that search their own tree answer in one request.
        if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(window)}) {
            Ref<AtspiStateSet> states(atspi_state_set_new(nullptr));
            atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
            Ref<AtspiMatchRule> rule(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                          ATSPI_Collection_MATCH_NONE, nullptr,
                                                          ATSPI_Collection_MATCH_NONE, nullptr,
                                                          ATSPI_Collection_MATCH_NONE, FALSE));
            if (auto matches = matching(collection.get(), rule.get())) {
                for (auto& match : *matches)
                    if (hasStateOf(match.get(), ATSPI_STATE_EDITABLE))
                        return match.release();
                return matches->empty() ? nullptr : matches->front().release();
            }
        }
        // Otherwise a search of the shown part of the tree, bounded: each node costs requests.
        Ref<AtspiAccessible> first;
        std::deque<Ref<AtspiAccessible>> queue;
        queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(window)));
        for (int seen = 0; !queue.empty() && seen < 600; ++seen) {
            Ref<AtspiAccessible> next = std::move(queue.front());
            queue.pop_front();
            Ref<AtspiStateSet> states(atspi_accessible_get_state_set(next.get()));
            if (!states || !(atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)
                             || (visibleShows && atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE))))
                continue;
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
                if (atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE))
                    return next.release();
                if (!first)
                    first.reset(static_cast<AtspiAccessible*>(g_object_ref(next.get())));
            }
            const gint count = atspi_accessible_get_child_count(next.get(), &error);
            if (!ok(error))
                continue;
            for (gint i = 0; i < count && i < 300; ++i) {
                AtspiAccessible* child = atspi_accessible_get_child_at_index(next.get(), i, &error);
                if (ok(error) && child)
                    queue.emplace_back(child);
            }
        }
        return first.release();
    }

    // The menu bar of the program's front window that shows: a program may keep a hidden bar of
    // its own beside the toolkit's, and wherever the shown one is, its open menu is listed. Asked
    // of the window's own search where the program serves one, else looked for near its top.
    AtspiAccessible* menuBar(Facts& facts) {
        const Facts::Top* front = focusedWindow(facts);
        if (!front)
            front = mainWindow(facts);
        if (!front)
            return nullptr;
        const bool visibleShows = program_ && program_->windowRelative;
        auto shows = [visibleShows](AtspiAccessible* a) {
            return (hasStateOf(a, ATSPI_STATE_SHOWING) || (visibleShows && hasStateOf(a, ATSPI_STATE_VISIBLE)))
                   && !flat(a);
        };
        if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(front->child.get())}) {
            GArray* roles = g_array_new(FALSE, FALSE, sizeof(gint));
            gint bar = ATSPI_ROLE_MENU_BAR;
            g_array_append_val(roles, bar);
            Ref<AtspiMatchRule> rule(atspi_match_rule_new(nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                                                          ATSPI_Collection_MATCH_NONE, roles,
                                                          ATSPI_Collection_MATCH_ANY, nullptr,
                                                          ATSPI_Collection_MATCH_NONE, FALSE));
            g_array_free(roles, TRUE);
            if (auto bars = matching(collection.get(), rule.get())) {
                for (auto& bar : *bars)
                    if (shows(bar.get()))
                        return bar.release();
                return nullptr;
            }
        }
        struct Queued {
            Ref<AtspiAccessible> node;
            int depth;
            std::optional<AtspiRole> role;
        };
        std::deque<Queued> queue;
        queue.push_back({Ref<AtspiAccessible>(newRef(front->child)), 0, front->role});
        for (int seen = 0; !queue.empty() && seen < 120; ++seen) {
            Queued next = std::move(queue.front());
            queue.pop_front();
            AtspiRole r = next.role.value_or(ATSPI_ROLE_INVALID);
            if (!next.role) {
                r = roleOf(next.node.get());
                if (r == ATSPI_ROLE_INVALID)
                    continue;
            }
            if (r == ATSPI_ROLE_MENU_BAR) {
                if (shows(next.node.get()))
                    return next.node.release();
                continue;
            }
            if (next.depth >= 5)
                continue;
            for (AtspiAccessible* child : childrenOf(next.node.get(), 20))
                queue.push_back({Ref<AtspiAccessible>(child), next.depth + 1, std::nullopt});
        }
        return nullptr;
    }

    std::optional<AXValue> node(AtspiAccessible* found) {
        if (!found)
            return std::nullopt;
        return AXValue(AXNode(std::make_shared<AtspiElement>(found, Context{timeout_, program_, {}})));
    }

    std::optional<AXValue> read(const QString& name, Facts& facts) {
        GError* error = nullptr;
        // A menu title is selected while its menu is open; Qt marks the title focused instead. The
        // states come first: most titles are neither, and then the role is not needed.
        if (name == QLatin1String("AXSelected")) {
            if (hasState(facts, ATSPI_STATE_SELECTED))
                return AXValue(true);
            if (!facts.states || !*facts.states)
                return std::nullopt;
            return AXValue(hasState(facts, ATSPI_STATE_FOCUSED) && axRole(facts) == QLatin1String("AXMenuBarItem"));
        }
        const AtspiRole r = role(facts);
        if (r == ATSPI_ROLE_INVALID)
            return std::nullopt;
        const bool application = r == ATSPI_ROLE_APPLICATION;
        if (name == QLatin1String("AXRole")) {
            const QString out = axRole(facts);
            return out.isEmpty() ? std::nullopt : std::optional<AXValue>(AXValue(out));
        }
        if (name == QLatin1String("AXTitle")) {
            QString out = accessibleName();
            if (out.isEmpty() && !application && labelled(r))
                out = labelName();
            if (out.isEmpty() && (r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY)
                && axRole(facts) == QLatin1String("AXTextField"))
                out = hiddenSiblingLabel();
            if (out.isEmpty() && r == ATSPI_ROLE_PUSH_BUTTON && program_ && program_->windowRelative)
                out = innerButtonName();
            return out.isEmpty() ? std::nullopt : std::optional<AXValue>(AXValue(out));
        }
        if (name == QLatin1String("AXDescription")) {
            const QString out = plainName(take(atspi_accessible_get_description(a_, &error)));
            if (!ok(error) || out.isEmpty())
                return std::nullopt;
            return AXValue(out);
        }
        // A password field's text is never read, whatever the toolkit would give.
        const bool secret = r == ATSPI_ROLE_PASSWORD_TEXT;
        if (name == QLatin1String("AXValue"))
            return secret ? std::nullopt : value(facts);
        if (name == QLatin1String("AXPosition") || name == QLatin1String("AXSize")) {
            if (application)
                return std::nullopt;
            auto rect = extents(facts);
            if (!rect)
                return std::nullopt;
            if (name == QLatin1String("AXPosition"))
                return AXValue(QPointF(rect->topLeft()));
            return AXValue(QSizeF(rect->size()));
        }
        if (name == QLatin1String("AXChildren"))
            return AXValue(application ? applicationChildren(facts) : children(facts));
        if (name == QLatin1String("AXVisibleChildren")) {
            // A closed menu of the menu bar or a closed submenu shows none of its items (GTK
            // keeps them in the tree, placed nowhere); an open popup menu is no title.
            if (r == ATSPI_ROLE_MENU && axRole(facts) != QLatin1String("AXMenu")
                && !hasState(facts, ATSPI_STATE_SELECTED) && !hasState(facts, ATSPI_STATE_EXPANDED))
                return AXValue(QList<AXNode>());
            return std::nullopt;
        }
        if (name == QLatin1String("AXSubrole")) {
            if (r == ATSPI_ROLE_PASSWORD_TEXT)
                return AXValue(QStringLiteral("AXSecureTextField"));
            // A terminal pastes with keys of its own.
            if (r == ATSPI_ROLE_TERMINAL)
                return AXValue(QStringLiteral("AXTerminal"));
            return std::nullopt;
        }
        if (name == QLatin1String("AXPlaceholderValue")) {
            if (!AXNode::fields().contains(axRole(facts)))
                return std::nullopt;
            GHashTable* attributes = atspi_accessible_get_attributes(a_, &error);
            if (!ok(error) || !attributes)
                return std::nullopt;
            auto found = static_cast<const char*>(g_hash_table_lookup(attributes, "placeholder-text"));
            QString out = found ? QString::fromUtf8(found) : QString();
            g_hash_table_unref(attributes);
            return out.isEmpty() ? std::nullopt : std::optional<AXValue>(AXValue(out));
        }
        if (name == QLatin1String("AXHidden"))
            return application ? std::nullopt : std::optional<AXValue>(AXValue(!shown(facts)));
        // GTK 4 marks what can be used sensitive, not enabled.
        if (name == QLatin1String("AXEnabled"))
            return AXValue(hasState(facts, ATSPI_STATE_ENABLED) || hasState(facts, ATSPI_STATE_SENSITIVE));
        // What can be switched on and off (a toggle button, a checkable menu item) bears a mark
        // while it is on, as a checked menu item does; nothing marks what cannot be switched.
        if (name == QLatin1String("AXMenuItemMarkChar")) {
            if (!switches(facts))
                return std::nullopt;
            const bool on = hasState(facts, ATSPI_STATE_CHECKED) || hasState(facts, ATSPI_STATE_PRESSED);
            return AXValue(on ? QStringLiteral("\u2713") : QString());
        }
        if (auto state = stateOf(name))
            return AXValue(hasState(facts, *state));
        if (name == QLatin1String("AXParent")) {
            AtspiAccessible* parent = atspi_accessible_get_parent(a_, &error);
            return ok(error) ? node(parent) : std::nullopt;
        }
        if (name == QLatin1String("AXSelectedText") || name == QLatin1String("AXSelectedTextRange")
            || name == QLatin1String("AXNumberOfCharacters")) {
            // Of a password, its length only.
            if (secret && name != QLatin1String("AXNumberOfCharacters"))
                return std::nullopt;
            Ref<AtspiText> text(atspi_accessible_get_text_iface(a_));
            if (!text)
                return std::nullopt;
            const QString all = wholeText(text.get());
            if (name == QLatin1String("AXNumberOfCharacters"))
                return AXValue(double(all.size()));
            gint start = atspi_text_get_caret_offset(text.get(), &error);
            if (!ok(error))
                return std::nullopt;
            gint end = start;
            const gint selections = atspi_text_get_n_selections(text.get(), &error);
            if (ok(error) && selections > 0) {
                if (AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error)) {
                    start = range->start_offset;
                    end = range->end_offset;
                    g_free(range);
                }
                ok(error);
            }
            const qint64 from = toUnits(all, std::max(start, 0));
            const qint64 to = toUnits(all, std::max(end, 0));
            if (name == QLatin1String("AXSelectedText"))
                return AXValue(withoutObjects(all.mid(from, std::max<qint64>(0, to - from))));
            return AXValue(AXRange{from, std::max<qint64>(0, to - from)});
        }
        if (application) {
            if (name == QLatin1String("AXFocusedWindow") || name == QLatin1String("AXMainWindow")) {
                const auto* w = name == QLatin1String("AXFocusedWindow") ? focusedWindow(facts) : mainWindow(facts);
                return w ? std::optional<AXValue>(AXValue(windowNode(*w))) : std::nullopt;
            }
            if (name == QLatin1String("AXWindows")) {
                QList<AXNode> out;
                for (const auto* w : windows(facts, false))
                    out.append(windowNode(*w));
                return AXValue(out);
            }
            if (name == QLatin1String("AXFocusedUIElement"))
                return node(focusedElement(facts));
            if (name == QLatin1String("AXMenuBar")) {
                AtspiAccessible* bar = menuBar(facts);
                if (!bar)
                    return std::nullopt;
                return AXValue(AXNode(std::make_shared<AtspiElement>(bar, Context{timeout_, program_, {}}, ATSPI_ROLE_MENU_BAR)));
            }
            if (name == QLatin1String("AXTitle"))
                return std::nullopt;
        }
        return std::nullopt;
    }

    AtspiAccessible* a_;
    int timeout_;
    std::shared_ptr<Program> program_;
    // The object path of the top-level window the element lies in; empty when not known yet.
    std::string window_;
    // The move its frame needs, decided at its first frame, and its parent's frame (see `placed`);
    // its own last frame, for its children.
    QPoint shift_;
    std::optional<QRect> parentFrame_;
    bool shiftDecided_ = false;
    std::optional<QRect> frame_;
    // Read once and kept: an object's role never changes, nor its parent; its AX role and its
    // children are kept for the element's life (one reading, or one command on a listed element).
    std::optional<AtspiRole> role_;
    std::optional<AtspiRole> parent_;
    bool parentKnown_ = false;
    std::optional<QString> axRole_;
    std::optional<std::vector<AtspiAccessible*>> kids_;
    std::optional<gint> count_; // of a long list; -1 for none
    // What was read ahead of the next batched read (its states and frame), used by it alone.
    struct Ahead {
        std::optional<Ref<AtspiStateSet>> states;
        std::optional<std::optional<AtspiRect>> rect;
    };
    std::optional<Ahead> ahead_;

public:
    void readAhead(const QList<AXNode>& nodes) override;
    // Takes what was read ahead for it.
    void given(Ref<AtspiStateSet> states, std::optional<AtspiRect> rect) {
        ahead_ = Ahead{std::optional<Ref<AtspiStateSet>>(std::move(states)), rect};
    }
    // Whether its frame is asked relative to its window.
    bool windowRelative() const { return program_ && program_->windowRelative; }
    int timeout() const { return timeout_; }
    bool roleKnown() const { return role_.has_value(); }
    void knowRole(AtspiRole r) {
        if (r == ATSPI_ROLE_INVALID)
            return;
        role_ = r;
        g_object_set_qdata(G_OBJECT(a_), roleKey(), GINT_TO_POINTER(int(r) + 1));
    }
};

// An element for a process that has no accessible program: every read is absent.
class Silent final : public AXElement {
public:
    std::optional<AXValue> attribute(const QString&) override { return std::nullopt; }
    QList<std::optional<AXValue>> attributes(const QStringList&) override { return {}; }
    bool set(const QString&, const AXValue&) override { return false; }
    bool settable(const QString&) override { return false; }
    bool perform(const QString&) override { return false; }
    bool same(const AXElement& other) const override { return &other == this; }
};

// A child of a long list, read (one request) only when it is first used: the walk reads the few
// on the screen of thousands.
class LaterChild final : public AXElement {
public:
    LaterChild(AtspiAccessible* parent, gint index, Context context, AtspiRole parentRole)
        : parent_(parent), index_(index), context_(std::move(context)), parentRole_(parentRole) {}
    ~LaterChild() override { release(parent_); }

    std::optional<AXValue> attribute(const QString& name) override { return element().attribute(name); }
    QList<std::optional<AXValue>> attributes(const QStringList& names) override { return element().attributes(names); }
    bool set(const QString& name, const AXValue& value) override { return element().set(name, value); }
    bool settable(const QString& name) override { return element().settable(name); }
    bool perform(const QString& action) override { return element().perform(action); }
    bool same(const AXElement& other) const override {
        const AtspiElement* mine = elementOf(*this);
        return mine && mine->same(other);
    }
    std::optional<AXNode> elementAt(QPointF point) override { return element().elementAt(point); }
    std::shared_ptr<AXTextWatch> watchText() override { return element().watchText(); }

    // The child itself; absent reads when the program no longer has it.
    AXElement& element() const {
        if (!read_) {
            read_ = true;
            AtspiAccessible* found = nullptr;
            {
                Held held;
                useTimeout(context_.timeout);
                GError* error = nullptr;
                found = atspi_accessible_get_child_at_index(parent_, index_, &error);
                if (!ok(error) && found) {
                    g_object_unref(found);
                    found = nullptr;
                }
            }
            if (found)
                child_ = std::make_shared<AtspiElement>(found, context_, std::nullopt, parentRole_);
        }
        static Silent none;
        return child_ ? static_cast<AXElement&>(*child_) : none;
    }
    const AtspiElement* read() const {
        element();
        return child_.get();
    }
    bool wasRead() const { return read_; }
    // The child as read ahead (taken over); none when the program no longer has it.
    void found(AtspiAccessible* child) {
        read_ = true;
        if (child)
            child_ = std::make_shared<AtspiElement>(child, context_, std::nullopt, parentRole_);
    }
    AtspiAccessible* parent() const { return parent_; }
    gint index() const { return index_; }

private:
    AtspiAccessible* parent_;
    gint index_;
    Context context_;
    AtspiRole parentRole_;
    mutable bool read_ = false;
    mutable std::shared_ptr<AtspiElement> child_;
};

QList<AXNode> AtspiElement::children(Facts& facts) {
    const AtspiRole mine = role(facts);
    const auto count = longCount();
    if (!count)
        return someChildren(facts);
    QList<AXNode> out;
    out.reserve(*count);
    const Context context = childContext();
    for (gint i = 0; i < *count; ++i)
        out.append(AXNode(std::make_shared<LaterChild>(static_cast<AtspiAccessible*>(g_object_ref(a_)), i, context, mine)));
    return out;
}

const AtspiElement* elementOf(const AXElement& node) {
    if (auto later = dynamic_cast<const LaterChild*>(&node))
        return later->read();
    return dynamic_cast<const AtspiElement*>(&node);
}

// Requests sent together, their answers taken in turn: the program works through them without
// waiting for this side between two. With the lock held.
class Batch {
public:
    explicit Batch(int timeout) : timeout_(timeout) {}
    ~Batch() {
        for (DBusPendingCall* call : calls_)
            if (call) {
                dbus_pending_call_cancel(call);
                dbus_pending_call_unref(call);
            }
    }
    // The call's number; its answer is empty when it could not be sent.
    std::size_t send(AtspiAccessible* a, const char* interface, const char* member, int type = DBUS_TYPE_INVALID,
                     const void* argument = nullptr) {
        auto object = reinterpret_cast<AtspiObject*>(a);
        DBusPendingCall* call = nullptr;
        if (object && object->app && object->app->bus && object->app->bus_name && object->path) {
            DBusMessage* message = dbus_message_new_method_call(object->app->bus_name, object->path, interface, member);
            if (message) {
                if (argument)
                    dbus_message_append_args(message, type, argument, DBUS_TYPE_INVALID);
                if (!dbus_connection_send_with_reply(object->app->bus, message, &call, timeout_))
                    call = nullptr;
                dbus_message_unref(message);
            }
        }
        calls_.push_back(call);
        return calls_.size() - 1;
    }
    // The answer of a call with the signature expected, blocking until it came; none on an error.
    DBusMessage* answer(std::size_t i, const char* signature) {
        DBusPendingCall* call = std::exchange(calls_[i], nullptr);
        if (!call)
            return nullptr;
        dbus_pending_call_block(call);
        DBusMessage* reply = dbus_pending_call_steal_reply(call);
        dbus_pending_call_unref(call);
        if (reply && (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN
                      || g_strcmp0(dbus_message_get_signature(reply), signature) != 0)) {
            dbus_message_unref(reply);
            return nullptr;
        }
        return reply;
    }

private:
    int timeout_;
    std::vector<DBusPendingCall*> calls_;
};

void AtspiElement::readAhead(const QList<AXNode>& nodes) {
    Held held;
    const ChildrenCall& entry = childrenCall();
    Batch children(timeout_);
    // The children of a long list not read yet come first, together.
    std::vector<std::pair<LaterChild*, std::size_t>> later;
    for (const AXNode& node : nodes)
        if (auto child = dynamic_cast<LaterChild*>(node.ref.get()); child && !child->wasRead() && entry.usable()) {
            const dbus_int32_t index = child->index();
            later.emplace_back(child, children.send(child->parent(), "org.a11y.atspi.Accessible", "GetChildAtIndex",
                                                    DBUS_TYPE_INT32, &index));
        }
    for (auto& [child, call] : later) {
        AtspiAccessible* found = nullptr;
        if (DBusMessage* reply = children.answer(call, "(so)")) {
            DBusMessageIter iter;
            dbus_message_iter_init(reply, &iter);
            found = entry.consume(&iter);
            dbus_message_unref(reply);
        }
        child->found(found);
    }
    // Then each element's role where it is not known and its states; then the frame of those
    // that show. What does not show is left at once by the walk, so its frame is not asked (a
    // program that marks only its windows showing, GTK 4, shows by its frame: it is asked both).
    struct Asked {
        AtspiElement* element;
        std::optional<std::size_t> role, states, rect;
        bool component = false;
        bool early = false; // the frame was asked with the states
        std::optional<gint64> bits;
    };
    auto askRect = [](Batch& batch, Asked& one) {
        const dbus_uint32_t coords = one.element->windowRelative() ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
        one.rect = batch.send(one.element->a_, "org.a11y.atspi.Component", "GetExtents", DBUS_TYPE_UINT32, &coords);
    };
    // The frame answered; none (not read) on an error answer, which is read again the ordinary way.
    auto rectOf = [](Batch& batch, std::size_t call) -> std::optional<std::optional<AtspiRect>> {
        DBusMessage* reply = batch.answer(call, "(iiii)");
        if (!reply)
            return std::nullopt;
        DBusMessageIter iter, inner;
        dbus_message_iter_init(reply, &iter);
        dbus_message_iter_recurse(&iter, &inner);
        dbus_int32_t v[4] = {0, 0, 0, 0};
        for (auto& n : v) {
            dbus_message_iter_get_basic(&inner, &n);
            dbus_message_iter_next(&inner);
        }
        dbus_message_unref(reply);
        return std::optional<AtspiRect>(AtspiRect{v[0], v[1], v[2], v[3]});
    };
    std::vector<Asked> asked;
    Batch facts(timeout_);
    for (const AXNode& node : nodes) {
        auto element = const_cast<AtspiElement*>(elementOf(*node.ref));
        if (!element || element->ahead_)
            continue;
        Asked one{element};
        if (!element->roleKnown() && !g_object_get_qdata(G_OBJECT(element->a_), roleKey()))
            one.role = facts.send(element->a_, "org.a11y.atspi.Accessible", "GetRole");
        one.states = facts.send(element->a_, "org.a11y.atspi.Accessible", "GetState");
        one.component = bool(Ref<AtspiComponent>{atspi_accessible_get_component_iface(element->a_)});
        one.early = one.component && element->windowRelative();
        if (one.early)
            askRect(facts, one);
        asked.push_back(one);
    }
    for (Asked& one : asked) {
        if (one.role)
            if (DBusMessage* reply = facts.answer(*one.role, "u")) {
                dbus_uint32_t r = 0;
                if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &r, DBUS_TYPE_INVALID))
                    one.element->knowRole(AtspiRole(r));
                dbus_message_unref(reply);
            }
        DBusMessage* states = facts.answer(*one.states, "au");
        if (!states)
            continue;
        DBusMessageIter iter, inner;
        dbus_message_iter_init(states, &iter);
        dbus_message_iter_recurse(&iter, &inner);
        dbus_uint32_t words[2] = {0, 0};
        for (int i = 0; i < 2 && dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_UINT32; ++i) {
            dbus_message_iter_get_basic(&inner, &words[i]);
            dbus_message_iter_next(&inner);
        }
        dbus_message_unref(states);
        one.bits = gint64(words[0]) | (gint64(words[1]) << 32);
    }
    // A visible menu entry may show though it is not marked showing (GTK 2's open menus).
    Batch frames(timeout_);
    for (Asked& one : asked)
        if (one.bits && one.component && !one.early
            && (((*one.bits >> ATSPI_STATE_SHOWING) & 1)
                || (((*one.bits >> ATSPI_STATE_VISIBLE) & 1) && isMenuEntry(roleOf(one.element->a_)))))
            askRect(frames, one);
    for (Asked& one : asked) {
        if (!one.bits)
            continue;
        // Without a frame to ask (no component, or not showing), it has none.
        const std::optional<std::optional<AtspiRect>> rect =
            one.rect ? rectOf(one.early ? facts : frames, *one.rect) : std::optional<std::optional<AtspiRect>>(std::optional<AtspiRect>());
        if (!rect)
            continue;
        // A set tied to no element: libatspi would ask a tied one again at every look.
        one.element->given(Ref<AtspiStateSet>(_atspi_state_set_new_internal(nullptr, *one.bits)), *rect);
    }
}


} // namespace

AXNode wrap(AtspiAccessible* application, int timeout, qint32 pid, bool windowRelative, WindowPlace place,
            PopupPlace popup) {
    auto program = std::make_shared<Program>();
    program->pid = pid;
    program->windowRelative = windowRelative;
    program->place = std::move(place);
    program->popup = std::move(popup);
    return AXNode(std::make_shared<AtspiElement>(application, Context{timeout, std::move(program), {}}));
}

bool placesInWindow(AtspiAccessible* application) {
    // By the program's bus name: a name is never given to another program.
    static std::map<std::string, bool> known;
    auto object = reinterpret_cast<AtspiObject*>(application);
    const std::string bus = object && object->app && object->app->bus_name ? object->app->bus_name : "";
    if (auto found = known.find(bus); !bus.empty() && found != known.end())
        return found->second;
    GError* error = nullptr;
    const QString name = take(atspi_accessible_get_toolkit_name(application, &error));
    if (!ok(error))
        return false;
    const QString version = take(atspi_accessible_get_toolkit_version(application, &error));
    if (!ok(error))
        return false;
    const bool answer = name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 && version.startsWith(u'4');
    if (!bus.empty())
        known[bus] = answer;
    return answer;
}

AXNode silent() {
    return AXNode(std::make_shared<Silent>());
}

} // namespace tuvela::atspi
