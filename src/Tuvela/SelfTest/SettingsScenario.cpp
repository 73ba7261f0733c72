/*
 * Checks the rules of the settings in two ways: through a live controller, where each change is
 * applied as a complete value, and on plain values that need no controller. The controller part
 * runs in a fixed order, as the default model can only be seen while no own model is stored.
 */
#include "Tuvela/SelfTest/SettingsScenario.h"

#include "Tuvela/Core/Controller.h"
#include "Tuvela/SelfTest/SelfTest.h"

namespace tuvela {

void settingsOnController(SelfTest& test, Controller& controller, const std::function<void()>& chosen) {
    // Each change a whole value through the controller, which acts on it as on any other.
    auto change = [&](auto edit) {
        // Edits a copy, so the controller receives one finished change and never a half-edited
        // state.
        Settings next = controller.settings();
        edit(next);
        controller.setSettings(next);
    };
    // With the openrouter entry removed, model() has to fall back to the brain's default, which
    // the check below names.
    change([](Settings& s) {
        s.brain = BrainKind::openrouter;
        s.models.remove(QStringLiteral("openrouter"));
    });
    chosen();
    const Settings& now = controller.settings();
    test.check(now.effectiveHost().isEmpty() && isInstalled(now.brain) &&
                   now.model() == QLatin1String("anthropic/claude-haiku-5.5"),
               QStringLiteral("a key needs no CLI and no other computer"), now.model());
    change([](Settings& s) { s.models.insert(QStringLiteral("openrouter"), QStringLiteral("maker/own")); });
    test.check(controller.settings().model() == QLatin1String("maker/own"),
               QStringLiteral("a model of the owner's own choice is kept"), QString());
    // Takes out only the model added above; the brain stays openrouter for the caller.
    change([](Settings& s) { s.models.remove(QStringLiteral("openrouter")); });
}

void settingsValues(SelfTest& test) {
    Settings made;
    made.hosts = QStringLiteral("a b");
    made.folders = {QStringLiteral("/x"), QStringLiteral("a:/y"), QStringLiteral("b:/z")};
    made.records = QStringLiteral("a");
    // Renaming a to c turns a:/y into c:/y and moves the records along; the empty new name then
    // removes b together with b:/z. /x has no computer in front and stays.
    made.rename(QStringLiteral("a"), QStringLiteral("c"));
    made.rename(QStringLiteral("b"), QString());
    test.check(made.hostList() == QStringList{QStringLiteral("c")} &&
                   made.folders == QStringList{QStringLiteral("/x"), QStringLiteral("c:/y")} &&
                   made.records == QStringLiteral("c"),
               QStringLiteral("a computer is renamed and removed with its folders"), QString());

    // Fresh settings have no folders, so the single one found here must come from the knowledge
    // key.
    const Settings old = Settings::decode(R"({"brain":"claude","knowledge":"server:/notes","hosts":"server"})");
    test.check(old.folders == QStringList{QStringLiteral("server:/notes")} && old.brain == BrainKind::claude &&
                   Settings{}.folders.isEmpty(),
               QStringLiteral("the old knowledge base is kept"), QString());
}

} // namespace tuvela
