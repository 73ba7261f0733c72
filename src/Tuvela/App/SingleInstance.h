#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;

namespace tuvela {

// One running assistant per user: the start that takes the lock beside the socket (in a private
// folder owned by this user, mode 0700) listens on the socket; every other start hands over to it
// and ends, however many start at once. Connections from another user are closed unanswered, and
// a peer that does not finish its line in time is dropped.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Arrival {
        first,      // this start holds the lock until the process ends: it listens and runs
        handedOver, // the running start took the hand-over
        unanswered, // another start holds the lock but never answered within the wait
    };
    // Takes the lock or hands over, retrying while the holder is still on its way to listening
    // (or has just ended), for at most `wait`.
    static Arrival arrive(const QString& socket, std::chrono::milliseconds wait = std::chrono::seconds(60));

    // The socket in `$XDG_RUNTIME_DIR/tuvela`, or in `/tmp/tuvela-<uid>` without a runtime
    // folder; none (with why) when the folder is not private and cannot be made so.
    static std::optional<QString> socketPath(QString* why = nullptr);
    // The folder made private: created 0700, or checked to be a directory of this user (not a
    // link) and narrowed to 0700. False with why when it belongs to someone else.
    static bool privateFolder(const QString& folder, QString* why);

    // True when a running first start took the hand-over within `wait`.
    static bool handOver(const QString& socket, std::chrono::milliseconds wait = std::chrono::seconds(2));

    explicit SingleInstance(QObject* parent = nullptr);
    // Listens, replacing a socket left by a start that is gone (only the lock's holder listens).
    // False with why when it cannot.
    bool listen(const QString& socket, QString* why = nullptr);

    // How long a peer may take to send its line.
    std::chrono::milliseconds patience = std::chrono::seconds(5);

    // A later start handed over. Main thread.
    std::function<void()> onReopen = [] {};

private:
    QLocalServer* server_;
};

} // namespace tuvela
