#include "Kernel/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvela {

namespace {

bool ownPrivateFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::optional<QString> privateTemp() {
    QString path;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(u'/'))
        path = runtime + QStringLiteral("/tuvela");
    else
        path = QStringLiteral("/tmp/tuvela-%1").arg(::getuid());
    if (!ownPrivateFolder(QFile::encodeName(path)))
        return std::nullopt;
    return path;
}

std::optional<QString> runningInstall() {
    QDir bin(QCoreApplication::applicationDirPath());
    if (bin.dirName() != QLatin1String("bin"))
        return std::nullopt;
    QString bundle = QFileInfo(bin.absolutePath() + QStringLiteral("/..")).canonicalFilePath();
    if (bundle.isEmpty() || !QFileInfo::exists(bundle + QStringLiteral("/info.json")))
        return std::nullopt;
    return bundle;
}

} // namespace tuvela
