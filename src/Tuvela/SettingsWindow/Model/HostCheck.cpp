#include "Tuvela/SettingsWindow/Model/HostCheck.h"

#include "Tuvela/SettingsWindow/Model/AccessTab.h"

namespace tuvela::HostCheck {

QStringList arguments(const QString& host) {
    return System::sshArguments(host, QStringLiteral("echo ok"));
}

bool answered(const Shell::Result& result) {
    if (result.status != 0)
        return false;
    for (QString line : result.output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line == QLatin1String("ok"))
            return true;
    }
    return false;
}

QCoro::Task<bool> run(QString host, Cancel cancel, Config config, std::shared_ptr<Clock> clock) {
    if (host.isEmpty() || !HostNames::problem(host).isEmpty())
        co_return false;
    QCoro::Task<Shell::Result> running =
        Shell::run(config.ssh, arguments(host), std::nullopt, config.timeout, cancel, std::move(clock));
    const Shell::Result result = co_await std::move(running);
    co_return answered(result);
}

} // namespace tuvela::HostCheck
