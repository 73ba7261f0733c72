#include "Tuvela/SelfTest/SpeechScenario.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvela {
namespace {

struct Partial {
    const char* text;
    bool paused;
    double at;
};

struct Case {
    const char* what;
    std::vector<Partial> partials; // what a scripted recogniser makes of the growing phrase
    std::optional<double> opened;
};

// An opening counts when the phrase starts with the program and goes on, when a later partial
// result repeats it, or at a pause; the first moment stays.
TEST(EarlyOpening, CountsAnOpeningThatTheStartRepeatOrPauseConfirms) {
    const Case cases[] = {
        {"the name alone, once", {{"Відкрий Телеграм", false, 1.0}}, std::nullopt},
        {"the name alone, repeated", {{"Відкрий Телеграм", false, 1.0}, {"Відкрий Телеграм", false, 1.5}}, 1.5},
        {"the name alone, at a pause", {{"Відкрий Телеграм", true, 1.0}}, 1.0},
        {"the name and more words", {{"Відкрий Телеграм, знайди", false, 1.2}}, 1.2},
        {"another program before", {{"Відкрий сафарі", false, 0.8}, {"Відкрий Телеграм", false, 1.0}}, std::nullopt},
        {"the first moment stays",
         {{"Відкрий Телеграм, знайди", false, 1.2}, {"Відкрий Телеграм, знайди колегу", true, 2.0}},
         1.2},
        {"no program at all", {{"Знайди колегу", true, 1.0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EarlyOpening opening({"Telegram", "Safari", "Notes"}, "Telegram");
        for (const Partial& p : c.partials)
            opening.heard(QString::fromUtf8(p.text), p.paused, p.at);
        EXPECT_EQ(opening.at(), c.opened) << c.what;
    }
}

} // namespace
} // namespace tuvela
