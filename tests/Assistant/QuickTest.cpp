#include "Assistant/Quick.h"

#include <gtest/gtest.h>

#include <optional>

namespace tuvela {
namespace {

using M = Quick::Match;

QString u(const char* text) {
    return QString::fromUtf8(text);
}

std::string describe(const std::optional<M>& m) {
    if (!m)
        return "none";
    const char* kinds[] = {"open", "close", "stop", "report", "rest"};
    return std::string(kinds[int(m->kind)]) + " " + m->app.toStdString();
}

std::string describe(const std::optional<QString>& name) {
    return name ? name->toStdString() : "none";
}

const QStringList installed = {"Safari", "Notes", "Mousepad", "Galculator", "Google Chrome", "Telegram"};

TEST(Quick, Match) {
    struct Case {
        const char* text;
        std::optional<M> expected;
    };
    const Case cases[] = {
        // Stop: at most two words, all of them stop words, fillers aside.
        {"Стоп!", M::stop()},
        {"стоп стоп", M::stop()},
        {"стоп, будь ласка", M::stop()},
        {"Тувела, хватит", M::stop()},
        {"стоп зупинись досить", std::nullopt},
        {"стоп машина", std::nullopt},
        // Rest: whole phrases once the pause words fall away.
        {"поки що відпочивай", M::rest()},
        {"можеш відпочити", M::rest()},
        {"Тувела, стань на паузу", M::rest()},
        {"Stop listening", M::rest()},
        {"відпочивай друже", std::nullopt},
        // Report: a sending verb, a log word, nothing outside the report words.
        {"надішли журнал розробникам", M::report()},
        {"скинь лог файл", M::report()},
        {"скинь лог-файли", M::report()},
        {"надішли свої логи на сервер", M::report()},
        {"надішли лог сусідові", std::nullopt},
        {"надішли свій", std::nullopt},
        {"скинь файл", std::nullopt},
        {"надішли журнал файл", std::nullopt},
        // Open and close: the verb and one to three words of a name.
        {"відкрий мені будь ласка нотатки", M::open("Notes")},
        {"Відкрий сафарі", M::open("Safari")},
        {"закрий Safari", M::close("Safari")},
        {"quit the app telegram", M::close("Telegram")},
        // A Cyrillic word that transliterates exactly to the listed Latin name.
        {"запусти моусепад", M::open("Mousepad")},
        // And one that is only close to it (2 of 8).
        {"запусти мауспад", M::open("Mousepad")},
        {"закрий телеграм", M::close("Telegram")},
        {"відкрий google chrome", M::open("Google Chrome")},
        {"відкрий гугл хром", M::open("Google Chrome")},
        {"відкрий", std::nullopt},
        {"відкрий нотатки і ще три слова", std::nullopt},
        {"відкрий пасьянс", std::nullopt},
        {"покажи сафарі", std::nullopt},
        // "Calendar" is an alias's program, but not installed.
        {"відкрий календар", std::nullopt},
        {"", std::nullopt},
        {"будь ласка", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(Quick::match(u(c.text), installed)), describe(c.expected)) << c.text;
}

TEST(Quick, AliasNeedsItsProgramInTheList) {
    EXPECT_EQ(describe(Quick::match(u("відкрий нотатки"), {"Safari"})), "none");
    EXPECT_EQ(describe(Quick::match(u("відкрий калькулятор"), {"Galculator", "Calculator"})), "open Calculator");
    // Localized names in the list are matched as they stand.
    EXPECT_EQ(describe(Quick::match(u("відкрий калькулятор"), {u("Калькулятор")})), describe(M::open(u("Калькулятор"))));
}

// The spoken names of kinds of programs reach what this desktop has of that kind, by the menu
// categories of its desktop entries; a program of the alias's own name still comes first.
TEST(Quick, AKindOfProgramIsFoundByItsMenuCategory) {
    const ProgramNames::Categories categories{
        {"Chromium", {"Network", "WebBrowser"}},       {"chromium", {"Network", "WebBrowser"}},
        {"Galculator", {"Utility"}},                   {"Калькулятор GNOME", {"GNOME", "Utility", "Calculator"}},
        {"XTerm", {"System", "TerminalEmulator"}},     {"Mousepad", {"Utility", "TextEditor"}},
    };
    const QStringList installed{"Chromium", "Galculator", "Mousepad", "XTerm", "chromium", u("Калькулятор GNOME")};
    struct Case {
        const char* phrase;
        QStringList names;
        std::string expected;
    };
    const Case cases[] = {
        {"відкрий хром", installed, "open Chromium"},
        {"відкрий гугл хром", installed, "open Chromium"},
        {"відкрий калькулятор", installed, describe(M::open(u("Калькулятор GNOME")))},
        {"закрий термінал", installed, "close XTerm"},
        {"відкрий нотатки", installed, "open Mousepad"},
        {"відкрий заметки", installed, "open Mousepad"},
        {"відкрий хром", installed + QStringList{"Google Chrome"}, "open Google Chrome"},
        {"відкрий калькулятор", {"Galculator", "Mousepad"}, "none"},
        {"відкрий сафарі", installed, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(Quick::match(u(c.phrase), c.names, categories)), c.expected) << c.phrase;
    EXPECT_EQ(Quick::leading(u("відкрий хром і знайди погоду"), installed, categories), std::optional<QString>("Chromium"));
    // Without categories only the names count, as before.
    EXPECT_EQ(describe(Quick::match(u("відкрий хром"), installed)), "none");
}

TEST(Quick, Leading) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {"відкрий сафарі і знайди погоду", "Safari"},
        {"Тувела, відкрий мені нотатки та напиши список", "Notes"},
        {"відкрий сафарі", nullptr},
        // A last "і" may begin a longer name, unless a comma closed the name.
        {"відкрий сафарі і", nullptr},
        {"відкрий сафарі,", "Safari"},
        {"відкрий гугл хром, потім", "Google Chrome"},
        {"закрий сафарі і знайди погоду", nullptr},
        {"знайди погоду", nullptr},
        {"тувела", nullptr},
        {"відкрий і знайди", nullptr},
        {"відкрий раз два три чотири і далі", nullptr},
        {"відкрий пасьянс і грай", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> expected = c.expected ? std::optional(u(c.expected)) : std::nullopt;
        EXPECT_EQ(describe(Quick::leading(u(c.text), installed)), describe(expected)) << c.text;
    }
}

TEST(Quick, App) {
    struct Case {
        const char* name;
        QStringList names;
        const char* expected; // nullptr: none
    };
    const Case cases[] = {
        {"Safari", {"Notes", "Safari"}, "Safari"},
        {"  SAFARI! ", {"Safari"}, "Safari"},
        // Too short to guess: only equality or an alias finds it.
        {"фо", {"Fox"}, nullptr},
        {"фо", {"Фо"}, "Фо"},
        {"фото", {"Photos"}, "Photos"},
        {"x", {"X"}, "X"},
        // Close enough (1 of 8) and too far (3 of 10).
        {"телеграм", {"Telegrab"}, "Telegrab"},
        {"калькулятор", {"Galculator"}, nullptr},
        // The lowest score wins; a tie keeps the earlier name.
        {"телеграм", {"Telegrab", "Telegram"}, "Telegram"},
        {"телеграм", {"Telegrax", "Telegrab"}, "Telegrax"},
        {"телеграм", {"Telegrab", "Telegrax"}, "Telegrab"},
        // Equality comes before aliases and guesses, in list order.
        {"notes", {"Notes!", "notes"}, "Notes!"},
        {"", {"Safari"}, nullptr},
        {"сафарі", {}, nullptr},
        // The desktop's settings and file manager, by their entries on this desktop.
        {"налаштування", {"Mousepad", "org.gnome.Settings", "Settings"}, "org.gnome.Settings"},
        {"параметри", {"System Settings"}, "System Settings"},
        {"настройки", {"Thunar", "xfce-settings-manager"}, "xfce-settings-manager"},
        {"файндер", {"Mousepad", "thunar", "Thunar File Manager"}, "thunar"},
        {"файндер", {"Dolphin"}, "Dolphin"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> expected = c.expected ? std::optional(u(c.expected)) : std::nullopt;
        EXPECT_EQ(describe(Quick::app(u(c.name), c.names)), describe(expected)) << c.name;
    }
}

TEST(Quick, Levenshtein) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    };
    const Case cases[] = {
        {"", "", 0},       {"", "abc", 3},          {"abc", "", 3},       {"kitten", "sitting", 3},
        {"abc", "abc", 0}, {"flaw", "lawn", 2},
        // Counted in characters: a pictograph or a letter with its mark is one.
        {"a👍b", "ab", 1}, {"e\u0301x", "ex", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quick::levenshtein(u(c.a), u(c.b)), c.distance) << c.a << " / " << c.b;
}

} // namespace
} // namespace tuvela
