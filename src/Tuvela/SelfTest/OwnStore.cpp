#include "Tuvela/SelfTest/OwnStore.h"

#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/SecretStore.h"
#include "Tuvela/Desktop/Desktop.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

#include <stdlib.h>

namespace tuvela {

ControllerParts ownParts() {
    ControllerParts parts = Desktop::parts();
    static Keychain* keys = new Keychain(SecretStore::system(Keychain::service + QStringLiteral(".selftest")));
    parts.keychain = keys;
    return parts;
}

namespace {

// A new folder that only this user can enter, made where nobody else can have made it first: the
// output folder may be a shared one (/tmp by default), and a home planted there by another user
// would hand the self-test its settings and programs.
QString privateHome(const QString& folder) {
    QByteArray pattern = QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral("home-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

} // namespace

OwnStore::OwnStore(const QString& folder) : home(privateHome(folder)) {
    if (home.isEmpty())
        return;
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
    // Only when a scenario took it: setting it otherwise would take it from its owner.
    if (QGuiApplication::clipboard()->ownsClipboard())
        QGuiApplication::clipboard()->setMimeData(kept_.release());
}

} // namespace tuvela
