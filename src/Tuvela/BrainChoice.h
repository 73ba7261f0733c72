#pragma once

// The brain kind and effort as the settings keep them, and the few facts of the brain catalogue
// that the settings' choices are checked against. The two types are the catalogue's own once it
// is linked in; until then these enumerations stand in with the same cases.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

enum class SettingsBrainKind { codex, claude, gemini, openrouter };
enum class SettingsEffort { low, medium, high, xhigh };

namespace BrainChoice {

const QList<SettingsBrainKind>& kinds();
QString rawValue(SettingsBrainKind kind);
// Exact raw values only.
std::optional<SettingsBrainKind> kindFrom(const QString& raw);

const QList<SettingsEffort>& allEfforts();
QString rawValue(SettingsEffort effort);
std::optional<SettingsEffort> effortFrom(const QString& raw);

// The ids of the kind's models; never empty, the default first.
QStringList models(SettingsBrainKind kind);
// The effort levels a model accepts, in order.
QList<SettingsEffort> efforts(const QString& model);
// Whether the kind's agent program is on this computer's search path.
bool isInstalled(SettingsBrainKind kind);

} // namespace BrainChoice

} // namespace tuvela
