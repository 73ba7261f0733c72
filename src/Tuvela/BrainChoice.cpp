#include "Tuvela/BrainChoice.h"

#include <QStandardPaths>

namespace tuvela::BrainChoice {

const QList<SettingsBrainKind>& kinds() {
    static const QList<SettingsBrainKind> all{SettingsBrainKind::codex, SettingsBrainKind::claude,
                                              SettingsBrainKind::gemini, SettingsBrainKind::openrouter};
    return all;
}

QString rawValue(SettingsBrainKind kind) {
    switch (kind) {
    case SettingsBrainKind::codex: return QStringLiteral("codex");
    case SettingsBrainKind::claude: return QStringLiteral("claude");
    case SettingsBrainKind::gemini: return QStringLiteral("gemini");
    case SettingsBrainKind::openrouter: return QStringLiteral("openrouter");
    }
    return {};
}

std::optional<SettingsBrainKind> kindFrom(const QString& raw) {
    for (const SettingsBrainKind kind : kinds())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

const QList<SettingsEffort>& allEfforts() {
    static const QList<SettingsEffort> all{SettingsEffort::low, SettingsEffort::medium, SettingsEffort::high,
                                           SettingsEffort::xhigh};
    return all;
}

QString rawValue(SettingsEffort effort) {
    switch (effort) {
    case SettingsEffort::low: return QStringLiteral("low");
    case SettingsEffort::medium: return QStringLiteral("medium");
    case SettingsEffort::high: return QStringLiteral("high");
    case SettingsEffort::xhigh: return QStringLiteral("xhigh");
    }
    return {};
}

std::optional<SettingsEffort> effortFrom(const QString& raw) {
    for (const SettingsEffort effort : allEfforts())
        if (rawValue(effort) == raw)
            return effort;
    return std::nullopt;
}

QStringList models(SettingsBrainKind kind) {
    switch (kind) {
    case SettingsBrainKind::codex: return {"gpt-6.1-terra", "gpt-6.2-sol", "gpt-6-luna", "gpt-6.3-astra"};
    case SettingsBrainKind::claude:
        return {"claude-sonnet-5-6", "claude-haiku-5-5", "claude-opus-5-6", "claude-fable-5-2"};
    case SettingsBrainKind::gemini: return {"gemini-4-hydrogen", "gemini-4-neon", "gemini-4-carbon", "gemini-helium"};
    case SettingsBrainKind::openrouter:
        return {"anthropic/claude-haiku-5.5", "meta/muse-ember-1.1", "mistralai/mistral-5-flash",
                "qwen/qwen4-35b-a3b", "deepseek/deepseek-v4.1-flash-1214", "openai/gpt-6-luna"};
    }
    return {};
}

QList<SettingsEffort> efforts(const QString& model) {
    if (model == QLatin1String("gemini-4-carbon"))
        return {SettingsEffort::low, SettingsEffort::medium, SettingsEffort::high};
    return allEfforts();
}

bool isInstalled(SettingsBrainKind kind) {
    switch (kind) {
    case SettingsBrainKind::codex: return !QStandardPaths::findExecutable(QStringLiteral("codex")).isEmpty();
    case SettingsBrainKind::claude: return !QStandardPaths::findExecutable(QStringLiteral("claude")).isEmpty();
    case SettingsBrainKind::gemini: return !QStandardPaths::findExecutable(QStringLiteral("agy")).isEmpty();
    case SettingsBrainKind::openrouter: return true;
    }
    return false;
}

} // namespace tuvela::BrainChoice
