#include "MacKit/linux/AtspiElement.h"
#include "MacKit/linux/AtspiSession.h"

#include "MacKit/linux/AtspiSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// After Qt: Xlib's macros would break its headers.
#include "MacKit/linux/X11.h"

namespace tuvela {

using namespace atspi;

namespace {

// The application of a process on the accessibility bus, with a new reference.
AtspiAccessible* applicationOf(qint32 pid) {
    GError* error = nullptr;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
    if (!ok(error))
        return nullptr;
    for (gint i = 0; i < count; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (!ok(error) || !app)
            continue;
        const guint owner = atspi_accessible_get_process_id(app.get(), &error);
        if (ok(error) && qint32(owner) == pid)
            return app.release();
    }
    return nullptr;
}

// The start time of a process (clock ticks after boot), field 22 of /proc/PID/stat.
std::optional<quint64> startTime(qint32 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // The name (field 2) may hold spaces and parentheses: count from the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return std::nullopt;
    bool good = false;
    const quint64 started = fields[19].toULongLong(&good);
    return good ? std::optional<quint64>(started) : std::nullopt;
}

// Where a program's window has the origin of its content on the screen: of the program's managed
// windows, the one with this title and size (a window that draws its own frame and shadow, as
// GTK 4 does, is larger than its content by them: its _GTK_FRAME_EXTENTS, else evenly around).
// The reader's own connection to the X server, opened on first use; none without a server.
x11::Connection* placesConnection() {
    static std::mutex lock;
    static std::unique_ptr<x11::Connection> connection;
    static bool tried = false;
    std::lock_guard guard(lock);
    if (!tried) {
        tried = true;
        QString why;
        connection = x11::Connection::open(&why);
    }
    return connection.get();
}

std::optional<QPoint> windowPlace(qint32 pid, const QString& title, QSize size) {
    x11::Connection* connection = placesConnection();
    if (!connection)
        return std::nullopt;
    x11::Connection& x = *connection;
    std::lock_guard held(x.lock());
    std::optional<QPoint> best;
    int bestScore = -1;
    for (unsigned long id : x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XA_WINDOW)) {
        const ::Window window = ::Window(id);
        const auto owner = x.cardinals(window, x.atom("_NET_WM_PID"), XA_CARDINAL);
        if (owner.isEmpty() || qint32(owner.first()) != pid)
            continue;
        XWindowAttributes attributes;
        x.failed();
        if (!XGetWindowAttributes(x.display(), window, &attributes) || x.failed())
            continue;
        int left = 0, top = 0;
        ::Window child = 0;
        XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &left, &top, &child);
        if (x.failed())
            continue;
        QPoint inset((attributes.width - size.width()) / 2, (attributes.height - size.height()) / 2);
        const auto drawn = x.cardinals(window, x.atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL);
        if (drawn.size() == 4)
            inset = QPoint(int(drawn[0]), int(drawn[2]));
        const QSize inner(attributes.width - (drawn.size() == 4 ? int(drawn[0] + drawn[1]) : 2 * inset.x()),
                          attributes.height - (drawn.size() == 4 ? int(drawn[2] + drawn[3]) : 2 * inset.y()));
        QString name;
        if (auto bytes = x.bytes(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")))
            name = QString::fromUtf8(*bytes);
        const int score = (inner == size ? 2 : 0) + (name == title ? 1 : 0) + (inset.x() >= 0 && inset.y() >= 0 ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = QPoint(left, top) + QPoint(std::max(inset.x(), 0), std::max(inset.y(), 0));
        }
    }
    x.failed();
    return best;
}

// Where a program's open popup of this size is on the screen: of the windows the window manager
// does not manage, the topmost shown one of the program's with that size.
std::optional<QPoint> popupPlace(qint32 pid, QSize size) {
    x11::Connection* connection = placesConnection();
    if (!connection)
        return std::nullopt;
    x11::Connection& x = *connection;
    std::lock_guard held(x.lock());
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    x.failed();
    if (!XQueryTree(x.display(), x.root(), &root, &parent, &children, &count) || x.failed())
        return std::nullopt;
    std::optional<QPoint> found;
    // Bottom to top: the last one found is the topmost.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x.display(), children[i], &attributes) || x.failed())
            continue;
        if (!attributes.override_redirect || attributes.map_state != IsViewable
            || QSize(attributes.width, attributes.height) != size)
            continue;
        const auto owner = x.cardinals(children[i], x.atom("_NET_WM_PID"), XA_CARDINAL);
        if (owner.isEmpty() || qint32(owner.first()) != pid)
            continue;
        found = QPoint(attributes.x, attributes.y);
    }
    if (children)
        XFree(children);
    x.failed();
    return found;
}

} // namespace

