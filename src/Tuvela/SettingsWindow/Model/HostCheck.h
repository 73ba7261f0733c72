#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "ProcessKit/Launch.h"
#include "ProcessKit/Shell.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

// Whether another computer answers over ssh, without a password or a question about its key.
namespace tuvela::HostCheck {

struct Config {
    QString ssh = System::ssh;
    double timeout = 12; // seconds; ssh itself gives up connecting after 6
};

// "-T -o BatchMode=yes -o ConnectTimeout=6 -- HOST echo ok": the options end before the host.
QStringList arguments(const QString& host);
// Only a clean exit with a line that is exactly "ok": a login banner saying "ok" is no answer.
bool answered(const Shell::Result& result);
// False at once for a name that ssh would take for an option; never throws.
QCoro::Task<bool> run(QString host, Cancel cancel, Config config = {}, std::shared_ptr<Clock> clock = Clock::system());

} // namespace tuvela::HostCheck
