#pragma once

#include <QString>
#include <QStringList>

namespace tuvela {

// What the command line asks the program to be: the normal assistant, the self-test, the load
// test or the permissions report. "--selftest" wins over "--load", and both over "--permissions",
// wherever they stand.
struct StartMode {
    enum class Kind { application, selfTest, load, permissions };

    Kind kind = Kind::application;
    QString folder;        // the self-test's or the load test's output folder
    bool hearing = false;  // the self-test runs only its hearing and on-device voice scenarios
    QString report;        // where the permissions report goes
    bool update = false;   // the application checks for an update at once instead of its usual launch

    // The whole argument list, the program's own path first (it is compared too).
    static StartMode from(const QStringList& arguments);
    bool operator==(const StartMode&) const = default;
};

} // namespace tuvela
