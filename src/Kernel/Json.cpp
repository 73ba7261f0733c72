#include "Kernel/Json.h"

#include "Kernel/Saturating.h"

#include <cmath>

namespace tuvela::json {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> string(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString text(const Json& object, const char* key) { return string(object, key).value_or(QString()); }

const Json& object(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const Json* value = member(object, key);
    return value && value->is_object() ? *value : empty;
}

const Json& array(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const Json* value = member(object, key);
    return value && value->is_array() ? *value : empty;
}

bool isTrue(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<double> number(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::int64_t> integer(const Json& value) {
    // is_number_integer() is also true for unsigned values, so those are asked first.
    if (value.is_number_unsigned())
        return saturated(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return saturated(value.get<double>());
    return std::nullopt;
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? integer(*value) : std::nullopt;
}

std::int64_t count(const Json& object, const char* key) { return integer(object, key).value_or(0); }

std::map<QString, QString> strings(const Json& object) {
    std::map<QString, QString> out;
    if (!object.is_object())
        return out;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().is_string())
            out[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get_ref<const std::string&>());
    return out;
}

} // namespace tuvela::json
