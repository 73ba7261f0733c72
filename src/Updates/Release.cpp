#include "Updates/Release.h"

#include "Updates/Bundle.h"
#include "Updates/Offer.h"
#include "Updates/Signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace tuvela::Release {

namespace {
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}
bool write(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, path + QStringLiteral(": ") + file.errorString());
    return true;
}
} // namespace

std::optional<std::pair<QString, QString>> keygen(const QString& secretFile, QString* error) {
    auto pair = Signing::generate();
    QFile file(secretFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(error, secretFile + QStringLiteral(": ") + file.errorString());
        return std::nullopt;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(pair.secretKey);
    file.close();
    return std::pair{QString::fromLatin1(pair.publicKey.toBase64()),
                     QString::fromLatin1(Signing::sign("tuvela", pair.secretKey).toBase64())};
}

namespace {
std::optional<QByteArray> secretIn(const QString& secretFile, QString* error) {
    QFile secretKey(secretFile);
    if (!secretKey.open(QIODevice::ReadOnly)) {
        fail(error, secretFile + QStringLiteral(": ") + secretKey.errorString());
        return std::nullopt;
    }
    QByteArray secret = secretKey.readAll();
    if (secret.size() != 64) {
        fail(error, QStringLiteral("a release key has 64 bytes"));
        return std::nullopt;
    }
    return secret;
}
} // namespace

bool sign(const QString& bundle, const QString& secretFile, QString* error) {
    auto secret = secretIn(secretFile, error);
    return secret && Bundle::sign(bundle, *secret, error);
}

bool pack(const QString& bundle, const QString& secretFile, const QString& out, const QString& notes, QString* error) {
    auto secretKey = secretIn(secretFile, error);
    if (!secretKey)
        return false;
    const QByteArray secret = *secretKey;
    auto version = Bundle::version(bundle);
    if (!version || !Offer::numbers(*version))
        return fail(error, QStringLiteral("the bundle's info.json has no version of three numbers"));
    if (!Bundle::sign(bundle, secret, error))
        return false;
    QDir().mkpath(out);
    QString name = QStringLiteral("Tuvela-") + *version + QStringLiteral(".tgz");
    QString archive = QDir(out).filePath(name);
    QFileInfo info(bundle);
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"),
              {QStringLiteral("-czf"), archive, QStringLiteral("-C"), info.absolutePath(),
               QStringLiteral("--transform=s,^") + QRegularExpression::escape(info.fileName()) + QStringLiteral(",Tuvela.app,"),
               info.fileName()});
    if (!tar.waitForFinished(600000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return fail(error, QStringLiteral("tar: ") + QString::fromUtf8(tar.readAllStandardError()));
    auto digest = Signing::sha256File(archive);
    if (!digest)
        return fail(error, archive + QStringLiteral(": unreadable"));
    nlohmann::json manifest = {{"version", version->toStdString()}, {"name", name.toStdString()},
                               {"size", QFileInfo(archive).size()}, {"sha256", digest->toStdString()},
                               {"notes", notes.toStdString()}};
    QByteArray bytes = QByteArray::fromStdString(manifest.dump());
    return write(QDir(out).filePath(QStringLiteral("latest.json")), bytes, error) &&
           write(QDir(out).filePath(QStringLiteral("latest.json.sig")), Signing::sign(bytes, secret), error);
}

} // namespace tuvela::Release
