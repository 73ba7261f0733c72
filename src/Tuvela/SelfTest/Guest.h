#pragma once

#include <QProcess>
#include <QString>
#include <QList>
#include <QStringList>

#include <memory>
#include <utility>

namespace tuvela {

// A program a scenario drives, started with a fresh home and XDG folders of its own under the
// output folder, so that neither the owner's settings nor an earlier run's windows come back.
// It ends with the scenario, by its process id.
class Guest {
public:
    // `environment`: more variables for it, over the self-test's own.
    Guest(const QString& folder, const QString& name, const QString& program, const QStringList& arguments,
          const QList<std::pair<QString, QString>>& environment = {});
    ~Guest();
    Guest(const Guest&) = delete;
    Guest& operator=(const Guest&) = delete;

    // 0 when it could not start.
    qint64 pid() const;
    // How it ended when it is no longer running; empty while it runs.
    QString ending() const;
    // Why it could not start; empty when it runs.
    QString trouble() const;

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace tuvela
