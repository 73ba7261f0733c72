#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "ProcessKit/Launch.h"
#include "ProcessKit/Shell.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Whether another computer answers over ssh, without a password or a question about its key.
namespace tuvela::HostCheck {

struct Config {
    QString ssh = System::ssh;
    double timeout = 12; // seconds; ssh itself gives up connecting after 8
    // Receives ssh's own words when the check fails; the owner gets a sentence instead.
    std::function<void(const QString& line)> log = [](const QString&) {};
};

// The common ssh command line to HOST with "echo ok": the options end before the host.
QStringList arguments(const QString& host);
// Only a clean exit with a line that is exactly "ok": a login banner saying "ok" is no answer.
bool answered(const Shell::Result& result);
// What a finished check of `host` tells the owner: up, or why not with the next step.
HostAnswer told(const Shell::Result& result, const QString& host, double timeout = Config{}.timeout);
// A name that ssh would take for an option is refused at once, without ssh; never throws.
QCoro::Task<HostAnswer> run(QString host, Cancel cancel, Config config = {}, std::shared_ptr<Clock> clock = Clock::system());

} // namespace tuvela::HostCheck
