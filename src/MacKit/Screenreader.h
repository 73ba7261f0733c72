#pragma once

#include "Kernel/Clock.h"
#include "MacKit/AXNode.h"
#include "MacKit/Element.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tuvela {

// The caps of one reading.
struct ScreenreaderLimits {
    int nodes = 2500;     // nodes read across all walks of one reading
    int children = 300;   // children queued per node
    int textNodes = 25;   // nodes read to name an unnamed row or cell
    int texts = 4;        // texts kept for it
    int textLength = 80;  // characters kept of each
    int ordered = 64;     // children beyond which those on the screen are found by bisection first
    double area = 0.2;    // the part of the window that counts as a large part of it
};

// Reads what a program shows through its accessibility tree: its open menus and its focused
// window, breadth-first, within a limit on the list, a cap on the nodes read and a time budget.
// Safe to use from any thread; every call blocks while the program answers, so callers off the
// main thread use it directly and callers on it use `read`.
class Screenreader {
public:
    // What one reading found: the program's window and the elements in the order found.
    struct Reading {
        std::optional<AXNode> window;
        // The window's title and frame, as read before the walk.
        QString title;
        std::optional<QRectF> frame;
        QList<Element> list;
        int nodes = 0;  // how many nodes the walks read
        // A large part of the window (a canvas, an icon view, a terminal) in which nothing was
        // listed, in screen points; none when there is none or the walk ended early.
        std::optional<QRectF> undescribed;
        // Something of a web page shown in the window is in the list.
        bool pageListed = false;
    };

    using Limits = ScreenreaderLimits;

    Screenreader(std::shared_ptr<AXSystem> system, std::shared_ptr<Clock> clock, Limits limits = Limits());
    ~Screenreader();
    Screenreader(const Screenreader&) = delete;
    Screenreader& operator=(const Screenreader&) = delete;

    // Role name to kind name.
    static const QHash<QString, QString>& kinds();
    // The bundle identifiers of the browsers whose pages the tree describes poorly.
    static const QSet<QString>& browsers();

    // `windowFound`, when given, is called with the window, its title and frame (the list still
    // empty) once they are known and before the walk, on the calling thread: what needs only the
    // window (the screenshot of its display) can start then.
    Reading elements(qint32 pid, int limit, Duration budget,
                     const std::function<void(const Reading&)>& windowFound = {}) const;
    // The same on the reader's own worker thread.
    QFuture<Reading> read(qint32 pid, int limit, Duration budget) const;

    // Whether the program draws its content in a way the tree does not describe well.
    bool hidesPage(qint32 pid);

    // The application element of a process, and the process that owns a screen point.
    AXNode application(qint32 pid) const;
    std::optional<qint32> owner(QPointF point) const;

private:
    struct Walk;
    // `startValues`: what was read of the start already, as the walk reads every node.
    void walk(Walk& state, const AXNode& start, const QRectF& clip,
              std::optional<QList<std::optional<AXValue>>> startValues = std::nullopt) const;
    QString texts(const AXNode& node, Instant deadline) const;
    // The children that may show inside `clip`, of children in their order on the screen.
    QList<AXNode> onScreen(const QList<AXNode>& children, const QRectF& clip) const;

    std::shared_ptr<AXSystem> system_;
    std::shared_ptr<Clock> clock_;
    Limits limits_;

    // Remembered answers of hidesPage, by process id and start time: a process id reused by a
    // later program gets an answer of its own.
    std::mutex lock_;
    std::map<std::pair<qint32, quint64>, bool> pages_;

    // Last, so that it is destroyed first and waits for a reading under way.
    mutable QThreadPool pool_;
};

} // namespace tuvela
