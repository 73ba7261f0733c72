#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace tuvela {

// One running assistant per user: the first start listens on a local socket in a private folder
// (owned by this user, mode 0700); a later start hands over to it and ends. Connections from
// another user are closed unanswered.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket in `$XDG_RUNTIME_DIR/tuvela`, or in `/tmp/tuvela-<uid>` without a runtime
    // folder; none (with why) when the folder is not private and cannot be made so.
    static std::optional<QString> socketPath(QString* why = nullptr);
    // The folder made private: created 0700, or checked to be a directory of this user (not a
    // link) and narrowed to 0700. False with why when it belongs to someone else.
    static bool privateFolder(const QString& folder, QString* why);

    // True when a running first start took the hand-over.
    static bool handOver(const QString& socket);

    explicit SingleInstance(QObject* parent = nullptr);
    // Listens, replacing a socket left by a start that is gone. False with why when it cannot.
    bool listen(const QString& socket, QString* why = nullptr);

    // A later start handed over. Main thread.
    std::function<void()> onReopen = [] {};

private:
    QLocalServer* server_;
};

} // namespace tuvela
