#pragma once

#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "MacKit/desktop/Desktop.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tuvela::test {

// For its scope the desktop's microphone is the null sink's monitor as a plain source: Qt lists no
// monitor sources as inputs.
struct DesktopMicrophone {
    DesktopMicrophone() {
        QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=tuvela_mic", "master=null.monitor"});
        QProcess::execute("pactl", {"set-default-source", "tuvela_mic"});
    }
    ~DesktopMicrophone() {
        QProcess::execute("pactl", {"set-default-source", "null.monitor"});
        QProcess::execute("pactl", {"unload-module", "module-remap-source"});
    }
};

// A failed check leaves no program behind.
struct KilledAtEnd {
    QProcess& p;
    ~KilledAtEnd() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

// Every process below `root` (children, theirs, ...), read from /proc.
inline QList<qint64> descendants(qint64 root) {
    QHash<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.value(0) != "Z")
            parents.insert(pid, after.value(1).toLongLong());
    }
    QList<qint64> found{root};
    for (qsizetype i = 0; i < found.size(); ++i)
        for (auto it = parents.begin(); it != parents.end(); ++it)
            if (it.value() == found[i])
                found << it.key();
    found.removeFirst();
    return found;
}

// Running and not a zombie.
inline bool alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(stat.readAll());
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// The bubble: the program's shown panel that is not square (the face and the petals are; the
// panels share one title).
inline std::optional<QRect> bubble(qint64 pid) {
    const QStringList ids = tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                               QStringLiteral("^Тувела$")})
                                .split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression field(R"(^(X|Y|WIDTH|HEIGHT)=(-?\d+)$)", QRegularExpression::MultilineOption);
    for (const QString& id : ids) {
        // The search also finds windows whose icon name alone is the program's (the settings window).
        if (tool("xdotool", {"getwindowname", id}) != QStringLiteral("Тувела"))
            continue;
        QMap<QString, int> g;
        auto matches = field.globalMatch(tool("xdotool", {"getwindowgeometry", "--shell", id}));
        while (matches.hasNext()) {
            const auto m = matches.next();
            g[m.captured(1)] = m.captured(2).toInt();
        }
        if (g.value("WIDTH") != g.value("HEIGHT") && g.value("WIDTH") >= 100 && g.value("HEIGHT") >= 30)
            return QRect(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
    }
    return std::nullopt;
}

// Private folders for the program (its own runtime folder too, so that its one-instance socket is
// apart from other tests' programs) with every permission given and the hot key on Control.
struct ProgramHome {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(name, dir.filePath(name));
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && !env.contains("PULSE_SERVER"))
            env.insert("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
        if (QFile::exists(cookie))
            env.insert("PULSE_COOKIE", cookie);
        QDir().mkpath(dir.filePath("XDG_DATA_HOME/contacts"));
        Settings settings;
        settings.hotKey = HotKey::control;
        settings.recognizer = RecognizerKind::server;
        settings.serverURL = "http://127.0.0.1:9/v1/audio/transcriptions";
        Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
        EXPECT_TRUE(settings.save(defaults));
    }

    QString logFile() const { return dir.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log"); }
    QString log() const {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool launched() const { return log().contains(" hot key control\n"); }
};

} // namespace tuvela::test
