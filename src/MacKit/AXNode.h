#pragma once

#include "Kernel/Clock.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace tuvela {

struct AXValue;
class AXNode;

// Tells when an element's text or caret has changed, from the moment it is made, so that a
// reader of the text can wait for the change instead of asking again and again.
class AXTextWatch {
public:
    virtual ~AXTextWatch() = default;
    // Returns true as soon as a change came since the last call (or since the watch was made),
    // false once `within` has passed without one.
    virtual bool wait(Duration within) = 0;
};

// One element of another program's accessibility tree, as a backend exposes it. Attribute and
// action names are the AX vocabulary ("AXRole", "AXValue", "AXPress", ...); a backend
// translates its own platform's roles, states and interfaces into it. No call throws: every
// failure reads as absence.
class AXElement {
public:
    virtual ~AXElement() = default;

    virtual std::optional<AXValue> attribute(const QString& name) = 0;
    // All the attributes in one request where the platform can batch them. Failure may be told
    // by a list of another length; AXNode::many mends that.
    virtual QList<std::optional<AXValue>> attributes(const QStringList& names) = 0;
    virtual bool set(const QString& name, const AXValue& value) = 0;
    virtual bool settable(const QString& name) = 0;
    virtual bool perform(const QString& action) = 0;
    // The same element reached by two paths is the same.
    virtual bool same(const AXElement& other) const = 0;
    // The deepest element of this one's tree (of an application: of its shown windows) under a
    // screen point, as the program itself places it; none where nothing is or nobody answers.
    virtual std::optional<AXNode> elementAt(QPointF point);
    // A watch on this element's text and caret; none where the platform does not tell (the
    // caller reads the text again after a pause instead).
    virtual std::shared_ptr<AXTextWatch> watchText();
    // `nodes` (this element's children) are about to be read one after another: a backend may
    // ask for what a walk reads of each (role, state, frame) all at once, for their next batched
    // read to use.
    virtual void readAhead(const QList<AXNode>& nodes);
};

// A text range in UTF-16 code units, as "AXSelectedTextRange" carries it.
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

// A thin value over one accessibility element; copies share the element.
class AXNode {
public:
    AXNode() = default;
    explicit AXNode(std::shared_ptr<AXElement> ref) : ref(std::move(ref)) {}

    // The roles that count as text fields.
    static const QSet<QString>& fields();

    std::optional<AXValue> raw(const QString& name) const;
    std::optional<QString> string(const QString& name) const;
    // True only when the attribute reads as a Bool true.
    bool boolean(const QString& name) const;
    std::optional<AXNode> node(const QString& name) const;
    QList<AXNode> nodes(const QString& name) const;
    bool set(const QString& name, const AXValue& value) const;
    bool settable(const QString& name) const;
    bool perform(const QString& action) const;
    std::optional<AXNode> elementAt(QPointF point) const;
    std::shared_ptr<AXTextWatch> watchText() const;
    // Whether `other` is this element or lies inside it (through "AXParent", a few levels up).
    bool holds(const AXNode& other) const;

    QString role() const;
    bool isEditable() const;
    // A password field ("AXSecureTextField"): its value and selection are never read.
    bool isSecure() const;
    static bool isSecure(const std::optional<AXValue>& subrole);
    // "AXPosition" and "AXSize" in global screen points.
    std::optional<QRectF> frame() const;
    // Always as many entries as names asked; all empty when the batched read fails.
    QList<std::optional<AXValue>> many(const QStringList& names) const;

    bool valid() const { return ref != nullptr; }
    bool operator==(const AXNode& other) const;

    std::shared_ptr<AXElement> ref;
};

// What an accessibility value can hold.
struct AXValue {
    using Data = std::variant<bool, double, QString, QPointF, QSizeF, AXRange, AXNode, QList<AXNode>>;
    Data data;

    AXValue(bool v) : data(v) {}
    AXValue(double v) : data(v) {}
    AXValue(int v) : data(double(v)) {}
    AXValue(QString v) : data(std::move(v)) {}
    AXValue(const char* v) : data(QString::fromUtf8(v)) {}
    AXValue(QPointF v) : data(v) {}
    AXValue(QSizeF v) : data(v) {}
    AXValue(AXRange v) : data(v) {}
    AXValue(AXNode v) : data(std::move(v)) {}
    AXValue(QList<AXNode> v) : data(std::move(v)) {}

    template <typename T>
    const T* as() const { return std::get_if<T>(&data); }
};

// A running program as the reader needs to know it.
struct RunningProgram {
    // When the process started, in the platform's units: with the process id, it tells a
    // program from a later one that got the same id.
    quint64 started = 0;
    // Where the program's files are (its bundle folder), empty when unknown.
    QString folder;
    // The program's bundle identifier, empty when it has none.
    QString identifier;
};

// The messaging time-outs of accessibility requests.
struct AXTiming {
    Duration application = std::chrono::milliseconds(400);
    Duration systemWide = std::chrono::milliseconds(300);
};

// The desktop's accessibility service: the entry points to the trees and the facts about
// running programs the reader needs.
class AXSystem {
public:
    virtual ~AXSystem() = default;

    // The application element of a process, its requests bounded by the application time-out.
    virtual AXNode application(qint32 pid) = 0;
    // The process that owns the element at a screen point.
    virtual std::optional<qint32> owner(QPointF point) = 0;
    virtual std::optional<RunningProgram> program(qint32 pid) = 0;
    virtual bool exists(const QString& path) = 0;
    // Paths, below a program's folder, whose presence means it is built on Electron.
    virtual QStringList electronMarks() const = 0;
};

} // namespace tuvela
