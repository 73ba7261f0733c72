#include "MacKit/Screenreader.h"

#include "Kernel/Text.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>

namespace tuvela {

namespace {

// The attributes of the walk; the positions matter.
const QStringList& walkAttributes() {
    static const QStringList names{"AXRole",   "AXTitle",           "AXDescription", "AXValue",
                                   "AXPosition", "AXSize",          "AXChildren",    "AXPlaceholderValue",
                                   "AXHelp",   "AXVisibleChildren", "AXSubrole",     "AXHidden"};
    return names;
}

enum Entry { Role, Title, Description, Value, Position, Size, Children, Placeholder, Help, VisibleChildren, Subrole, Hidden };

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

Screenreader::Reading Screenreader::elements(qint32 pid, int limit, Duration budget) const {
    const AXNode app = system_->application(pid);

    Reading reading;
    reading.window = app.node("AXFocusedWindow");
    if (!reading.window)
        reading.window = app.node("AXMainWindow");
    if (!reading.window) {
        const QList<AXNode> windows = app.nodes("AXWindows");
        if (!windows.isEmpty())
            reading.window = windows.first();
    }

    Walk state;
    state.limit = limit;
    state.deadline = clock_->now() + budget;
    state.focused = app.node("AXFocusedUIElement");

    // Open context menus.
    for (const AXNode& child : app.nodes("AXChildren"))
        if (child.string("AXRole") == QStringLiteral("AXMenu"))
            walk(state, child, unbounded);

    // Open menus of the menu bar, through their selected titles.
    if (auto bar = app.node("AXMenuBar"))
        for (const AXNode& title : bar->nodes("AXChildren"))
            if (title.boolean("AXSelected"))
                for (const AXNode& item : title.nodes("AXChildren"))
                    walk(state, item, unbounded);

    if (reading.window)
        walk(state, *reading.window, reading.window->frame().value_or(unbounded));

    // The focused field when the walk did not reach it (an editable area of a web page).
    if (state.focused && state.focused->isEditable()
        && std::none_of(state.list.begin(), state.list.end(), [](const Element& e) { return e.focused; })) {
        if (auto frame = state.focused->frame()) {
            Element field;
            field.node = *state.focused;
            field.kind = "field";
            field.label = state.focused->string("AXDescription").value_or(QString());
            field.value = state.focused->string("AXValue").value_or(QString());
            field.frame = *frame;
            field.focused = true;
            field.editable = true;
            field.secure = state.focused->string("AXSubrole") == QStringLiteral("AXSecureTextField");
            state.list.append(field);
        }
    }

    reading.list = std::move(state.list);
    reading.nodes = state.visited;
    return reading;
}

QFuture<Screenreader::Reading> Screenreader::read(qint32 pid, int limit, Duration budget) const {
    return QtConcurrent::run(&pool_, [this, pid, limit, budget] { return elements(pid, limit, budget); });
}

void Screenreader::walk(Walk& state, const AXNode& start, const QRectF& startClip) const {
    // Each node with what may show of it (the window and the scroll areas around it) and where a
    // node without a frame of its own is taken to be (its parent's visible part).
    struct Queued {
        AXNode node;
        QRectF clip;
        QRectF around;
    };
    std::deque<Queued> queue;
    queue.push_back({start, startClip, startClip});
    state.starts.append(start);
    const QHash<QString, QString>& table = kinds();

    while (!queue.empty()) {
        if (state.list.size() >= state.limit || state.visited > limits_.nodes - 1
            || clock_->now() >= state.deadline)
            return;
        auto [node, clip, around] = std::move(queue.front());
        queue.pop_front();
        ++state.visited;

        const auto values = node.many(walkAttributes());
        const QString role = text(values[Role]) ? *text(values[Role]) : QString();

        // What the program does not show (a background tab, a closed menu's items), with
        // everything below it.
        if (values[Hidden] && values[Hidden]->as<bool>() && *values[Hidden]->as<bool>())
            continue;

        std::optional<QRectF> frame;
        if (values[Position] && values[Size] && values[Position]->as<QPointF>() && values[Size]->as<QSizeF>())
            frame = QRectF(*values[Position]->as<QPointF>(), *values[Size]->as<QSizeF>());
        const std::optional<QRectF> visible = frame ? intersect(*frame, clip) : std::optional<QRectF>(around);

        if (frame && frame->width() > 0 && frame->height() > 0
            && (!visible || visible->width() < 3 || visible->height() < 3))
            continue;

        const QList<AXNode>* children = nodeList(values[VisibleChildren]);
        if (!children)
            children = nodeList(values[Children]);

        const bool focused = state.focused && *state.focused == node;

        QString value;
        const QString* subrole = text(values[Subrole]);
        const bool secure = subrole && *subrole == QStringLiteral("AXSecureTextField");
        if (secure) {
            // A password field never reports its content.
        } else if (auto t = text(values[Value])) {
            value = *t;
        } else if (values[Value] && values[Value]->as<double>()) {
            value = QString::number(*values[Value]->as<double>(), 'g', 15);
        }

        const bool textField = AXNode::fields().contains(role);
        QString label = firstText({&values[Title], &values[Description], &values[Placeholder], &values[Help]});

        if (auto kind = table.constFind(role); kind != table.constEnd() && visible) {
            bool listed = true;
            if (role == QStringLiteral("AXStaticText") || role == QStringLiteral("AXHeading")) {
                if (!value.isEmpty())
                    label = value;
                listed = label.size() > 1;
            } else if (role == QStringLiteral("AXRow") || role == QStringLiteral("AXCell")) {
                if (label.isEmpty())
                    label = texts(node, state.deadline);
                listed = !label.isEmpty();
            } else if (role == QStringLiteral("AXImage")) {
                listed = !label.isEmpty();
            }
            if (listed) {
                static const QSet<QString> told{"checkbox", "switch", "slider", "popup"};
                Element element;
                element.node = node;
                element.kind = *kind;
                element.label = label;
                element.value = (textField || told.contains(*kind)) ? value : QString();
                element.frame = *visible;
                element.focused = focused;
                element.editable = textField;
                element.secure = secure;
                state.list.append(element);

                static const QSet<QString> leaves{"AXRow", "AXCell", "AXButton", "AXLink", "AXStaticText"};
                if (leaves.contains(role))
                    continue;
            }
        }

        // An editable focused element of a role the table does not know.
        if (focused && !textField && !table.contains(role) && visible && node.isEditable()) {
            Element element;
            element.node = node;
            element.kind = "field";
            element.label = label;
            element.value = value;
            element.frame = *visible;
            element.focused = true;
            element.editable = true;
            element.secure = secure;
            state.list.append(element);
        }

        if (children) {
            const QRectF inner = visible ? *visible : around;
            const QRectF innerClip = frame && visible && clipsContent(role) ? *visible : clip;
            const qsizetype count = std::min<qsizetype>(children->size(), limits_.children);
            for (qsizetype i = 0; i < count; ++i)
                if (!state.starts.contains((*children)[i]))
                    queue.push_back({(*children)[i], innerClip, inner});
        }
    }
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
        const QString t = firstText({&values[1], &values[2], &values[3]});
        if (!t.isEmpty())
            found.append(firstCharacters(t, limits_.textLength));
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
