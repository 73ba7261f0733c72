#pragma once

#include "Chats/Chat.h"

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "ProcessKit/Shell.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tuvela {

// Finds earlier Claude and Codex conversations on this computer and on the owner's ssh hosts,
// ranks them for the model, and builds the links that reopen them. Main thread.
class Chats {
public:
    struct Places {
        QString home;            // the owner's home folder (".codex" is in it)
        QString claudeSessions;  // the Claude desktop application's Claude Code sessions
        QString sqlite3;         // the programs run
        QString ssh;
        Places();
    };

    // Runs a program once with the arguments, the standard input and a time limit in seconds, and
    // gives what it printed and how it ended. Starts as the one-shot runner of the process kit on
    // the given clock.
    using Run = std::function<QCoro::Task<Shell::Result>(QString program, QStringList arguments,
                                                         std::optional<QString> input, double timeout, Cancel cancel)>;

    // What a search gave: the chats, and each other computer that could not be searched with why
    // ("studio: the computer is off or unreachable"), for the model.
    struct Found {
        QList<Chat> chats;
        QStringList unsearched;
        bool operator==(const Found&) const = default;
    };

    struct Limits {
        double localSeconds = 10;
        double hostSeconds = 20;
        // The most a host may answer; beyond it the host gives nothing.
        qsizetype hostBytes = 16 * 1024 * 1024;
    };

    Chats();
    explicit Chats(Places places);
    Chats(Places places, Limits limits, std::shared_ptr<Clock> clock = Clock::system());

    Run run;
    // Receives what a computer that could not be searched said (ssh's and python3's own words).
    std::function<void(const QString& line)> log = [](const QString&) {};

    // The eight best conversations of every source for the owner's words, best first.
    // Never fails; a source that fails or hangs gives fewer chats, and a computer that could not
    // be searched is named.
    QCoro::Task<Found> find(QString query, QStringList hosts, Cancel cancel = never());

    // The chats as the model reads them, one a line, then the computers not searched.
    static QString describe(const Found& found);

    // The link that reopens the chat of a handle (app:id) on this computer. Only chats a search
    // has returned are linked: for any other handle, and for a chat that lives only on another
    // computer, the link is empty.
    QString link(const QString& handle) const;
    // The other computer a chat a search returned lives on, when it is not on this one.
    QString placeOf(const QString& handle) const;

    // At most eight chats, best first, for the query.
    static QList<Chat> rank(const QList<Chat>& chats, const QString& query);

    // The Claude desktop sessions, each with its command-line session id when it has one.
    QList<std::pair<Chat, std::optional<QString>>> desktopSessions() const;
    // The desktop sessions and the Codex threads of this computer.
    QCoro::Task<QList<Chat>> local(Cancel cancel = never());
    // The chats of one ssh host, each with its place set to the host, or why it was not searched.
    QCoro::Task<Found> remote(QString host, Cancel cancel = never());

    // What a host's python3 runs to list its chats; it prints them as one JSON line between a
    // line `answerBegins` and a line `answerEnds`, so that whatever else the login prints is
    // passed over.
    static const QString& hostScript();
    static const QString answerBegins;
    static const QString answerEnds;
    // The host's list between the markers; none when they are not there whole or it does not decode.
    static std::optional<QList<Chat>> hostAnswer(const QString& output);
    // The Codex query run on this computer.
    static const QString& localQuery();
    // Rows of the local database: a row that does not decode is left out, a missing title is empty.
    static QList<Chat> decodeRows(const QByteArray& bytes);
    // The host the Claude desktop links go to.
    static const QString& desktopHost();

private:
    QString desktopLink(const QString& id) const;

    Places places_;
    Limits limits_;
    QSet<QString> found_;  // handles of the chats searches returned from this computer
    QHash<QString, QString> elsewhere_;  // handles returned only from another computer, and where
};

} // namespace tuvela
