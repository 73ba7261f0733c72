#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tuvela {

// The recogniser chosen for listening on this computer.
enum class RecognizerKind { parakeet, apple, server };

namespace RecognizerKinds {

inline const QList<RecognizerKind>& all() {
    static const QList<RecognizerKind> kinds{RecognizerKind::parakeet, RecognizerKind::apple,
                                             RecognizerKind::server};
    return kinds;
}

inline QString rawValue(RecognizerKind kind) {
    switch (kind) {
    case RecognizerKind::parakeet: return QStringLiteral("parakeet");
    case RecognizerKind::apple: return QStringLiteral("apple");
    case RecognizerKind::server: return QStringLiteral("server");
    }
    return {};
}

// The name shown in the settings (the system's recogniser is named for what it is, not its maker).
inline QString title(RecognizerKind kind) {
    switch (kind) {
    case RecognizerKind::parakeet: return QStringLiteral("Parakeet");
    case RecognizerKind::apple: return QStringLiteral("Система");
    case RecognizerKind::server: return QStringLiteral("Свій сервер");
    }
    return {};
}

// Exact raw values only ("Apple" is none).
inline std::optional<RecognizerKind> from(const QString& raw) {
    for (const RecognizerKind kind : all())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

} // namespace RecognizerKinds

} // namespace tuvela
