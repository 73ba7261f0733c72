#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace tuvela::Meter {

// This process's user plus system time, in seconds, from getrusage (microsecond resolution).
double ownSeconds();
// The user plus system time in one /proc/PID/stat line, in seconds; none when it does not parse.
std::optional<double> statSeconds(const QString& stat, long ticksPerSecond);
// The X server serving `display` (":93"): an Xvfb, Xorg or X process whose command line names it.
std::optional<pid_t> xServer(const QString& display);
// That process's time so far, 0 when it cannot be read.
double seconds(pid_t pid);
// "LOAD name: 1.2 % of a core, the X server 3 %".
QString line(const QString& name, double ownPercent, double serverPercent);

} // namespace tuvela::Meter
