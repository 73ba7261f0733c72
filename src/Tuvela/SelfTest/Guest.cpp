#include "Tuvela/SelfTest/Guest.h"

#include <QDir>
#include <QProcessEnvironment>

namespace tuvela {

Guest::Guest(const QString& folder, const QString& name, const QString& program, const QStringList& arguments,
             const QList<std::pair<QString, QString>>& more)
    : process_(std::make_unique<QProcess>()) {
    const QString home = QDir(folder).absoluteFilePath(name + QStringLiteral("-home"));
    QDir(home).removeRecursively();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, const char*> places[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_CACHE_HOME", "/.cache"},
    };
    for (const auto& [variable, below] : places) {
        const QString path = home + QLatin1String(below);
        QDir().mkpath(path);
        environment.insert(QLatin1String(variable), path);
    }
    for (const auto& [variable, value] : more)
        environment.insert(variable, value);
    process_->setProcessEnvironment(environment);
    // Their chatter is not the self-test's output; it is kept beside their home.
    process_->setStandardOutputFile(home + QStringLiteral("/output.txt"));
    process_->setStandardErrorFile(home + QStringLiteral("/output.txt"), QIODevice::Append);
    process_->start(program, arguments);
    process_->waitForStarted(30000);
}

Guest::~Guest() {
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

qint64 Guest::pid() const { return process_->state() == QProcess::Running ? process_->processId() : 0; }

QString Guest::ending() const {
    if (process_->state() != QProcess::NotRunning)
        return QString();
    return process_->exitStatus() == QProcess::CrashExit ? QStringLiteral("it crashed")
                                                           : QStringLiteral("it ended with status %1").arg(process_->exitCode());
}

QString Guest::trouble() const {
    return process_->state() == QProcess::Running ? QString() : process_->errorString();
}

} // namespace tuvela
