#include "Kernel/Ways.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

struct Adding {
    const char* what;
    const char* way;
    const char* app;
    const char* text;
    const char* expected;
};

TEST(Ways, Adding) {
    const Adding cases[] = {
        {"new section in an empty text", "Вставити текст: cmd+v", "Safari", "",
         "\n## Safari\n- Вставити текст: cmd+v\n"},
        {"new section after others, trailing blank lines dropped", "x", "Safari", "intro\n## Mail\n- a\n\n \t\n\n",
         "intro\n## Mail\n- a\n\n## Safari\n- x\n"},
        {"same key replaces the old line", "вставити ТЕКСТ: через меню", "Safari",
         "## Safari\n- Вставити текст: cmd+v\n", "## Safari\n- вставити ТЕКСТ: через меню\n"},
        {"another key is appended", "копіювати: cmd+c", "Safari", "## Safari\n- Вставити текст: cmd+v\n",
         "## Safari\n- Вставити текст: cmd+v\n- копіювати: cmd+c\n"},
        {"a leading colon is skipped in keys", ":Вставити, текст: меню", "Safari",
         "## Safari\n- вставити текст::cmd+v\n- інше\n", "## Safari\n- інше\n- :Вставити, текст: меню\n"},
        {"same program by its words", "x: 1", "Google-Chrome", "## Google Chrome\n- y: 2",
         "## Google Chrome\n- y: 2\n- x: 1\n"},
        {"way lines joined, ends trimmed", " \u00a0a\nb\t", "Safari", "## Safari", "## Safari\n- a; b\n"},
        {"every line break kind joins the way", "a\r\nb\rc\u2028d\u2029e\u0085f\n\ng", "Safari", "## Safari",
         "## Safari\n- a; b; c; d; e; f; ; g\n"},
        {"blank lines inside go, one follows, other sections stay", "new: 1", "Safari",
         "top\n## Safari\n\n- a: 1\n\n  \n- b: 2\n## Mail\n- m\n\n", "top\n## Safari\n- a: 1\n- b: 2\n- new: 1\n\n## Mail\n- m"},
        {"indented bullets are ordinary lines", "x: 2", "Safari", "## Safari\n  - x: 1\n",
         "## Safari\n  - x: 1\n- x: 2\n"},
        {"look-alike headings are not the section", "x", "Safari", "##Safari\n### Safari\n- y",
         "##Safari\n### Safari\n- y\n\n## Safari\n- x\n"},
        {"only the first of two sections changes", "k: new", "Safari", "## Safari\n- k: old\n## safari\n- k: other\n",
         "## Safari\n- k: new\n\n## safari\n- k: other"},
        {"twelve lines at most, remarks counted", "m: 13", "Safari",
         "## Safari\nremark\n- 2\n- 3\n- 4\n- 5\n- 6\n- 7\n- 8\n- 9\n- 10\n- 11\n- 12\n",
         "## Safari\n- 2\n- 3\n- 4\n- 5\n- 6\n- 7\n- 8\n- 9\n- 10\n- 11\n- 12\n- m: 13\n"},
        {"a replaced line does not count", "3: new", "Safari",
         "## Safari\n- 1\n- 2\n- 3\n- 4\n- 5\n- 6\n- 7\n- 8\n- 9\n- 10\n- 11\n- 12",
         "## Safari\n- 1\n- 2\n- 4\n- 5\n- 6\n- 7\n- 8\n- 9\n- 10\n- 11\n- 12\n- 3: new\n"},
        // A heading is one line, whatever the name holds.
        {"a name with line breaks makes one heading", "x", "Safari\n## Mail\r\n\r\nBeta", "",
         "\n## Safari ## Mail Beta\n- x\n"},
        {"line breaks at the ends of a name go", "x", "\u2028 Safari\r", "", "\n## Safari\n- x\n"},
        // A way without words before its colon is about nothing: it replaces no line.
        {"an empty key replaces nothing", ":::", "Safari", "## Safari\n- :::\n- !!!: y\n- a: b\n",
         "## Safari\n- :::\n- !!!: y\n- a: b\n- :::\n"},
        {"punctuation before the colon is an empty key", "!!!: x", "Safari", "## Safari\n- ...: y\n- \n",
         "## Safari\n- ...: y\n- \n- !!!: x\n"},
        {"an empty way changes nothing", " \t\u3000", "Safari", "## Safari\n- a\n\n\n", "## Safari\n- a\n\n\n"},
    };
    for (const Adding& c : cases)
        EXPECT_EQ(Ways::adding(u(c.way), u(c.app), u(c.text)), u(c.expected)) << c.what;
}

TEST(Ways, AddedLinesReadBack) {
    QString text;
    text = Ways::adding(u("відкрити: ctrl+o"), u("Mouse\npad"), text);
    text = Ways::adding(u("a\u2029b"), u("Mouse pad"), text);
    EXPECT_EQ(Ways::of(u("mouse-pad"), text), QStringList({u("відкрити: ctrl+o"), u("a; b")}));
    EXPECT_TRUE(Ways::of(u("pad"), text).isEmpty());
    // A line break before a combining mark: the mark sits on the heading's space then.
    const QString name = u("Ed\n\u0301itor");
    text = Ways::adding(u("save: ctrl+s"), name, text);
    text = Ways::adding(u("quit: ctrl+q"), name, text);
    EXPECT_EQ(text.count(u("## Ed")), 1) << text.toStdString();
    EXPECT_EQ(Ways::of(name, text), QStringList({u("save: ctrl+s"), u("quit: ctrl+q")}));
}

TEST(Ways, Of) {
    const QString text = u("- before\n## Safari\n-  spaced \n  - indented\nremark\n- x\n##Mail\n- y\n"
                           "## Mail\nnone\n## safari\n- second\n");
    EXPECT_EQ(Ways::of(u("SAFARI"), text), QStringList({u(" spaced "), u("x"), u("y")}));
    EXPECT_TRUE(Ways::of(u("Mail"), text).isEmpty());
    EXPECT_TRUE(Ways::of(u("Chrome"), text).isEmpty());
    EXPECT_TRUE(Ways::of(u("Safari"), u("")).isEmpty());
}

} // namespace
} // namespace tuvela
