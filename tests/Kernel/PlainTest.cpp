#include "Kernel/Plain.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(Plain, TerminalEscapesAndControlsAreRemoved) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // Coloured tracing as an agent program writes it to its standard error.
        {"\x1b[2m2026-05-01T10:00:00.123Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mcodex_core\x1b[0m: stream lost",
         "2026-05-01T10:00:00.123Z ERROR codex_core: stream lost"},
        {"\x1b[1;38;5;208mwarm\x1b[39;49m", "warm"},
        {"\x1b]0;title\x07" "after", "after"},
        {"\x1b]8;;https://x\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"\x1b(Bplain\x1b" "7", "plain"},
        {"line\r\nnext\tcol\x07\x08", "line\nnext\tcol"},
        {"кирилиця \x1b[32mзелена\x1b[m", "кирилиця зелена"},
        {"cut \x1b[3", "cut "},
        {"\x1b", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutEscapes(u(c.text)), u(c.expected)) << c.text;
}

TEST(Plain, ACutTextStartsAtItsFirstWholeLineOrWord) {
    const struct {
        const char* tail;
        const char* expected;
    } cases[] = {
        {"ing failed\nfatal: boom", "fatal: boom"},
        {"ing failed\nfatal: boom\n", "fatal: boom\n"},
        {"ost connection to the service", "connection to the service"},
        {"onewordonly", "onewordonly"},
        {"tail\n", "tail\n"},
        {"а ось\nкінець", "кінець"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromWholeLine(u(c.tail)), u(c.expected)) << c.tail;
}

} // namespace
} // namespace tuvela
