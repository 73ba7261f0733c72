/*
 * Answers questions about the live services by looking up the enum value: stored name, title, key
 * page, voices and the wire that speaks the dialect. A new service needs an entry in all and in
 * each switch, and also a branch in women, men and wire, which treat whatever is not gemini as
 * openai.
 */
#include "Live/LiveService.h"

#include "Live/GeminiWire.h"
#include "Live/OpenAIWire.h"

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

// Compares with rawValue instead of keeping a second table, so both directions agree. Case counts:
// "gemini" is found, "Gemini" gives nothing.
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

// The order matters, as the first entry serves as the default. The lists are static, so the
// returned reference stays valid.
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

std::shared_ptr<Wire> wire(LiveService service, std::optional<QUrl> url) {
    if (service == LiveService::gemini)
        return std::make_shared<GeminiWire>(std::move(url));
    return std::make_shared<OpenAIWire>(std::move(url));
}

} // namespace tuvela::LiveServices
