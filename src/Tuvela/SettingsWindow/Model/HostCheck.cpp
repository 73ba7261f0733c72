/*
 * Asks ssh to run a harmless echo on a host and turns the outcome into an up mark or a sentence
 * for the owner. `run` refuses a bad name first, then awaits the shell and hands its result to
 * `told`, which asks `answered` before it looks for a reason.
 */
#include "Tuvela/SettingsWindow/Model/HostCheck.h"

#include "Kernel/Text.h"
#include "Tuvela/SettingsWindow/Model/AccessTab.h"

namespace tuvela::HostCheck {

QStringList arguments(const QString& host) {
    return System::sshArguments(host, QStringLiteral("echo ok"));
}

bool answered(const Shell::Result& result) {
    if (result.status != 0)
        return false;
    for (QString line : result.output.split(QLatin1Char('\n'))) {
        // A host that ends lines with CR LF leaves "ok" plus a CR after the split, so one CR is
        // cut before the exact comparison. "all ok" still does not count.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line == QLatin1String("ok"))
            return true;
    }
    return false;
}

// The order of the tests decides the sentence: a start failure and a time-out are told before the
// exit status and ssh's messages are interpreted. The last line covers what `sshTrouble` has no
// words for.
HostAnswer told(const Shell::Result& result, const QString& host, double timeout) {
    if (answered(result))
        return {true, {}};
    if (result.status == -1)
        return {false, QStringLiteral("Не вдалося запустити ssh на цьому комп'ютері: встанови openssh-client")};
    // The link may freeze after connecting, where ssh's own checks have not ended it yet.
    if (result.late)
        return {false, QStringLiteral("Комп'ютер %1 не відповів за %2 с: перевір мережу або з'єднайся з ним раз вручну (ssh %1)")
                           .arg(host)
                           .arg(timeout)};
    if (std::optional<QString> trouble = System::sshTrouble(result.status, result.errors, host))
        return {false, *trouble};
    return {false, System::sshUnexpected(host)};
}

QCoro::Task<HostAnswer> run(QString host, Cancel cancel, Config config, std::shared_ptr<Clock> clock) {
    // An empty host is not up and brings no trouble text, unlike a bad name, which brings its
    // reason.
    if (host.isEmpty())
        co_return HostAnswer{};
    if (const QString why = HostNames::problem(host); !why.isEmpty())
        co_return HostAnswer{false, why};
    QCoro::Task<Shell::Result> running =
        Shell::run(config.ssh, arguments(host), std::nullopt, config.timeout, cancel, std::move(clock));
    const Shell::Result result = co_await std::move(running);
    const HostAnswer answer = told(result, host, config.timeout);
    // A cancelled check is not logged, because its failure may come from the cancel itself.
    if (!answer.up && !cancel.cancelled()) {
        config.log(QStringLiteral("ssh check of %1: status %2%3").arg(host).arg(result.status)
                       .arg(result.late ? QStringLiteral(", ended after %1 s").arg(config.timeout) : QString()));
        for (const QString& line : childLines(QStringLiteral("ssh"), result.errors))
            config.log(line);
    }
    co_return answer;
}

} // namespace tuvela::HostCheck
