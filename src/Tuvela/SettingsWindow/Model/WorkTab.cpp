/*
 * Builds the view of the brain settings and applies the owner's picks to them. view reads the
 * settings and facts and calls state for the mark on each brain's card. The pick functions take
 * the settings by value and return the changed copy, so nothing is stored until the caller writes
 * it. Model and effort picks are filed under the brain set at that moment, so a new brain must be
 * picked before its model.
 */
#include "Tuvela/SettingsWindow/Model/WorkTab.h"

namespace tuvela::WorkTab {

// OpenRouter is judged by its key alone. For the other kinds an absent signedIn entry gives
// unknown; only an entry that is false says the sign-in is missing.
CardState state(BrainKind kind, const Facts& facts) {
    if (kind == BrainKind::openrouter)
        return facts.key(openrouterAccount).isEmpty() ? CardState::needs(QStringLiteral("потрібен ключ"))
                                                      : CardState::ready();
    if (!facts.isInstalled(kind))
        return CardState::needs(QStringLiteral("не знайдено ") + Here::onThis);
    const auto answer = facts.signedIn.constFind(kind);
    if (answer == facts.signedIn.constEnd())
        return CardState::unknown();
    return *answer ? CardState::ready() : CardState::needs(QStringLiteral("знайдено, але вхід не виконано"));
}

WorkView view(const Settings& settings, const Facts& facts) {
    WorkView view;
    const BrainKind brain = settings.brain;
    view.brains.columns = 2;
    auto card = [&](BrainKind kind, const char* symbol, const char* note) {
        return Card{text(kind), QString::fromLatin1(symbol), title(kind), QString::fromUtf8(note), state(kind, facts)};
    };
    view.brains.cards = {
        card(BrainKind::claude, "asterisk", "Твоя підписка, через Claude Code"),
        card(BrainKind::codex, "circle.hexagongrid", "Твоя підписка, через Codex"),
        card(BrainKind::gemini, "sparkle", "Твоя підписка, через Antigravity"),
        card(BrainKind::openrouter, "key", "Один ключ на багато дешевих моделей"),
    };
    view.brains.chosen = text(brain);
    view.key = brain == BrainKind::openrouter;
    view.keysPage = keysPage(BrainKind::openrouter).value_or(QString());
    view.otherModel = brain == BrainKind::openrouter;

    const QString model = settings.model();
    QList<Option<QString>> models;
    for (const BrainModel& each : tuvela::models(brain))
        models.append({each.title, each.id, {}});
    // A current model outside the brain's list, such as one typed through otherModel, is added
    // with its id as the title, so that the picker has an option for it.
    if (std::none_of(models.begin(), models.end(), [&](const Option<QString>& o) { return o.value == model; }))
        models.append({model, model, {}});
    view.model = pickerOf(models, model);

    QList<Option<Effort>> efforts;
    for (const Effort effort : tuvela::efforts(model))
        efforts.append({title(effort), effort, {}});
    view.effort = pickerOf(efforts, settings.effort());

    // OpenRouter gets no host row; the other brains get one only when a host is listed or saved.
    if (brain != BrainKind::openrouter && (!settings.hostList().isEmpty() || !settings.brainHost.isEmpty())) {
        QList<Option<QString>> hosts;
        if (facts.isInstalled(brain))
            hosts.append({Here::onThis, QString(), {}});
        // The saved host joins the list, so it can still be picked when hostList lacks it.
        for (const QString& host : unique(settings.hostList() << settings.brainHost))
            hosts.append({QStringLiteral("на ") + host, host, {}});
        view.host = pickerOf(hosts, settings.effectiveHost([&](BrainKind kind) { return facts.isInstalled(kind); }));
    }
    return view;
}

Settings pickBrain(Settings settings, BrainKind kind) {
    settings.brain = kind;
    return settings;
}

Settings pickModel(Settings settings, const QString& id) {
    // Replaces this brain's earlier pick and leaves those of the other brains alone.
    settings.models.insert(text(settings.brain), id);
    return settings;
}

std::optional<Settings> otherModel(Settings settings, const QString& id) {
    // Only the slash is tested: "maker/model" goes on to pickModel, "model" alone gives none.
    if (!id.contains(QLatin1Char('/')))
        return std::nullopt;
    return pickModel(std::move(settings), id);
}

Settings pickEffort(Settings settings, Effort effort) {
    settings.efforts.insert(text(settings.brain), effort);
    return settings;
}

Settings pickHost(Settings settings, const QString& host) {
    settings.brainHost = host;
    return settings;
}

} // namespace tuvela::WorkTab
