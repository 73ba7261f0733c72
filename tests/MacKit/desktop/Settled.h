#pragma once

#include "MacKit/Element.h"
#include "MacKit/Screenreader.h"
#include "MacKit/linux/AtspiSystem.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <functional>

namespace tuvela::test {

// One line per element: kind, label, value, frame, focus.
inline QString describe(const QList<Element>& list) {
    QStringList out;
    for (const Element& e : list)
        out << QString("%1 \"%2\" value=\"%3\" %4,%5 %6x%7%8")
                   .arg(e.kind, e.label, e.value)
                   .arg(e.frame.x()).arg(e.frame.y()).arg(e.frame.width()).arg(e.frame.height())
                   .arg(e.focused ? " focused" : "");
    return out.join("\n");
}

// Reads (with this thread blocked) until the readings have stayed alike for a second and hold at
// least `least` elements: the program has built its window and laid it out (gnumeric moves its
// toolbars once more shortly after its window first looks done). The time is for the program, not
// under test.
inline Screenreader::Reading settledReading(const Screenreader& reader, qint32 pid, int least = 50,
                                            int limitMs = 30000) {
    using namespace std::chrono_literals;
    QElapsedTimer timer;
    timer.start();
    Screenreader::Reading reading;
    QString previous;
    qint64 alikeSince = 0;
    while (timer.elapsed() < limitMs) {
        reading = reader.elements(pid, 140, 5000ms);
        const QString now = describe(reading.list);
        if (!reading.window || reading.list.size() < least || now != previous)
            alikeSince = timer.elapsed();
        else if (timer.elapsed() - alikeSince >= 1000)
            break;
        previous = now;
        QThread::msleep(200);
    }
    return reading;
}

// The --settled mode of the desktop tests' program: another process's settled reading of a
// program, printed, so that the test's own process first meets the program when it chooses.
inline int printSettled(qint32 pid) {
    Screenreader reader(std::make_shared<AtspiSystem>(), Clock::system());
    const auto reading = settledReading(reader, pid);
    std::fputs(describe(reading.list).toUtf8().constData(), stdout);
    return reading.list.isEmpty() ? 1 : 0;
}

} // namespace tuvela::test
