/*
 * Answers accessibility requests from an in-memory tree of elements and counts what was asked.
 * Requests on an element first pass through `FakeAX::count`, which updates the counters and runs
 * the hooks, and then look at `answers` and the stored values. Elements keep a plain pointer to
 * their `FakeAX`, so it must outlive any request made to them.
 */
#include "MacKit/fake/FakeAX.h"

namespace tuvela::fake {

std::optional<AXValue> FakeElement::attribute(const QString& name) {
    // Counting comes first, so requests to an element that does not answer are counted too, and a
    // hook can change `answers` or the values before they are read.
    owner_->count(*this, false, {name});
    if (!answers)
        return std::nullopt;
    if (auto found = values.constFind(name); found != values.constEnd())
        return *found;
    return std::nullopt;
}

QList<std::optional<AXValue>> FakeElement::attributes(const QStringList& names) {
    owner_->count(*this, true, names);
    // No answer gives an empty list, while a missing attribute gives an empty entry in its place.
    // Callers must check the size before indexing by name position.
    if (!answers)
        return {};
    QList<std::optional<AXValue>> out;
    for (const QString& name : names) {
        if (auto found = values.constFind(name); found != values.constEnd())
            out.append(*found);
        else
            out.append(std::nullopt);
    }
    return out;
}

bool FakeElement::set(const QString& name, const AXValue& value) {
    owner_->count(*this, false, {});
    if (!answers || !writable.contains(name))
        return false;
    // Stored before `onSet` runs, so the handler may replace the raw value with a corrected one.
    values.insert(name, value);
    if (onSet)
        onSet(name, value);
    return true;
}

bool FakeElement::settable(const QString& name) {
    owner_->count(*this, false, {});
    return answers && writable.contains(name);
}

bool FakeElement::perform(const QString& action) {
    owner_->count(*this, false, {});
    if (!answers || !actions.contains(action))
        return false;
    // The action is only noted; nothing in the tree changes.
    performed.append(action);
    return true;
}

// An alias counts from either side but over one step only: two elements that both alias a third
// are not the same as each other. The comparison is not counted as a request.
bool FakeElement::same(const AXElement& other) const {
    auto self = static_cast<const AXElement*>(this);
    if (&other == self)
        return true;
    if (auto a = alias.lock(); a && a.get() == &other)
        return true;
    if (auto fake = dynamic_cast<const FakeElement*>(&other))
        if (auto b = fake->alias.lock(); b && b.get() == this)
            return true;
    return false;
}

// Each element the search enters counts as a request of its own. The starting element is never its
// own result; when no child matches, the answer is empty.
std::optional<AXNode> FakeElement::elementAt(QPointF point) {
    owner_->count(*this, false, {});
    if (!answers)
        return std::nullopt;
    if (hit)
        return hit(point);
    // The last child drawn is on top.
    // The values are kept while their contents are looked at: `as` points into them.
    const AXValue kids = values.value("AXChildren", AXValue(QList<AXNode>()));
    auto children = kids.as<QList<AXNode>>();
    for (qsizetype i = children ? children->size() : 0; i-- > 0;) {
        auto child = std::dynamic_pointer_cast<FakeElement>((*children)[i].ref);
        if (!child)
            continue;
        const AXValue at = child->values.value("AXPosition", AXValue(false));
        const AXValue extent = child->values.value("AXSize", AXValue(false));
        const auto position = at.as<QPointF>();
        const auto size = extent.as<QSizeF>();
        // A framed child that misses the point hides its whole subtree. A child without a full
        // frame is searched through, but cannot itself be the hit.
        if (position && size && !QRectF(*position, *size).contains(point))
            continue;
        if (auto deeper = child->elementAt(point))
            return deeper;
        if (position && size)
            return child->node();
    }
    return std::nullopt;
}

FakeElement& FakeElement::put(const QString& name, AXValue value) {
    values.insert(name, std::move(value));
    return *this;
}

FakeElement& FakeElement::frame(qreal x, qreal y, qreal width, qreal height) {
    values.insert("AXPosition", QPointF(x, y));
    values.insert("AXSize", QSizeF(width, height));
    return *this;
}

// The list is copied, extended and stored back. Adding the same child twice lists it twice.
FakeElement& FakeElement::add(const std::shared_ptr<FakeElement>& child) {
    QList<AXNode> children;
    if (auto found = values.constFind("AXChildren"); found != values.constEnd())
        if (auto list = found->as<QList<AXNode>>())
            children = *list;
    children.append(child->node());
    values.insert("AXChildren", children);
    return *this;
}

std::shared_ptr<FakeElement> FakeAX::make(const QString& role) {
    auto element = std::make_shared<FakeElement>(this);
    element->put("AXRole", role);
    std::lock_guard guard(lock_);
    // Held weakly: the caller or the tree must keep the element alive, and `touched` skips those
    // already gone.
    made_.push_back(element);
    return element;
}

AXNode FakeAX::application(qint32 pid) {
    if (auto found = apps.constFind(pid); found != apps.constEnd())
        return (*found)->node();
    // A process without an accessible program: an element that never answers.
    auto silent = std::make_shared<FakeElement>(this);
    silent->answers = false;
    return AXNode(silent);
}

std::optional<qint32> FakeAX::owner(QPointF point) {
    return owners ? owners(point) : std::nullopt;
}

std::optional<RunningProgram> FakeAX::program(qint32 pid) {
    ++programLookups;
    if (auto found = programs.constFind(pid); found != programs.constEnd())
        return *found;
    return std::nullopt;
}

bool FakeAX::exists(const QString& path) {
    ++fileChecks;
    return files.contains(path);
}

QStringList FakeAX::electronMarks() const {
    return {"/Contents/Frameworks/Electron Framework.framework"};
}

void FakeAX::count(FakeElement& element, bool batch, const QStringList& names) {
    // The hooks are copied under the lock and run after it is released, so they may make requests
    // themselves. A batch of three names adds one request, one batch and three entries to `asked`.
    std::function<void()> hook, own;
    {
        std::lock_guard guard(lock_);
        ++requests;
        if (batch)
            ++batches;
        ++element.requests;
        element.asked += names;
        hook = onRequest;
        own = element.onRequest;
    }
    if (hook)
        hook();
    if (own)
        own();
}

int FakeAX::touched() const {
    std::lock_guard guard(lock_);
    int n = 0;
    for (const auto& weak : made_)
        if (auto element = weak.lock(); element && element->requests > 0)
            ++n;
    return n;
}

} // namespace tuvela::fake
