#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

namespace tuvela {

using namespace std::chrono_literals;

// ---- the quick commands

QCoro::Task<void> Conductor::quickOpen(Ref u, QString app, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::opening);
    setMessage(QStringLiteral("Відкриваю ") + app);
    u->opened.insert(app);
    QString result = co_await openApp(app);
    u->done << QStringLiteral("open \"") + app + QStringLiteral("\" -> ") + result;
    if (run_ != run)
        co_return;
    if (result.startsWith(QLatin1String("ok")))
        finish(QStringLiteral("Відкрив ") + app, text, true, false, false);
    else
        finish(QStringLiteral("Не вдалося відкрити ") + app, text, true, true, true);
}

QCoro::Task<bool> Conductor::quickClose(Ref u, QString app, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::clicking);
    setMessage(QStringLiteral("Закриваю ") + app);
    QString result = co_await closeApp(app);
    log(QStringLiteral("close ") + app + QStringLiteral(" -> ") + result);
    if (run_ != run)
        co_return true;
    if (!result.startsWith(QLatin1String("ok")))
        co_return false;
    u->done << QStringLiteral("close \"") + app + QStringLiteral("\" -> ") + result;
    finish(QStringLiteral("Закрив ") + app, text, true, false, false);
    co_return true;
}

QCoro::Task<void> Conductor::quickSend(Ref u, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::running);
    setMessage(QStringLiteral("Надсилаю журнал"));
    QString result = co_await report();
    log(QStringLiteral("report -> ") + result);
    if (run_ != run)
        co_return;
    u->done << QStringLiteral("report -> ") + result;
    if (result.startsWith(QLatin1String("ok"))) {
        QString digits;
        for (QChar c : result)
            if (c.isDigit())
                digits += c;
        finish(QStringLiteral("Надіслав журнал, номер ") + digits, text, true, true, false);
    } else {
        finish(QStringLiteral("Не вдалося надіслати журнал"), text, true, true, true);
    }
}

} // namespace tuvela
