#pragma once

#include "MacKit/AXNode.h"

#include <QHash>
#include <QMap>

#include <functional>
#include <memory>
#include <mutex>

namespace tuvela::fake {

class FakeAX;

// One element of an in-memory accessibility tree: attributes by name, children kept in
// "AXChildren".
class FakeElement final : public AXElement, public std::enable_shared_from_this<FakeElement> {
public:
    explicit FakeElement(FakeAX* owner) : owner_(owner) {}

    std::optional<AXValue> attribute(const QString& name) override;
    QList<std::optional<AXValue>> attributes(const QStringList& names) override;
    bool set(const QString& name, const AXValue& value) override;
    bool settable(const QString& name) override;
    bool perform(const QString& action) override;
    bool same(const AXElement& other) const override;
    // `hit` where the test gives it; else the deepest descendant whose frame holds the point.
    std::optional<AXNode> elementAt(QPointF point) override;

    // Building the tree.
    FakeElement& put(const QString& name, AXValue value);
    FakeElement& frame(qreal x, qreal y, qreal width, qreal height);
    FakeElement& add(const std::shared_ptr<FakeElement>& child);
    AXNode node() { return AXNode(shared_from_this()); }

    QHash<QString, AXValue> values;
    QSet<QString> writable;         // names `settable` answers true for and `set` accepts
    QStringList actions;            // what `perform` accepts
    QStringList performed;          // what was performed, in order
    // What the program says is under a point, as a test decides (a program whose frames are
    // offset from what it draws, say).
    std::function<std::optional<AXNode>(QPointF)> hit;
    bool answers = true;            // false: every request fails, as with a hung program
    // Called after an accepted `set`, e.g. for a program that reacts to a new selection or focus.
    std::function<void(const QString& name, const AXValue& value)> onSet;
    // Another element this one stands for: the same element reached by another path.
    std::weak_ptr<FakeElement> alias;
    // What was asked of this element: its requests, and the attribute names read (single or
    // batched), in order.
    int requests = 0;
    QStringList asked;
    // Called on every request to this element, after it is counted, on the requesting thread.
    std::function<void()> onRequest;

private:
    FakeAX* owner_;
};

// The in-memory accessibility service: programs by process id, their trees and the facts the
// reader asks about them.
class FakeAX final : public AXSystem {
public:
    std::shared_ptr<FakeElement> make(const QString& role);

    AXNode application(qint32 pid) override;
    std::optional<qint32> owner(QPointF point) override;
    std::optional<RunningProgram> program(qint32 pid) override;
    bool exists(const QString& path) override;
    QStringList electronMarks() const override;

    QMap<qint32, std::shared_ptr<FakeElement>> apps;
    QMap<qint32, RunningProgram> programs;
    QSet<QString> files;
    // The owner of a point, as a test decides.
    std::function<std::optional<qint32>(QPointF)> owners;

    // Every request of any element: one per attribute read, batched read, write or action.
    int requests = 0;
    // How many batched reads there were.
    int batches = 0;
    int programLookups = 0;
    int fileChecks = 0;
    // Called on every request, e.g. to move a manual clock on.
    std::function<void()> onRequest;
    // How many of the elements made here were asked anything.
    int touched() const;

private:
    friend class FakeElement;
    void count(FakeElement& element, bool batch, const QStringList& names);
    mutable std::mutex lock_;
    std::vector<std::weak_ptr<FakeElement>> made_;
};

} // namespace tuvela::fake
