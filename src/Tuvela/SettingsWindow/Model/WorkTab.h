#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>

namespace tuvela {

// Who does the work: the brain, its model and effort, and the computer it runs on.
struct WorkView {
    CardGrid brains;
    bool key = false; // the OpenRouter key row
    QString keysPage;
    Picker<QString> model;
    bool otherModel = false; // the "Інша модель" field
    Picker<Effort> effort;
    std::optional<Picker<QString>> host;
    bool operator==(const WorkView&) const = default;
};

namespace WorkTab {

inline const QString openrouterAccount = QStringLiteral("openrouter");

// What a brain kind's card says about its program here.
CardState state(BrainKind kind, const Facts& facts);
WorkView view(const Settings& settings, const Facts& facts);

Settings pickBrain(Settings settings, BrainKind kind);
Settings pickModel(Settings settings, const QString& id);
// A model id typed by the owner; none unless it names its maker ("maker/model").
std::optional<Settings> otherModel(Settings settings, const QString& id);
Settings pickEffort(Settings settings, Effort effort);
Settings pickHost(Settings settings, const QString& host);

} // namespace WorkTab

} // namespace tuvela
