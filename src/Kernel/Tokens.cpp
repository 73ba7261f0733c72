#include "Kernel/Tokens.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tuvela {

namespace {

constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();

// Wide enough for the sum of three 64-bit counts, so sums are clamped after the fact
// instead of overflowing on the way.
__extension__ typedef __int128 Wide;

std::int64_t clamp(Wide value, std::int64_t low) {
    if (value < low)
        return low;
    if (value > top)
        return top;
    return static_cast<std::int64_t>(value);
}

std::int64_t member(const nlohmann::json& json, const char* name) {
    const nlohmann::json& value = json.at(name);
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string("\"") + name + "\" is not an integer", &value);
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(top))
        throw nlohmann::json::out_of_range::create(406, std::string("\"") + name + "\" is out of range", &value);
    return value.get<std::int64_t>();
}

} // namespace

Tokens::Tokens(std::int64_t input, std::int64_t cached, std::int64_t output)
    : input(std::max<std::int64_t>(input, 0)), cached(std::max<std::int64_t>(cached, 0)),
      output(std::max<std::int64_t>(output, 0)) {}

Tokens Tokens::raw(std::int64_t input, std::int64_t cached, std::int64_t output) {
    Tokens tokens;
    tokens.input = input;
    tokens.cached = cached;
    tokens.output = output;
    return tokens;
}

std::int64_t Tokens::total() const {
    // Stored values may be negative (as read), so the total keeps its sign and saturates at both ends.
    return clamp(Wide(input) + cached + output, bottom);
}

Tokens Tokens::operator+(const Tokens& other) const {
    return raw(clamp(Wide(input) + other.input, 0), clamp(Wide(cached) + other.cached, 0),
               clamp(Wide(output) + other.output, 0));
}

void to_json(nlohmann::json& json, const Tokens& tokens) {
    json = nlohmann::json{{"input", tokens.input}, {"cached", tokens.cached}, {"output", tokens.output}};
}

void from_json(const nlohmann::json& json, Tokens& tokens) {
    tokens = Tokens::raw(member(json, "input"), member(json, "cached"), member(json, "output"));
}

} // namespace tuvela
