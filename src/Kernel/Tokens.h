#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tuvela {

// Token counts of one model answer. Counts never go below zero when made or added,
// and additions saturate at the top of the range instead of overflowing.
struct Tokens {
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;

    Tokens() = default;
    Tokens(std::int64_t input, std::int64_t cached, std::int64_t output);

    // Values as stored, without clamping (the JSON reading keeps them as written).
    static Tokens raw(std::int64_t input, std::int64_t cached, std::int64_t output);

    std::int64_t total() const;
    Tokens operator+(const Tokens& other) const;
    bool operator==(const Tokens&) const = default;
};

// JSON form: {"input":…, "cached":…, "output":…}; reading needs all three members.
void to_json(nlohmann::json& json, const Tokens& tokens);
void from_json(const nlohmann::json& json, Tokens& tokens);

} // namespace tuvela
