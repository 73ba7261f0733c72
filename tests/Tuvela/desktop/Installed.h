#pragma once

// A fresh owner's home for one test, the install script run in it, and the installed program
// started from its launcher and ended by its process id.

#include "MacKit/desktop/Desktop.h"
#include "support/Tasks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>

namespace tuvela::test {

struct Home {
    QTemporaryDir dir;
    QString home = dir.filePath("home");
    QString data = home + "/.local/share", config = home + "/.config", state = home + "/.local/state";
    QString app = home + "/.local/lib/Tuvela.app";
    QString program = app + "/bin/tuvela";
    QString launcher = home + "/.local/bin/tuvela";
    QString logFile = state + "/Tuvela/Tuvela.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Home() {
        QDir().mkpath(home);
        QDir().mkpath(dir.filePath("run"));
        QFile(dir.filePath("run")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_STATE_HOME", state);
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        // A runtime folder of its own: the one-instance socket of another test's program is not ours.
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("TUVELA_BUILD", TUVELA_BUILD_DIR);
        env.remove("TUVELA_SPEECH_DEPS");
        const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
        if (QFile::exists(cookie))
            env.insert("PULSE_COOKIE", cookie);
    }

    // scripts/install.sh with these arguments; its exit code, its output in `said`.
    int install(const QStringList& arguments = {}, QString* said = nullptr) const {
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("bash", QStringList{QStringLiteral(TUVELA_SOURCE) + "/scripts/install.sh"} + arguments);
        // It builds first when the build is out of date.
        if (!script.waitForFinished(900000))
            script.kill();
        if (said)
            *said = QString::fromUtf8(script.readAll());
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    QString log() const {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Every path under the home.
    QSet<QString> tree() const {
        QSet<QString> paths;
        QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.insert(it.next());
        return paths;
    }

    // This home's processes of the installed program, by the file they run.
    QList<qint64> running() const {
        QList<qint64> found;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == program)
                found << pid;
        }
        return found;
    }
};

// The program of one home, started by the test or found running, ended by its id at the end.
struct Program {
    const Home& home;
    QProcess process;
    qint64 found = 0;

    explicit Program(const Home& home) : home(home) {}
    ~Program() { stop(); }

    bool start(const QStringList& arguments = {}) {
        process.setProcessEnvironment(home.env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(home.launcher, arguments);
        return process.waitForStarted(10000);
    }
    qint64 pid() const { return found ? found : process.processId(); }
    bool alive() const { return pid() > 0 && ::kill(pid_t(pid()), 0) == 0 && !isZombie(); }
    bool isZombie() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    }
    // Ends it as the owner's session would (SIGTERM), killing it only when it does not go.
    void stop() {
        if (!alive())
            return;
        ::kill(pid_t(pid()), SIGTERM);
        if (!spinUntil([&] { return !alive(); }, 30000))
            ::kill(pid_t(pid()), SIGKILL);
        spinUntil([&] { return !alive(); }, 10000);
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(5000);
    }
};

} // namespace tuvela::test
