/*
 * Feeds single lines of a streamed chat answer to ChatEvent::read and compares the text, error,
 * token counts and end mark that come out. Lines that are malformed, foreign or out of range must
 * give empty fields or limits, not a failure.
 */
#include "Assistant/ChatEvent.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// Counts too large for 64 signed bits are cut to this limit, so 9e81 reads as top; a negative
// cached count reads as 0.
constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();

TEST(ChatEvent, ReadsEachLineOfTheStream) {
    struct Case {
        const char* line;
        QString text;
        // An error object without any fields still counts as an error, with default values, and is
        // not the same as nullopt.
        std::optional<ServiceError> error;
        // Prompt tokens include the cached ones, which are taken off: 1200 with 1000 cached gives
        // 200. With 5 and an oversized cached count the result stops at 0.
        std::optional<Tokens> tokens;
        // Set by [DONE] or by a finish_reason that is not null; the last text may share its line
        // with the end mark.
        bool end = false;
    } cases[] = {
        {R"(data: {"choices":[{"delta":{"content":"Так"}}]})", QStringLiteral(u"Так"), std::nullopt, std::nullopt},
        {R"(data:{"choices":[{"delta":{"content":5}},{"delta":{"content":"b"}}]})", {}, std::nullopt, std::nullopt},
        {R"(data: {"choices":[7]})", {}, std::nullopt, std::nullopt},
        {R"(data: {"error":{"code":429,"message":"Rate limited"}})", {}, ServiceError{429, "Rate limited"}, std::nullopt},
        {R"(data: {"error":{}})", {}, ServiceError{}, std::nullopt},
        {R"(data: {"choices":[{"delta":{"content":"."},"finish_reason":"stop"}]})", ".", std::nullopt, std::nullopt, true},
        {R"(data: {"choices":[{"delta":{"content":"."},"finish_reason":null}]})", ".", std::nullopt, std::nullopt},
        {R"(data: {"usage":{"prompt_tokens":1200,"completion_tokens":40,"prompt_tokens_details":{"cached_tokens":1000}}})",
         {}, std::nullopt, Tokens(200, 1000, 40)},
        {R"(data: {"usage":{"prompt_tokens":18446744073709551615,"completion_tokens":9e81,
            "prompt_tokens_details":{"cached_tokens":-9223372036854775808}}})", {}, std::nullopt, Tokens(top, 0, top)},
        {R"(data: {"usage":{"prompt_tokens":5,"prompt_tokens_details":{"cached_tokens":2e19}}})", {}, std::nullopt,
         Tokens(0, top, 0)},
        {"data: [DONE]", {}, std::nullopt, std::nullopt, true},
        {"data:[DONE]", {}, std::nullopt, std::nullopt, true},
        {": OPENROUTER PROCESSING", {}, std::nullopt, std::nullopt},
        {R"({"choices":[{"delta":{"content":"no data: prefix"}}]})", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ChatEvent event = ChatEvent::read(QString::fromUtf8(c.line));
        EXPECT_EQ(event.text, c.text) << c.line;
        EXPECT_EQ(event.error, c.error) << c.line;
        EXPECT_EQ(event.end, c.end) << c.line;
        EXPECT_EQ(event.tokens, c.tokens) << c.line;
    }
}

} // namespace
} // namespace tuvela
