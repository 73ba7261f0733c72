#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>

// Lenient reading of JSON that comes from outside (agent programs, live services, files): a
// member of another type counts as missing, and numbers never leave the 64-bit range.
namespace tuvela::json {

using Json = nlohmann::json;

// The member `key` of an object; null when `object` is not an object or lacks it.
const Json* member(const Json& object, const char* key);

// The string at `key`; none when missing or not a string.
std::optional<QString> string(const Json& object, const char* key);
// The string at `key`; empty when missing or not a string.
QString text(const Json& object, const char* key);
// The object at `key`; an empty object when missing or not an object.
const Json& object(const Json& object, const char* key);
// The array at `key`; an empty array when missing or not an array.
const Json& array(const Json& object, const char* key);
// True only for the JSON value true.
bool isTrue(const Json& object, const char* key);
// The number at `key`; none when missing or not a number.
std::optional<double> number(const Json& object, const char* key);

// A number as a signed 64-bit integer: a fraction is cut off, and a value beyond the range
// (an unsigned one above 2^63-1, 9e81, -1e30) is the nearest end of it. None when not a number.
std::optional<std::int64_t> integer(const Json& value);
std::optional<std::int64_t> integer(const Json& object, const char* key);
// A count: the integer at `key`, 0 when missing or not a number.
std::int64_t count(const Json& object, const char* key);

// The string-valued members of an object.
std::map<QString, QString> strings(const Json& object);

} // namespace tuvela::json
