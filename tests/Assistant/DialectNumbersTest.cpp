// Numbers in the agent programs' lines, at and beyond the ends of the 64-bit range: every count is
// read saturated and summed without overflowing, and a request id out of range answers nothing.
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "BrainDoubles.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The ceiling of a saturated count, expected wherever one number in a line, or the sum of several,
// goes past it.
constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();

// Feeds the lines straight into heard, with no child started, and returns the token reports in
// order. The sink is set before the first line, since a report made earlier would be lost.
std::vector<Tokens> heardBy(JSONBrain& brain, const std::vector<const char*>& lines) {
    test::TokenLog tokens;
    brain.setOnTokens(tokens.sink());
    for (const char* line : lines)
        brain.heard(Json::parse(line));
    return tokens.all();
}

// The input count includes the cached part, which is taken off it: 30 with 12 cached gives 18
// fresh, 12 cached and 7 output. Numbers are clamped to 0..top before the subtraction, so the last
// case gives top - top = 0, not the difference of the two huge numbers.
TEST(DialectNumbers, CodexTokenUpdatesSaturate) {
    struct Case {
        const char* last;
        Tokens tokens;
    } cases[] = {
        {R"({"inputTokens":30,"cachedInputTokens":12,"outputTokens":7})", Tokens(18, 12, 7)},
        {R"({"inputTokens":-9223372036854775808,"cachedInputTokens":1,"outputTokens":9e81})", Tokens(0, 1, top)},
        {R"({"inputTokens":9223372036854775807,"cachedInputTokens":-1,"outputTokens":18446744073709551615})",
         Tokens(top, 0, top)},
        {R"({"inputTokens":92233720368547758081,"cachedInputTokens":2e19,"outputTokens":-2e19})", Tokens(0, top, 0)},
    };
    for (const Case& c : cases) {
        CodexBrain brain("gpt-6.1-terra", Effort::low, "", Launch{"/bin/true", {}, {}, {}});
        const std::string line =
            std::string(R"({"method":"thread/tokenUsage/updated","params":{"tokenUsage":{"last":)") + c.last + "}}}";
        EXPECT_EQ(heardBy(brain, {line.c_str()}), std::vector<Tokens>{c.tokens}) << c.last;
    }
}

// Counts add up over the messages of a turn and come out as one report at the result line. In the
// first case top + 1 stays at top, and the second message's 5 and 5 must not wrap it round. In the
// second case negative counts read as 0, and so do the counts that no line gives.
TEST(DialectNumbers, ClaudeMessageStartsAndUsagesSaturate) {
    struct Case {
        std::vector<const char*> lines;
        Tokens tokens;
    } cases[] = {
        {{R"({"type":"stream_event","event":{"type":"message_start","message":{"usage":
             {"input_tokens":9223372036854775807,"cache_creation_input_tokens":1,"cache_read_input_tokens":9e81}}}})",
          R"({"type":"stream_event","event":{"type":"message_start","message":{"usage":
             {"input_tokens":5,"cache_read_input_tokens":5}}}})",
          R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":18446744073709551615}}})",
          R"({"type":"stream_event","event":{"type":"message_delta","usage":{"output_tokens":3}}})",
          R"({"type":"result","is_error":false})"},
         Tokens(top, top, top)},
        {{R"({"type":"stream_event","event":{"type":"message_start","message":{"usage":
             {"input_tokens":-9223372036854775808,"cache_creation_input_tokens":-1}}}})",
          R"({"type":"result"})"},
         Tokens(0, 0, 0)},
    };
    for (const Case& c : cases) {
        ClaudeBrain brain(Launch{"/bin/true", {}, {}, {}});
        EXPECT_EQ(heardBy(brain, c.lines), std::vector<Tokens>{c.tokens}) << c.lines.front();
    }
}

// No call is waiting here, so each id must be passed over without an exception, whether it is a
// huge integer or a floating-point number.
TEST(DialectNumbers, AnswersWithIdsOutOfRangeAreDropped) {
    CodexBrain brain("gpt-6.1-terra", Effort::low, "", Launch{"/bin/true", {}, {}, {}});
    for (const char* line : {R"({"id":9e81,"result":{}})", R"({"id":92233720368547758081,"error":{"message":"x"}})",
                             R"({"id":-1e300,"result":{}})", R"({"id":18446744073709551615,"result":{}})"})
        EXPECT_NO_THROW(brain.heard(Json::parse(line))) << line;
    EXPECT_FALSE(brain.isAlive());
}

} // namespace
} // namespace tuvela
