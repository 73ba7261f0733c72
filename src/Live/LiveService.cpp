#include "Live/LiveService.h"

namespace tuvela::LiveServices {

const QList<LiveService>& all() {
    static const QList<LiveService> services{LiveService::gemini, LiveService::openai};
    return services;
}

QString rawValue(LiveService service) {
    switch (service) {
    case LiveService::gemini: return QStringLiteral("gemini");
    case LiveService::openai: return QStringLiteral("openai");
    }
    return {};
}

std::optional<LiveService> from(const QString& raw) {
    for (const LiveService service : all())
        if (rawValue(service) == raw)
            return service;
    return std::nullopt;
}

QString title(LiveService service) {
    switch (service) {
    case LiveService::gemini: return QStringLiteral("Gemini Live");
    case LiveService::openai: return QStringLiteral("ChatGPT Live");
    }
    return {};
}

QString keysPage(LiveService service) {
    switch (service) {
    case LiveService::gemini: return QStringLiteral("https://aistudio.google.com/apikey");
    case LiveService::openai: return QStringLiteral("https://platform.openai.com/api-keys");
    }
    return {};
}

const QStringList& women(LiveService service) {
    static const QStringList gemini{"Kore", "Aoede", "Leda", "Zephyr"};
    static const QStringList openai{"marin", "coral", "sage"};
    return service == LiveService::gemini ? gemini : openai;
}

const QStringList& men(LiveService service) {
    static const QStringList gemini{"Charon", "Puck", "Orus", "Fenrir"};
    static const QStringList openai{"cedar", "ash", "verse"};
    return service == LiveService::gemini ? gemini : openai;
}

} // namespace tuvela::LiveServices
