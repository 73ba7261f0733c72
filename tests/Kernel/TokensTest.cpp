#include "Kernel/Tokens.h"

#include <gtest/gtest.h>

#include <limits>

namespace tuvela {
namespace {

constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();

TEST(Tokens, ConstructorStoresNegativesAsZero) {
    const Tokens tokens(-5, 3, -1);
    EXPECT_EQ(tokens, Tokens::raw(0, 3, 0));
    EXPECT_EQ(tokens.total(), 3);
}

TEST(Tokens, AdditionIsFieldByFieldAndNeverBelowZero) {
    const Tokens read = Tokens::raw(-5, 0, 2);
    EXPECT_EQ(read.total(), -3);
    EXPECT_EQ(read + Tokens(1, 0, 0), Tokens::raw(0, 0, 2));
    EXPECT_EQ(Tokens(1, 2, 3) + Tokens(10, 20, 30), Tokens::raw(11, 22, 33));
}

TEST(Tokens, SumsAndTotalsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(Tokens(top, 1, top - 1) + Tokens(1, top, 1), Tokens::raw(top, top, top));
    EXPECT_EQ(Tokens(top, top, top).total(), top);
    EXPECT_EQ(Tokens::raw(bottom, bottom, -1).total(), bottom);
    // The total is of the true sum, not of a sum clamped on the way.
    EXPECT_EQ(Tokens::raw(top, top, bottom).total(), top - 1);
    EXPECT_EQ(Tokens::raw(bottom, bottom, 0) + Tokens::raw(bottom, 0, 0), Tokens::raw(0, 0, 0));
}

TEST(Tokens, JsonRoundTripKeepsValuesAsWritten) {
    const auto json = nlohmann::json::parse(R"({"input": -5, "cached": 0, "output": 2, "extra": "x"})");
    const auto tokens = json.get<Tokens>();
    EXPECT_EQ(tokens, Tokens::raw(-5, 0, 2));

    const nlohmann::json written = Tokens(1200, 800, 90);
    EXPECT_EQ(written, nlohmann::json::parse(R"({"input":1200,"cached":800,"output":90})"));
    EXPECT_EQ(written.get<Tokens>(), Tokens(1200, 800, 90));
    EXPECT_EQ(nlohmann::json(Tokens(top, 0, 0)).get<Tokens>().input, top);
}

TEST(Tokens, JsonReadingRejectsMissingOrNonIntegerMembers) {
    const char* bad[] = {
        R"({"input": 1, "output": 2})",
        R"({})",
        R"([1, 2, 3])",
        R"({"input": 1, "cached": "0", "output": 2})",
        R"({"input": 1, "cached": 1.5, "output": 2})",
        R"({"input": 1, "cached": null, "output": 2})",
        R"({"input": 18446744073709551615, "cached": 0, "output": 2})",
    };
    for (const char* text : bad)
        EXPECT_THROW(nlohmann::json::parse(text).get<Tokens>(), nlohmann::json::exception) << text;
}

} // namespace
} // namespace tuvela
