/*
 * Checks what the work tab offers for given settings and facts, with no window involved.
 * WorkTab::view turns Settings and Facts into cards and pickers, WorkTab::state works out one
 * card, and the pick functions return changed settings that are fed back into view. The tables
 * drive the cases where a missing program, a sign-in answer, a key or a list of hosts alters the
 * outcome.
 */
#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/WorkTab.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(WorkTab, CardStatesByProgramSignInAndKey) {
    struct Case {
        BrainKind kind;
        bool installed;
        // No value leaves the kind out of facts.signedIn, which differs from a stored false: for
        // an installed program the first gives an unknown card, the second a card that asks for
        // the sign-in.
        std::optional<bool> signedIn;
        QString key;
        CardState state;
    };
    const QList<Case> cases{
        {BrainKind::claude, false, std::nullopt, "", CardState::needs("не знайдено на цьому комп'ютері")},
        // A missing program stays missing whatever an older answer said.
        {BrainKind::codex, false, true, "", CardState::needs("не знайдено на цьому комп'ютері")},
        {BrainKind::codex, true, std::nullopt, "", CardState::unknown()},
        {BrainKind::codex, true, true, "", CardState::ready()},
        {BrainKind::gemini, true, false, "", CardState::needs("знайдено, але вхід не виконано")},
        {BrainKind::openrouter, true, std::nullopt, "", CardState::needs("потрібен ключ")},
        {BrainKind::openrouter, true, std::nullopt, "sk-or-1", CardState::ready()},
    };
    for (const Case& c : cases) {
        Facts facts;
        facts.installed[c.kind] = c.installed;
        // The entry is made just when there is an answer; writing false in its place would turn
        // "not known yet" into "not signed in".
        if (c.signedIn)
            facts.signedIn[c.kind] = *c.signedIn;
        facts.keys["openrouter"] = c.key;
        EXPECT_EQ(WorkTab::state(c.kind, facts), c.state) << text(c.kind).toStdString();
    }
}

TEST(WorkTab, CardsInTheirOrderWithTheChosenBrain) {
    Settings settings;
    settings.brain = BrainKind::claude;
    const WorkView view = WorkTab::view(settings, Facts{});
    QStringList ids, titles;
    for (const Card& card : view.brains.cards) {
        ids << card.id;
        titles << card.title;
    }
    EXPECT_EQ(ids, QStringList({"claude", "codex", "gemini", "openrouter"}));
    EXPECT_EQ(titles, QStringList({"Claude", "ChatGPT", "Gemini", "OpenRouter"}));
    EXPECT_EQ(view.brains.chosen, "claude");
    // Four cards in two columns make two rows of two.
    EXPECT_EQ(view.brains.columns, 2);
    EXPECT_FALSE(view.key);
    EXPECT_FALSE(view.otherModel);
}

TEST(WorkTab, OpenRouterTakesAKeyAndAModelOfTheOwnersChoice) {
    Settings settings;
    settings.brain = BrainKind::openrouter;
    // A host is named on purpose. With hosts set, a Claude brain gets a computer picker, so the
    // missing picker below comes from the kind of brain and not from a lack of hosts.
    settings.hosts = "studio";
    WorkView view = WorkTab::view(settings, Facts{});
    EXPECT_TRUE(view.key);
    EXPECT_EQ(view.keysPage, keysPage(BrainKind::openrouter).value());
    EXPECT_TRUE(view.otherModel);
    EXPECT_FALSE(view.host) << "OpenRouter runs nowhere";
    // The number of models offered before an own one is typed, the baseline for the checks after
    // it.
    const int listed = view.model.options.size();

    // An id without a slash yields no settings at all, so a half-typed name cannot replace the
    // chosen model.
    EXPECT_FALSE(WorkTab::otherModel(settings, "no-slash"));
    const std::optional<Settings> typed = WorkTab::otherModel(settings, "maker/own-model");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->model(), "maker/own-model");
    view = WorkTab::view(*typed, Facts{});
    // The own model is added behind the listed ones. Stops the test on a wrong size, because
    // last() below needs a list that isn't empty.
    ASSERT_EQ(view.model.options.size(), listed + 1);
    EXPECT_EQ(view.model.options.last().title, "maker/own-model");
    // Indexes count from zero, so with n listed models the added one sits at index n, which is the
    // old size.
    EXPECT_EQ(view.model.selected, listed);
}

