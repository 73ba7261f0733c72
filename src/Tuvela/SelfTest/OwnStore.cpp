#include "Tuvela/SelfTest/OwnStore.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

namespace tuvela {

OwnStore::OwnStore(const QString& folder) : home(QDir(folder).absoluteFilePath(QStringLiteral("home"))) {
    const std::pair<const char*, QString> places[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
    };
    for (const auto& [name, path] : places) {
        kept_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
}

OwnStore::~OwnStore() {
    for (const auto& [name, value] : kept_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

ClipboardKeep::ClipboardKeep() : kept_(std::make_unique<QMimeData>()) {
    if (const QMimeData* now = QGuiApplication::clipboard()->mimeData())
        for (const QString& format : now->formats())
            kept_->setData(format, now->data(format));
}

ClipboardKeep::~ClipboardKeep() {
    QGuiApplication::clipboard()->setMimeData(kept_.release());
}

} // namespace tuvela
