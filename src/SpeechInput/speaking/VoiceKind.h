#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

// The kinds of voice that speak answers.
enum class VoiceKind { system, supertonic, google, azure };

// The cloud text-to-speech services.
enum class VoiceService { google, azure };

namespace VoiceKinds {

// One voice that can be chosen within a kind.
struct Name {
    QString id;
    QString title;
    bool woman = false;
    bool operator==(const Name&) const = default;
};

inline const QList<VoiceKind>& all() {
    static const QList<VoiceKind> kinds{VoiceKind::system, VoiceKind::supertonic, VoiceKind::google,
                                        VoiceKind::azure};
    return kinds;
}

inline QString rawValue(VoiceKind kind) {
    switch (kind) {
    case VoiceKind::system: return QStringLiteral("system");
    case VoiceKind::supertonic: return QStringLiteral("supertonic");
    case VoiceKind::google: return QStringLiteral("google");
    case VoiceKind::azure: return QStringLiteral("azure");
    }
    return {};
}

// Exact raw values only.
inline std::optional<VoiceKind> from(const QString& raw) {
    for (const VoiceKind kind : all())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

// What the owner sees for the kind. The system voice's title names this computer, not a Mac.
inline QString title(VoiceKind kind) {
    switch (kind) {
    case VoiceKind::system: return QStringLiteral("Голос системи");
    case VoiceKind::supertonic: return QStringLiteral("Supertonic");
    case VoiceKind::google: return QStringLiteral("Google");
    case VoiceKind::azure: return QStringLiteral("Azure");
    }
    return {};
}

// The cloud service that speaks for the kind; none for the voices of this computer.
inline std::optional<VoiceService> service(VoiceKind kind) {
    switch (kind) {
    case VoiceKind::google: return VoiceService::google;
    case VoiceKind::azure: return VoiceService::azure;
    default: return std::nullopt;
    }
}

// "uk", "ru" and "en" to their locales; any other code speaks Ukrainian.
inline QString locale(const QString& language) {
    if (language == QLatin1String("ru"))
        return QStringLiteral("ru-RU");
    if (language == QLatin1String("en"))
        return QStringLiteral("en-US");
    return QStringLiteral("uk-UA");
}

// The text cut into speakable pieces: short sentences grouped until a piece is longer than 60
// characters, a text without sentence ends cut at the first space after `most` characters, every
// line its own piece; pieces without a letter or a number are dropped.
QStringList pieces(const QString& text, int most);

// The voices of a kind for a language code, the default first.
inline QList<Name> names(VoiceKind kind, const QString& language) {
    QList<Name> list;
    switch (kind) {
    case VoiceKind::system:
        break;
    case VoiceKind::supertonic:
        for (int i = 1; i <= 5; ++i)
            list.append({QStringLiteral("F%1").arg(i), QStringLiteral("Жіночий %1").arg(i), true});
        for (int i = 1; i <= 5; ++i)
            list.append({QStringLiteral("M%1").arg(i), QStringLiteral("Чоловічий %1").arg(i), false});
        break;
    case VoiceKind::google:
        for (const char* id : {"Kore", "Aoede", "Leda", "Zephyr"})
            list.append({QString::fromLatin1(id), QString::fromLatin1(id), true});
        for (const char* id : {"Charon", "Puck", "Orus", "Fenrir"})
            list.append({QString::fromLatin1(id), QString::fromLatin1(id), false});
        break;
    case VoiceKind::azure:
        if (language == QLatin1String("ru"))
            list = {{"Svetlana", "Світлана", true}, {"Dmitry", "Дмитро", false}};
        else if (language == QLatin1String("en"))
            list = {{"Ava", "Ava", true}, {"Andrew", "Andrew", false}};
        else
            list = {{"Polina", "Поліна", true}, {"Ostap", "Остап", false}};
        break;
    }
    return list;
}

} // namespace VoiceKinds

namespace VoiceServices {

inline QString rawValue(VoiceService service) {
    return service == VoiceService::google ? QStringLiteral("google") : QStringLiteral("azure");
}

inline std::optional<VoiceService> from(const QString& raw) {
    if (raw == QLatin1String("google"))
        return VoiceService::google;
    if (raw == QLatin1String("azure"))
        return VoiceService::azure;
    return std::nullopt;
}

inline QString title(VoiceService service) {
    return VoiceKinds::title(service == VoiceService::google ? VoiceKind::google : VoiceKind::azure);
}

} // namespace VoiceServices

// The voice for one text, built by the application from its settings and keys for every text.
struct VoiceChoice {
    VoiceKind kind = VoiceKind::system;
    QString name;     // a voice id of the kind; the system voice ignores it
    QString language; // the settings' language code, such as "uk"
    QString key;      // the cloud service's key; empty for the voices of this computer
    QString region;   // the Azure region
    bool operator==(const VoiceChoice&) const = default;
};

} // namespace tuvela
