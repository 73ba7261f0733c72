#include "Kernel/Json.h"
#include "Kernel/Saturating.h"

#include <gtest/gtest.h>

#include <limits>

namespace tuvela {
namespace {

constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();

// Numbers as peers and files write them: the integer read never leaves the 64-bit range.
TEST(Json, IntegersAreReadSaturated) {
    struct Case {
        const char* message;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {R"({"id":7})", 7},
        {R"({"id":-7})", -7},
        {R"({"id":12.9})", 12},
        {R"({"id":-12.9})", -12},
        {R"({"id":9223372036854775807})", top},
        {R"({"id":-9223372036854775808})", bottom},
        {R"({"id":9223372036854775808})", top},     // 2^63, read as unsigned
        {R"({"id":18446744073709551615})", top},    // 2^64 - 1
        {R"({"id":92233720368547758081})", top},    // beyond every integer type: read as a double
        {R"({"id":2e19})", top},
        {R"({"id":9e81})", top},
        {R"({"id":-1e30})", bottom},
        {R"({"id":1e-300})", 0},
        {R"({"id":"7"})", std::nullopt},
        {R"({"id":true})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":[7]})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([7])", std::nullopt},
    };
    for (const Case& c : cases) {
        const json::Json message = json::Json::parse(c.message);
        EXPECT_EQ(json::integer(message, "id"), c.integer) << c.message;
        EXPECT_EQ(json::count(message, "id"), c.integer.value_or(0)) << c.message;
    }
}

TEST(Json, MembersOfAnotherTypeCountAsMissing) {
    const json::Json message = json::Json::parse(R"({"s":"так","n":1.5,"o":{"a":"b","c":2},"a":[1],"t":true,"f":1})");
    EXPECT_EQ(json::string(message, "s"), QStringLiteral(u"так"));
    EXPECT_EQ(json::string(message, "n"), std::nullopt);
    EXPECT_EQ(json::text(message, "o"), QString());
    EXPECT_EQ(json::number(message, "n"), 1.5);
    EXPECT_EQ(json::number(message, "s"), std::nullopt);
    EXPECT_EQ(json::object(message, "o").size(), 2u);
    EXPECT_TRUE(json::object(message, "a").empty());
    EXPECT_TRUE(json::object(json::Json("x"), "o").is_object());
    EXPECT_EQ(json::array(message, "a").size(), 1u);
    EXPECT_TRUE(json::array(message, "o").is_array());
    EXPECT_TRUE(json::isTrue(message, "t"));
    EXPECT_FALSE(json::isTrue(message, "f"));
    EXPECT_EQ(json::strings(json::object(message, "o")), (std::map<QString, QString>{{"a", "b"}}));
}

TEST(Saturating, SumsAndDifferencesStopAtTheEnds) {
    struct Case {
        std::int64_t a, b, sum, difference;
    } cases[] = {
        {2, 3, 5, -1},
        {top, 1, top, top - 1},
        {top, top, top, 0},
        {bottom, -1, bottom, bottom + 1},
        {bottom, 1, bottom + 1, bottom},
        {0, bottom, bottom, top},
        {-1, bottom, bottom, top},
        {top, bottom, -1, top},
        {bottom, top, -1, bottom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plus(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(minus(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
    EXPECT_EQ(saturated(std::numeric_limits<double>::infinity()), top);
    EXPECT_EQ(saturated(-std::numeric_limits<double>::infinity()), bottom);
    EXPECT_EQ(saturated(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(saturated(-9223372036854775808.0), bottom);
}

TEST(Saturating, FarOffTimesStillMakeADate) {
    constexpr std::int64_t origin = 978307200000; // 2001-01-01 UTC
    EXPECT_EQ(dateAfter(0, origin), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(dateAfter(1.5, origin).toMSecsSinceEpoch(), origin + 1500);
    EXPECT_EQ(dateAfter(9223372000000000.0, origin).date(), QDate(9999, 12, 31));
    EXPECT_EQ(dateAfter(-1e300, origin).date(), QDate(1, 1, 1));
    EXPECT_EQ(dateAfter(std::numeric_limits<double>::quiet_NaN(), origin), dateAfter(0, origin));
}

} // namespace
} // namespace tuvela
