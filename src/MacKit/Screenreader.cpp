#include "MacKit/Screenreader.h"

#include "Kernel/Text.h"
#include "Kernel/Underway.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <deque>

namespace tuvela {

namespace {

// What the walk reads of every node, in one request; the positions matter. The rest is read only
// where it is needed: the names of what may be listed (the title first, the others when it is
// empty), the value where it is told, the children where they are walked (a listed leaf, a hidden
// or cut-off node and a closed menu never have theirs read).
const QStringList& walkAttributes() {
    static const QStringList names{"AXRole",    "AXPosition", "AXSize",   "AXVisibleChildren", "AXSubrole", "AXHidden",
                                   "AXEnabled", "AXMenuItemMarkChar", "AXExpanded", "AXFocused", "AXSelected"};
    return names;
}

enum Entry { Role, Position, Size, VisibleChildren, Subrole, Hidden, Enabled, Mark, Expanded, Focused, Selected };

bool isTrue(const std::optional<AXValue>& value) {
    return value && value->as<bool>() && *value->as<bool>();
}

// What the application is asked for before the walks, in one request. Its focus and its menu bar
// are not: a search of a large program's tree for them costs more than the whole walk (a browser's
// thousands of nodes), and the walk meets both where they show.
const QStringList& applicationAttributes() {
    static const QStringList names{"AXFocusedWindow", "AXMainWindow", "AXWindows", "AXChildren"};
    return names;
}

// The roles whose value the walk may use: as the label of a text, as what a field or setting holds.
bool valueMayBeTold(const QString& role) {
    static const QSet<QString> roles{"AXStaticText", "AXHeading",    "AXTextField", "AXTextArea", "AXComboBox",
                                     "AXSearchField", "AXCheckBox", "AXSwitch",    "AXSlider",   "AXPopUpButton",
                                     "AXMenuButton"};
    return roles.contains(role);
}

// What cuts its content off at its edges. Elsewhere a child may lie outside its parent and still
// show (a program's open menu below its small title, a notebook's page below its tab).
bool clipsContent(const QString& role) {
    return role == QStringLiteral("AXWindow") || role == QStringLiteral("AXScrollArea");
}

const QStringList& textAttributes() {
    static const QStringList names{"AXRole", "AXValue", "AXTitle", "AXDescription", "AXChildren"};
    return names;
}

// In effect no clip.
const QRectF unbounded(-20000, -20000, 40000, 40000);

// The common part of two rectangles; none when they do not meet. Rectangles that only touch
// meet in a rectangle without area.
std::optional<QRectF> intersect(const QRectF& a, const QRectF& b) {
    const qreal left = std::max(a.left(), b.left());
    const qreal top = std::max(a.top(), b.top());
    const qreal right = std::min(a.right(), b.right());
    const qreal bottom = std::min(a.bottom(), b.bottom());
    if (right < left || bottom < top)
        return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

const QString* text(const std::optional<AXValue>& value) {
    return value ? value->as<QString>() : nullptr;
}

QString firstText(std::initializer_list<const std::optional<AXValue>*> values) {
    for (auto value : values)
        if (auto t = text(*value); t && !t->isEmpty())
            return *t;
    return {};
}

const QList<AXNode>* nodeList(const std::optional<AXValue>& value) {
    return value ? value->as<QList<AXNode>>() : nullptr;
}

} // namespace

struct Screenreader::Walk {
    int limit = 0;
    Instant deadline;
    std::optional<AXNode> focused;
    QList<Element> list;
    int visited = 0;
    // Where the walks began: a later walk that reaches one of them (the window's walk, an open
    // menu through its title) does not list it again.
    QList<AXNode> starts;
    // What the open menus cover, walked before the window: what lies under them cannot be reached.
    QList<QRectF> covers;
    // The open menus the window's walk came upon (a popover kept under the widget that opened it):
    // the ranges of the list they took.
    QList<std::pair<qsizetype, qsizetype>> inner;
    // What one open menu covers: the place of what was listed of it from `from` on.
    void cover(qsizetype from) {
        QRectF covered;
        for (qsizetype i = from; i < list.size(); ++i)
            covered = covered.isNull() ? list[i].frame : covered.united(list[i].frame);
        if (!covered.isNull())
            covers.append(covered);
    }
    // The menus the window's walk came upon go first, as the program's other open menus do, and
    // what they cover that was listed before them is left out.
    void raiseInnerMenus(qsizetype windowFrom) {
        if (inner.isEmpty())
            return;
        QList<Element> menus, rest;
        for (qsizetype i = windowFrom; i < list.size(); ++i) {
            const bool inMenu = std::any_of(inner.begin(), inner.end(), [i](const auto& r) { return i >= r.first && i < r.second; });
            if (inMenu)
                menus.append(list[i]);
            else if (std::none_of(covers.begin(), covers.end(), [&](const QRectF& c) { return c.contains(list[i].frame.center()); }))
                rest.append(list[i]);
        }
        list = list.mid(0, windowFrom) + menus + rest;
    }
    // Whether the walks ended before the queue did (limit, node cap or deadline).
    bool cut = false;
    // Large parts of the window, walked, and whether anything was listed inside them.
    struct Area {
        QRectF frame;
        bool page = false; // a web page
    };
    QList<Area> areas;
    QRectF windowFrame;
    // Whether something of a web page was listed.
    bool pageListed = false;
    // The nodes the walks saw marked focused, where they may show.
    QList<AXNode> focusedSeen;
};

Screenreader::Screenreader(std::shared_ptr<AXSystem> system, std::shared_ptr<Clock> clock, Limits limits)
    : system_(std::move(system)), clock_(std::move(clock)), limits_(limits) {
    // One reading at a time: a program answers one request after another anyway.
    pool_.setMaxThreadCount(1);
}

Screenreader::~Screenreader() {
    pool_.waitForDone();
}

const QHash<QString, QString>& Screenreader::kinds() {
    static const QHash<QString, QString> table{
        {"AXButton", "button"},         {"AXTextField", "field"},      {"AXTextArea", "field"},
        {"AXComboBox", "field"},        {"AXSearchField", "field"},    {"AXCheckBox", "checkbox"},
        {"AXRadioButton", "radio"},     {"AXPopUpButton", "popup"},    {"AXMenuButton", "popup"},
        {"AXLink", "link"},             {"AXMenuItem", "menuitem"},    {"AXMenuBarItem", "menu"},
        {"AXTab", "tab"},               {"AXSlider", "slider"},        {"AXRow", "row"},
        {"AXCell", "cell"},             {"AXStaticText", "text"},      {"AXHeading", "text"},
        {"AXDisclosureTriangle", "toggle"}, {"AXSwitch", "switch"},    {"AXImage", "image"},
        {"AXIncrementor", "stepper"},   {"AXDockItem", "button"},
    };
    return table;
}

const QSet<QString>& Screenreader::browsers() {
    static const QSet<QString> ids{"com.google.Chrome", "com.microsoft.edgemac", "com.brave.Browser",
                                   "company.thebrowser.Browser"};
    return ids;
}

AXNode Screenreader::application(qint32 pid) const {
    return system_->application(pid);
}

std::optional<qint32> Screenreader::owner(QPointF point) const {
    return system_->owner(point);
}

Screenreader::Reading Screenreader::elements(qint32 pid, int limit, Duration budget,
                                             const std::function<void(const Reading&)>& windowFound) const {
    const AXNode app = system_->application(pid);
    // The front window, the focus, the open menus and the menu bar come from one look at the
    // program's windows.
    const auto top = app.many(applicationAttributes());
    auto nodeOf = [](const std::optional<AXValue>& v) -> std::optional<AXNode> {
        if (auto n = v ? v->as<AXNode>() : nullptr; n && n->valid())
            return *n;
        return std::nullopt;
    };

    Reading reading;
    reading.window = nodeOf(top[0]);
    if (!reading.window)
        reading.window = nodeOf(top[1]);
    if (!reading.window)
        if (auto windows = nodeList(top[2]); windows && !windows->isEmpty())
            reading.window = windows->first();
    // The budget starts once the window is found; reading it is part of the walk.
    const Instant deadline = clock_->now() + budget;
    // The window's walk starts with what was read of it here.
    std::optional<QList<std::optional<AXValue>>> windowValues;
    if (reading.window) {
        windowValues = reading.window->many(walkAttributes() + QStringList{"AXTitle"});
        const std::optional<AXValue> title = windowValues->takeLast();
        if (auto t = text(title))
            reading.title = *t;
        const auto& v = *windowValues;
        if (v[Position] && v[Size] && v[Position]->as<QPointF>() && v[Size]->as<QSizeF>())
            reading.frame = QRectF(*v[Position]->as<QPointF>(), *v[Size]->as<QSizeF>());
    }
    if (windowFound)
        windowFound(reading);

    Walk state;
    state.limit = limit;
    state.deadline = deadline;

    // Open context menus.
    if (auto children = nodeList(top[3]))
        for (const AXNode& child : *children)
            if (child.string("AXRole") == QStringLiteral("AXMenu")) {
                const qsizetype from = state.list.size();
                walk(state, child, unbounded);
                state.cover(from);
            }

    const qsizetype windowFrom = state.list.size();
    if (reading.window) {
        state.windowFrame = reading.frame.value_or(QRectF());
        state.cut = false;
        walk(state, *reading.window, reading.frame.value_or(unbounded), std::move(windowValues));
        state.raiseInnerMenus(windowFrom);
        // A large part of the window with nothing listed in it (the outermost such), when the
        // walk went through the whole window.
        if (!state.cut)
            for (const Walk::Area& area : state.areas) {
                const bool described = std::any_of(state.list.begin() + windowFrom, state.list.end(),
                                                   [&](const Element& e) { return area.frame.contains(e.frame.center()); });
                if (!described) {
                    reading.undescribed = area.frame;
                    break;
                }
            }
    }
    reading.pageListed = state.pageListed;

    if (state.focusedSeen.isEmpty()) {
        // Nothing focused where the walks went: the program is asked (its focus may lie in a part
        // the walk did not read, an editable area of a web page).
        state.focused = nodeOf(app.many({"AXFocusedUIElement"})[0]);
        if (state.focused)
            for (Element& e : state.list)
                e.focused = e.node == *state.focused;
    } else {
        // A program may mark more than one node focused (Qt marks its current tab and the widgets
        // around the focus too): the one that can take text (a field, an editable paragraph) wins,
        // else the innermost, seen last.
        AXNode chosen = state.focusedSeen.last();
        if (state.focusedSeen.size() > 1)
            for (const AXNode& seen : state.focusedSeen)
                if (seen.isEditable() || seen.settable("AXSelectedText")) {
                    chosen = seen;
                    break;
                }
        for (Element& e : state.list)
            e.focused = e.node == chosen;
        state.focused = chosen;
    }

    // The focused field when the walk did not reach it (an editable area of a web page).
    if (state.focused && std::none_of(state.list.begin(), state.list.end(), [](const Element& e) { return e.focused; })
        && state.focused->isEditable()) {
        const auto facts = state.focused->many({"AXPosition", "AXSize", "AXTitle", "AXDescription", "AXSubrole"});
        if (facts[0] && facts[1] && facts[0]->as<QPointF>() && facts[1]->as<QSizeF>()) {
            Element field;
            field.node = *state.focused;
            field.kind = "field";
            field.label = firstText({&facts[2], &facts[3]});
            field.secure = AXNode::isSecure(facts[4]);
            // A password field's value is never read.
            if (!field.secure)
                field.value = state.focused->string("AXValue").value_or(QString());
            field.frame = QRectF(*facts[0]->as<QPointF>(), *facts[1]->as<QSizeF>());
            field.focused = true;
            field.editable = true;
            state.list.append(field);
        }
    }

    reading.list = std::move(state.list);
    reading.nodes = state.visited;
    return reading;
}

QFuture<Screenreader::Reading> Screenreader::read(qint32 pid, int limit, Duration budget) const {
    return QtConcurrent::run(&pool_, [this, pid, limit, budget, underway = Underway::begin()] {
        return elements(pid, limit, budget);
    });
}

void Screenreader::walk(Walk& state, const AXNode& start, const QRectF& startClip,
                        std::optional<QList<std::optional<AXValue>>> startValues) const {
    // Each node with what may show of it (the window and the scroll areas around it), where a
    // node without a frame of its own is taken to be (its parent's visible part), and whether it
    // lies in a web page.
    struct Queued {
        AXNode node;
        QRectF clip;
        QRectF around;
        bool page = false;
        QString text; // the listed text it lies in (a paragraph's words, for the text leaf inside)
        bool inItem = false; // inside a listed menu item: its texts are the item's own (its shortcut)
        bool menusOnly = false; // a child of a listed button, walked only if it is its open menu
    };
    std::deque<Queued> queue;
    queue.push_back({start, startClip, startClip});
    state.starts.append(start);
    const QHash<QString, QString>& table = kinds();
    const double large = state.windowFrame.width() * state.windowFrame.height() * limits_.area;
    bool atStart = true;

    while (!queue.empty()) {
        if (state.list.size() >= state.limit || state.visited > limits_.nodes - 1
            || clock_->now() >= state.deadline) {
            state.cut = true;
            return;
        }
        auto [node, clip, around, page, within, inItem, menusOnly] = std::move(queue.front());
        queue.pop_front();
        ++state.visited;
        const bool isStart = std::exchange(atStart, false);

        const auto values = startValues ? *std::exchange(startValues, std::nullopt) : node.many(walkAttributes());
        const QString role = text(values[Role]) ? *text(values[Role]) : QString();

        // What the program does not show (a background tab, a closed menu's items), with
        // everything below it.
        if (values[Hidden] && values[Hidden]->as<bool>() && *values[Hidden]->as<bool>())
            continue;

        // An open menu inside the window (GTK 4 keeps a popover under the widget that opened it)
        // lies on a surface of its own: it is walked as the program's other open menus are, and
        // what it covers cannot be reached. A web page's menus are part of the page.
        if (!isStart && role == QStringLiteral("AXMenu") && !page) {
            const qsizetype from = state.list.size();
            walk(state, node, unbounded, values);
            state.inner.append({from, state.list.size()});
            state.cover(from);
            continue;
        }
        if (menusOnly)
            continue;

        std::optional<QRectF> frame;
        if (values[Position] && values[Size] && values[Position]->as<QPointF>() && values[Size]->as<QSizeF>())
            frame = QRectF(*values[Position]->as<QPointF>(), *values[Size]->as<QSizeF>());
        const std::optional<QRectF> visible = frame ? intersect(*frame, clip) : std::optional<QRectF>(around);

        if (frame && frame->width() > 0 && frame->height() > 0
            && (!visible || visible->width() < 3 || visible->height() < 3))
            continue;

        // What an open menu covers cannot be reached: wholly covered, it goes with everything
        // below it; with its middle covered, it is not listed.
        bool covered = false, hidden = false;
        if (frame && visible)
            for (const QRectF& cover : state.covers) {
                hidden = hidden || cover.contains(*visible);
                covered = covered || cover.contains(visible->center());
            }
        if (hidden)
            continue;

        page = page || role == QStringLiteral("AXWebArea");
        if (!isStart && frame && visible && large > 0 && visible->width() * visible->height() >= large && !covered)
            state.areas.append({*visible, page});

        const bool focused = isTrue(values[Focused]);
        if (focused)
            state.focusedSeen.append(node);
        const bool textField = AXNode::fields().contains(role);
        const bool secure = AXNode::isSecure(values[Subrole]);
        // An editable focused element of a role the table does not know is told with its value.
        const bool unknownFocus = focused && !textField && !table.contains(role) && visible;

        // Only what may be listed is named.
        const bool named = (visible && table.contains(role) && !covered) || unknownFocus;
        const bool wantValue = named && !secure && (valueMayBeTold(role) || unknownFocus);
        QString label, value;
        if (named) {
            // A text is named by its value: its title is asked only when it has none.
            const bool textRole = role == QStringLiteral("AXStaticText") || role == QStringLiteral("AXHeading");
            if (textRole && wantValue) {
                const auto told = node.many({"AXValue"});
                value = firstText({&told[0]});
                if (value.isEmpty()) {
                    const auto title = node.many({"AXTitle"});
                    label = firstText({&title[0]});
                }
            } else {
                const auto first = node.many(wantValue ? QStringList{"AXTitle", "AXValue"} : QStringList{"AXTitle"});
                label = firstText({&first[0]});
                // A password field never reports its content.
                if (wantValue && first[1]) {
                    if (auto t = first[1]->as<QString>())
                        value = *t;
                    else if (auto n = first[1]->as<double>())
                        value = QString::number(*n, 'g', 15);
                }
            }
            const bool byValue = textRole && !value.isEmpty();
            if (label.isEmpty() && !byValue) {
                const auto others = node.many({"AXDescription", "AXPlaceholderValue", "AXHelp"});
                label = firstText({&others[0], &others[1], &others[2]});
            }
        }

        // Structured bindings are captured through init-captures: clang 14 cannot capture them.
        bool listedHere = false;
        auto told = [&, &walked = node, onPage = page](Element& element) {
            listedHere = true;
            element.node = walked;
            element.frame = *visible;
            element.focused = focused;
            element.secure = secure;
            element.enabled = !(values[Enabled] && values[Enabled]->as<bool>() && !*values[Enabled]->as<bool>());
            if (auto mark = text(values[Mark]))
                element.toggle = mark->isEmpty() ? Toggle::off : Toggle::on;
            state.list.append(element);
            state.pageListed = state.pageListed || onPage;
        };

        // What has no area (a notebook's hidden tab bar) cannot be pointed at.
        const bool flat = frame && frame->isEmpty();
        if (auto kind = table.constFind(role); kind != table.constEnd() && visible && !covered && !flat) {
            bool listed = true;
            if (role == QStringLiteral("AXStaticText") || role == QStringLiteral("AXHeading")) {
                if (!value.isEmpty())
                    label = value;
                listed = characterCount(label) > 1 && label != within && !inItem;
            } else if (role == QStringLiteral("AXRow") || role == QStringLiteral("AXCell")) {
                if (label.isEmpty())
                    label = texts(node, state.deadline);
                listed = !label.isEmpty();
            } else if (role == QStringLiteral("AXImage")) {
                listed = !label.isEmpty();
            }
            if (listed) {
                static const QSet<QString> toldValue{"checkbox", "switch", "slider", "popup"};
                Element element;
                element.kind = *kind;
                element.label = label;
                element.value = (textField || toldValue.contains(*kind)) ? value : QString();
                element.editable = textField;
                told(element);

                // A text with children (a web page's paragraph with its links) is walked on.
                // The open menu of a menu bar's title, as another open menu inside the window.
                if (role == QStringLiteral("AXMenuBarItem") && !isStart && isTrue(values[Selected])) {
                    const qsizetype from = state.list.size();
                    for (const AXNode& item : node.nodes("AXChildren"))
                        walk(state, item, unbounded);
                    state.inner.append({from, state.list.size()});
                    state.cover(from);
                    continue;
                }
                static const QSet<QString> leaves{"AXRow", "AXCell", "AXButton", "AXLink"};
                if (leaves.contains(role)) {
                    // A button whose menu is open may hold it.
                    if (isTrue(values[Expanded])) {
                        const QList<AXNode> held = node.nodes("AXChildren");
                        node.ref->readAhead(held);
                        for (const AXNode& child : held)
                            queue.push_back({child, clip, around, page, QString(), false, true});
                    }
                    continue;
                }
            }
        }

        // An editable focused element of a role the table does not know.
        if (unknownFocus && node.isEditable()) {
            Element element;
            element.kind = "field";
            element.label = label;
            element.value = value;
            element.editable = true;
            told(element);
        }

        const QList<AXNode>* shown = nodeList(values[VisibleChildren]);
        QList<AXNode> all = shown ? QList<AXNode>() : node.nodes("AXChildren");
        const QList<AXNode>* children = shown ? shown : &all;
        if (!children->isEmpty()) {
            const QRectF inner = visible ? *visible : around;
            const QRectF innerClip = frame && visible && clipsContent(role) ? *visible : clip;
            // Of many children in their order, only those on the screen are read.
            QList<AXNode> placed;
            if (children->size() > limits_.ordered) {
                // A long list shows inside its own frame (a scrolled box of a page).
                const QRectF listClip = visible && !visible->isEmpty() ? intersect(innerClip, *visible).value_or(innerClip) : innerClip;
                placed = onScreen(*children, listClip);
                children = &placed;
            }
            const qsizetype count = std::min<qsizetype>(children->size(), limits_.children);
            const bool text = role == QStringLiteral("AXStaticText") || role == QStringLiteral("AXHeading");
            const bool item = inItem || (role == QStringLiteral("AXMenuItem") && listedHere);
            const QList<AXNode> walked = children->mid(0, count);
            node.ref->readAhead(walked);
            for (const AXNode& child : walked)
                if (!state.starts.contains(child))
                    queue.push_back({child, innerClip, inner, page, text ? label : QString(), item});
        }
    }
}

QList<AXNode> Screenreader::onScreen(const QList<AXNode>& children, const QRectF& clip) const {
    // Each child's place is asked once. A frame without area (a toolbar's hidden button, left at
    // the bar's corner) is no place.
    std::map<qsizetype, std::optional<QRectF>> placed;
    auto frameOf = [&](qsizetype i) -> std::optional<QRectF> {
        if (auto known = placed.find(i); known != placed.end())
            return known->second;
        const auto v = children[i].many({"AXPosition", "AXSize"});
        std::optional<QRectF> frame;
        if (v[0] && v[1] && v[0]->as<QPointF>() && v[1]->as<QSizeF>() && !v[1]->as<QSizeF>()->isEmpty())
            frame = QRectF(*v[0]->as<QPointF>(), *v[1]->as<QSizeF>());
        placed[i] = frame;
        return frame;
    };
    // The first child in [low, high) for which `holds` is true (false before it, true from it on).
    // Children of one height are found in a few probes: each probe goes where the places known
    // around the range put `target` on the line `edge` measures; a probe that does not halve the
    // range twice in a row is followed by a halving.
    auto first = [&](qsizetype low, qsizetype high, const std::function<bool(const std::optional<QRectF>&)>& holds,
                     const std::function<qreal(const QRectF&)>& edge, qreal target) {
        if (low >= high)
            return low;
        std::optional<std::pair<qsizetype, qreal>> before, from; // the last known not to hold, the first known to
        auto probe = [&](qsizetype i) {
            const auto f = frameOf(i);
            const bool yes = holds(f);
            if (f)
                (yes ? from : before) = std::make_pair(i, edge(*f));
            return yes;
        };
        // The two ends first, for places to guess by; a child without a place tells nothing.
        if (const auto f = frameOf(low)) {
            if (probe(low))
                return low;
            low += 1;
        }
        if (const auto f = frameOf(high - 1); f && low < high) {
            if (!probe(high - 1))
                return high;
            high -= 1;
        }
        int misses = 0;
        while (low < high) {
            qsizetype middle = low + (high - low) / 2;
            if (misses < 2 && before && from && from->second > before->second) {
                const qreal step = (from->second - before->second) / qreal(from->first - before->first);
                const qreal ahead = std::floor((target - before->second) / step) + 1;
                middle = std::clamp<qsizetype>(before->first + qsizetype(std::clamp<qreal>(ahead, 0, qreal(high))), low, high - 1);
            } else {
                misses = 0;
            }
            const qsizetype range = high - low;
            if (probe(middle))
                high = middle;
            else
                low = middle + 1;
            misses = (high - low) * 2 > range ? misses + 1 : 0;
        }
        return low;
    };
    // The first child not wholly above the clip, then the first wholly below it. A child without
    // a place counts as neither, so nothing that may show is left out.
    const qsizetype from = first(
        0, children.size(), [&](const std::optional<QRectF>& f) { return !f || f->bottom() > clip.top(); },
        [](const QRectF& f) { return f.bottom(); }, clip.top());
    const qsizetype to = first(
        from, children.size(), [&](const std::optional<QRectF>& f) { return f && f->top() >= clip.bottom(); },
        [](const QRectF& f) { return f.top(); }, clip.bottom());
    return children.mid(from, to - from);
}

QString Screenreader::texts(const AXNode& node, Instant deadline) const {
    std::deque<AXNode> queue;
    for (const AXNode& child : node.nodes("AXChildren"))
        queue.push_back(child);
    QStringList found;
    int read = 0;
    while (found.size() < limits_.texts && clock_->now() < deadline && !queue.empty()) {
        AXNode next = std::move(queue.front());
        queue.pop_front();
        ++read;
        const auto values = next.many(textAttributes());
        const QString t = firstCharacters(firstText({&values[1], &values[2], &values[3]}), limits_.textLength);
        // A cell names itself by its text as its text does: each text once.
        if (!t.isEmpty() && !found.contains(t))
            found.append(t);
        if (auto more = nodeList(values[4]))
            for (const AXNode& child : *more)
                queue.push_back(child);
        if (read >= limits_.textNodes)
            break;
    }
    return found.join(QStringLiteral(" \u00B7 "));
}

bool Screenreader::hidesPage(qint32 pid) {
    std::lock_guard guard(lock_);
    // The program is looked up first: its start time, with the id, is what the answer is kept by.
    const auto program = system_->program(pid);
    if (!program)
        return false;
    const auto key = std::make_pair(pid, program->started);
    if (auto known = pages_.find(key); known != pages_.end())
        return known->second;
    bool answer = false;
    if (!program->folder.isEmpty())
        for (const QString& mark : system_->electronMarks())
            if (system_->exists(program->folder + mark)) {
                answer = true;
                break;
            }
    if (!answer)
        answer = browsers().contains(program->identifier);
    pages_[key] = answer;
    return answer;
}

} // namespace tuvela
