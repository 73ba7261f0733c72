/*
 * Sends a pointer of its own to four targets, one per act, checks after each flight that it stands
 * on the target within the allowed time, and saves a picture. The system cursor is read before the
 * first flight and after the last, and the two readings must agree. The check that the pointer
 * fades comes last because nothing may move it meanwhile.
 */
#include "Tuvela/SelfTest/Pointers.h"

#include "MacKit/overlays/Pointer.h"
#include "Tuvela/SelfTest/Screen.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>

#include <cmath>

namespace tuvela {

namespace {

struct Act {
    PointerAct act;
    QString written;
};

QString where(QPointF p) { return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1); }

} // namespace

QCoro::Task<void> pointers(SelfTest& test) {
    std::shared_ptr<Clock> clock = Clock::system();
    // The body's own pointer from the scenarios before fades by itself; the pictures show only this one.
    if (test.pointer)
        co_await test.until([visible = test.pointer] { return !visible->place(); }, std::chrono::seconds(5));
    Pointer pointer(clock);
    const QPointF owner = QCursor::pos();
    // An untimed flight to a known start: the first timed one then covers about 279 pixels, to
    // (200, 560), and the later ones 170 each.
    co_await pointer.go(QPointF(300, 300));
    const Act acts[] = {
        {PointerAct::click(), QStringLiteral("click")},
        {PointerAct::doubleClick(), QStringLiteral("double")},
        {PointerAct::right(), QStringLiteral("right")},
        {PointerAct::scroll(QStringLiteral("down")), QStringLiteral("scroll(\"down\")")},
    };
    for (int i = 0; i < 4; ++i) {
        const QPointF target(200 + 170 * i, 560);
        QElapsedTimer timer;
        timer.start();
        co_await pointer.go(target);
        pointer.show(acts[i].act);
        // Taken before the pause and the picture, so neither counts; a jump without a flight stays
        // under 0.1 s and fails.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const std::optional<QPointF> place = pointer.place();
        test.check(place && *place == target && seconds > 0.1 && seconds < 0.8,
                   QStringLiteral("the pointer comes to its place: ") + acts[i].written,
                   QStringLiteral("%1 s").arg(seconds, 0, 'f', 2));
        co_await clock->sleep(std::chrono::milliseconds(180));
        Screen::photograph(QDir(test.folder).filePath(QStringLiteral("pointer-%1.png").arg(i)));
    }
    const QPointF after = QCursor::pos();
    // A shift of (1, 1) is 1.41 and still passes.
    test.check(std::hypot(after.x() - owner.x(), after.y() - owner.y()) < 2,
               QStringLiteral("the owner's pointer stays where it was"), where(owner) + QLatin1Char(' ') + where(after));
    co_await clock->sleep(std::chrono::milliseconds(3200));
    test.check(!pointer.place(), QStringLiteral("the pointer goes away by itself"), QString());
}

} // namespace tuvela
