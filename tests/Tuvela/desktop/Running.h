#pragma once

#include <QProcess>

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

} // namespace tuvela::test
