#include "MacKit/AXNode.h"

namespace tuvela {

const QSet<QString>& AXNode::fields() {
    static const QSet<QString> roles{"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
    return roles;
}

std::optional<AXValue> AXNode::raw(const QString& name) const {
    if (!ref)
        return std::nullopt;
    return ref->attribute(name);
}

std::optional<QString> AXNode::string(const QString& name) const {
    auto value = raw(name);
    if (!value)
        return std::nullopt;
    if (auto text = value->as<QString>())
        return *text;
    return std::nullopt;
}

bool AXNode::boolean(const QString& name) const {
    auto value = raw(name);
    if (!value)
        return false;
    auto flag = value->as<bool>();
    return flag && *flag;
}

std::optional<AXNode> AXNode::node(const QString& name) const {
    auto value = raw(name);
    if (!value)
        return std::nullopt;
    if (auto found = value->as<AXNode>(); found && found->valid())
        return *found;
    return std::nullopt;
}

QList<AXNode> AXNode::nodes(const QString& name) const {
    auto value = raw(name);
    if (!value)
        return {};
    if (auto list = value->as<QList<AXNode>>())
        return *list;
    return {};
}

bool AXNode::isSecure(const std::optional<AXValue>& subrole) {
    const QString* text = subrole ? subrole->as<QString>() : nullptr;
    return text && *text == QStringLiteral("AXSecureTextField");
}

bool AXNode::isSecure() const {
    return isSecure(raw(QStringLiteral("AXSubrole")));
}

bool AXNode::set(const QString& name, const AXValue& value) const {
    return ref && ref->set(name, value);
}

bool AXNode::settable(const QString& name) const {
    return ref && ref->settable(name);
}

bool AXNode::perform(const QString& action) const {
    return ref && ref->perform(action);
}

std::optional<AXNode> AXElement::elementAt(QPointF) {
    return std::nullopt;
}

std::optional<AXNode> AXNode::elementAt(QPointF point) const {
    return ref ? ref->elementAt(point) : std::nullopt;
}

void AXElement::readAhead(const QList<AXNode>&) {}

std::shared_ptr<AXTextWatch> AXElement::watchText() {
    return nullptr;
}

std::shared_ptr<AXTextWatch> AXNode::watchText() const {
    return ref ? ref->watchText() : nullptr;
}

bool AXNode::holds(const AXNode& other) const {
    std::optional<AXNode> up = other;
    // Bounded: a tree that loops or is deep stops the climb; deeper than that counts as outside.
    for (int depth = 0; up && up->valid() && depth < 40; ++depth) {
        if (*up == *this)
            return true;
        up = up->node(QStringLiteral("AXParent"));
    }
    return false;
}

QString AXNode::role() const {
    return string("AXRole").value_or(QString());
}

bool AXNode::isEditable() const {
    const QString r = role();
    if (fields().contains(r))
        return true;
    // An editable area of a web page.
    return r == "AXGroup" && settable("AXSelectedText");
}

std::optional<QRectF> AXNode::frame() const {
    auto position = raw("AXPosition");
    if (!position || !position->as<QPointF>())
        return std::nullopt;
    auto size = raw("AXSize");
    if (!size || !size->as<QSizeF>())
        return std::nullopt;
    return QRectF(*position->as<QPointF>(), *size->as<QSizeF>());
}

QList<std::optional<AXValue>> AXNode::many(const QStringList& names) const {
    QList<std::optional<AXValue>> values;
    if (ref)
        values = ref->attributes(names);
    if (values.size() != names.size()) {
        values.clear();
        values.resize(names.size());
    }
    return values;
}

bool AXNode::operator==(const AXNode& other) const {
    if (!ref || !other.ref)
        return ref == other.ref;
    return ref == other.ref || ref->same(*other.ref);
}

} // namespace tuvela