TEST(WorkTab, ModelsAndEffortsOfTheChosenKind) {
    // Goes through each model of each kind: picks it, builds the view from the returned settings
    // and expects the picker to stand on that same model. The efforts offered must be those of the
    // model, in the same order, so a change of model may change that list too.
    for (const BrainKind kind : allBrainKinds()) {
        Settings settings;
        settings.brain = kind;
        for (const BrainModel& model : models(kind)) {
            const Settings picked = WorkTab::pickModel(settings, model.id);
            const WorkView view = WorkTab::view(picked, Facts{});
            EXPECT_EQ(view.model.value(), model.id);
            EXPECT_EQ(view.model.options.size(), models(kind).size());
            QList<Effort> shown;
            for (const auto& option : view.effort.options)
                shown << option.value;
            EXPECT_EQ(shown, efforts(model.id)) << model.id.toStdString();
            // The picker and the settings must agree on the effort even though none was picked
            // here.
            EXPECT_EQ(view.effort.value(), picked.effort());
        }
    }
    Settings settings;
    settings.brain = BrainKind::codex;
    const Settings deep = WorkTab::pickEffort(settings, Effort::xhigh);
    // The effort is stored under the id of the brain in use, so another brain's effort isn't
    // touched by this pick.
    EXPECT_EQ(deep.efforts.value("codex"), Effort::xhigh);
    EXPECT_EQ(WorkTab::view(deep, Facts{}).effort.options[3].title, "Дуже глибоко");
}

TEST(WorkTab, TheComputerPicker) {
    struct Case {
        const char* name;
        QString hosts, brainHost;
        bool installed;
        // No value means that no picker is expected; otherwise these are its options in order.
        std::optional<QStringList> titles;
        QString chosen;
    };
    // Hosts may be parted by blanks or commas, and a repeated one is listed once. "a b,a" with the
    // brain host "c" gives this computer, a, b and then c, which is added though the hosts don't
    // name it. This computer is offered just when the program is installed on it; without it the
    // first host is the chosen one.
    const QList<Case> cases{
        {"no hosts and no brain host: none", "", "", true, std::nullopt, ""},
        {"hosts a, b, a and brain host c", "a b,a", "c", true,
         QStringList({"на цьому комп'ютері", "на a", "на b", "на c"}), "c"},
        {"installed here and no brain host: here", "a", "", true, QStringList({"на цьому комп'ютері", "на a"}), ""},
        {"missing here: only the hosts, the first chosen", "a b", "", false, QStringList({"на a", "на b"}), "a"},
        {"only a brain host", "", "far", false, QStringList({"на far"}), "far"},
    };
    for (const Case& c : cases) {
        // Puts the case's name into each failure message of this round, since the checks below are
        // shared by the whole table.
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.brain = BrainKind::claude;
        settings.hosts = c.hosts;
        settings.brainHost = c.brainHost;
        Facts facts;
        facts.installed[BrainKind::claude] = c.installed;
        const WorkView view = WorkTab::view(settings, facts);
        // Both sides must agree on whether there is a picker. Stopping here on a mismatch keeps
        // the code below from reading an empty optional.
        ASSERT_EQ(view.host.has_value(), c.titles.has_value());
        if (!view.host)
            continue;
        EXPECT_EQ(view.host->titles(), *c.titles);
        EXPECT_EQ(view.host->value(), c.chosen);
    }
    Settings settings;
    EXPECT_EQ(WorkTab::pickHost(settings, "b").brainHost, "b");
}

} // namespace
} // namespace tuvela