AtspiSystem::AtspiSystem(AXTiming timing) : timing_(timing) {}

bool AtspiSystem::available() const {
    Held held;
    return startAtspi();
}

AXNode AtspiSystem::application(qint32 pid) {
    AtspiAccessible* app = nullptr;
    bool relative = false;
    {
        Held held;
        if (pid > 0 && startAtspi()) {
            pump();
            useTimeout(milliseconds(timing_.application));
            app = applicationOf(pid);
            relative = app && placesInWindow(app);
        }
    }
    if (!app)
        return silent();
    return wrap(app, milliseconds(timing_.application), pid, relative, windowPlace, popupPlace);
}

std::optional<qint32> AtspiSystem::owner(QPointF point) {
    Held held;
    if (!startAtspi())
        return std::nullopt;
    pump();
    useTimeout(milliseconds(timing_.systemWide));
    // AT-SPI knows no stacking order of windows: an active window under the point wins, else
    // the first shown window of any program that holds it.
    GError* error = nullptr;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    std::optional<qint32> first;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
    if (!ok(error))
        return std::nullopt;
    const QPoint at = point.toPoint();
    for (gint i = 0; i < apps; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (!ok(error) || !app)
            continue;
        const gint windows = atspi_accessible_get_child_count(app.get(), &error);
        if (!ok(error))
            continue;
        const guint pid = atspi_accessible_get_process_id(app.get(), &error);
        if (!ok(error))
            continue;
        // A toolkit that places its windows at 0,0 (GTK 4) is placed where its window really is.
        const bool relative = placesInWindow(app.get());
        for (gint w = 0; w < windows; ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
            if (!ok(error) || !window)
                continue;
            Ref<AtspiStateSet> states(atspi_accessible_get_state_set(window.get()));
            if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
                continue;
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
            if (!component)
                continue;
            AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
            std::optional<QRect> extents;
            if (ok(error) && r)
                extents = QRect(r->x, r->y, r->width, r->height);
            g_free(r);
            if (extents && relative) {
                const std::optional<QPoint> origin =
                    windowPlace(qint32(pid), take(atspi_accessible_get_name(window.get(), &error)), extents->size());
                ok(error);
                extents = origin ? std::optional(QRect(*origin, extents->size())) : std::nullopt;
            }
            if (!extents || !extents->contains(at))
                continue;
            if (atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE))
                return qint32(pid);
            if (!first)
                first = qint32(pid);
        }
    }
    return first;
}

std::optional<RunningProgram> AtspiSystem::program(qint32 pid) {
    if (pid <= 0)
        return std::nullopt;
    const auto started = startTime(pid);
    if (!started)
        return std::nullopt;
    RunningProgram program;
    program.started = *started;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    QString base;
    if (!exe.isEmpty()) {
        program.folder = QFileInfo(exe).absolutePath();
        base = QFileInfo(exe).fileName();
    } else {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            base = QString::fromUtf8(comm.readAll()).trimmed();
    }
    // The Linux builds of the browsers whose pages the tree describes poorly, named as on the
    // other platform; Chromium stands in for Chrome.
    static const QHash<QString, QString> identifiers{
        {"chrome", "com.google.Chrome"},     {"google-chrome", "com.google.Chrome"},
        {"chromium", "com.google.Chrome"},   {"chromium-browser", "com.google.Chrome"},
        {"msedge", "com.microsoft.edgemac"}, {"microsoft-edge", "com.microsoft.edgemac"},
        {"brave", "com.brave.Browser"},      {"brave-browser", "com.brave.Browser"},
    };
    program.identifier = identifiers.value(base, base);
    return program;
}

bool AtspiSystem::exists(const QString& path) {
    return QFileInfo::exists(path);
}

QStringList AtspiSystem::electronMarks() const {
    // What an Electron program ships beside its executable.
    return {"/resources/app.asar", "/resources/app/package.json", "/resources/default_app.asar"};
}

} // namespace tuvela
