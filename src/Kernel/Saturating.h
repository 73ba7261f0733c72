#pragma once

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Counts from outside (token counts, request ids, times) as 64-bit integers that stop at the ends
// of the range instead of overflowing.
namespace tuvela {

inline constexpr std::int64_t countTop = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t countBottom = std::numeric_limits<std::int64_t>::min();

inline std::int64_t saturated(std::uint64_t value) {
    return value > std::uint64_t(countTop) ? countTop : std::int64_t(value);
}

// A fraction is cut off; not-a-number is 0.
inline std::int64_t saturated(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double edge = 9223372036854775808.0; // 2^63, exactly representable
    if (value >= edge)
        return countTop;
    if (value < -edge)
        return countBottom;
    return std::int64_t(value);
}

inline std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? countTop : countBottom;
    return sum;
}

inline std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? countTop : countBottom;
    return difference;
}

// A time given as seconds after `origin` (milliseconds since 1970), kept within the years 1 to
// 9999 so that far-off stored values still make a date.
inline QDateTime dateAfter(double seconds, std::int64_t originMs = 0) {
    constexpr double first = -62135596800000.0; // 0001-01-01 00:00:00 UTC
    constexpr double last = 253402300799999.0;  // 9999-12-31 23:59:59.999 UTC
    const double after = std::isnan(seconds) ? 0.0
                                             : std::clamp(seconds * 1000.0, first - double(originMs), last - double(originMs));
    return QDateTime::fromMSecsSinceEpoch(originMs + std::int64_t(std::llround(after)), Qt::UTC);
}

} // namespace tuvela
