#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tuvela {

// The kinds of voice that speak answers.
enum class VoiceKind { system, supertonic, google, azure };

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

} // namespace tuvela
