#include "Tuvela/SelfTest/Meter.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

namespace tuvela {

double Meter::ownSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1'000'000.0; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::optional<double> Meter::statSeconds(const QString& stat, long ticksPerSecond) {
    // The command name stands in parentheses and may hold spaces or parentheses itself.
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0 || ticksPerSecond <= 0)
        return std::nullopt;
    const QStringList fields = stat.mid(close + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // After the name: state (field 3), ... utime (field 14), stime (field 15).
    if (fields.size() < 13)
        return std::nullopt;
    bool userOk = false, systemOk = false;
    const qulonglong user = fields[11].toULongLong(&userOk);
    const qulonglong system = fields[12].toULongLong(&systemOk);
    if (!userOk || !systemOk)
        return std::nullopt;
    return double(user + system) / double(ticksPerSecond);
}

std::optional<pid_t> Meter::xServer(const QString& display) {
    static const QStringList names = {QStringLiteral("Xvfb"), QStringLiteral("Xorg"), QStringLiteral("X")};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !names.contains(QString::fromUtf8(comm.readAll()).trimmed()))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.contains(display.toUtf8()))
            return pid;
    }
    return std::nullopt;
}

double Meter::seconds(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return statSeconds(QString::fromUtf8(file.readAll()), sysconf(_SC_CLK_TCK)).value_or(0);
}

QString Meter::line(const QString& name, double ownPercent, double serverPercent) {
    return QStringLiteral("LOAD %1: %2 % of a core, the X server %3 %")
        .arg(name, QString::number(ownPercent, 'f', 1), QString::number(serverPercent, 'f', 0));
}

} // namespace tuvela
