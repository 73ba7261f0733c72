#pragma once

#include "Kernel/Clock.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>

namespace tuvela {

// What to run: the executable, its arguments, its whole environment and its working folder.
struct Launch {
    QString path;
    QStringList arguments;
    QMap<QString, QString> environment;
    QString folder;

    // The program `name` here (found on the search path) or, with a `host`, on that computer over
    // ssh inside the owner's own work folder there (`System::remoteWorkFolder`), where the files
    // `leftovers` of that folder are removed once the program has ended. Throws TuvelaError when
    // the program is not found here or the host could be read as an ssh option.
    static Launch cli(const QString& name, const QStringList& arguments, const QString& host = {},
                      const QMap<QString, QString>& variables = {}, const QStringList& leftovers = {});

    // One single-quoted shell word.
    static QString quote(const QString& text);

    // Where an executable `name` is installed here; answers (misses too) are kept for 10 seconds.
    // Any thread.
    static std::optional<QString> find(const QString& name, const std::shared_ptr<Clock>& clock = Clock::system());
    // Forgets every kept answer (for tests).
    static void forget();

    bool operator==(const Launch&) const = default;
};

namespace System {

inline const QString ssh = QStringLiteral("/usr/bin/ssh");

// The arguments of every ssh the program starts or suggests, before `remote`: no terminal, no
// password prompt (batch mode), a connect time-out, server-alive checks so that a frozen link ends
// within seconds, and "--" so that `host` is never read as an option.
QStringList sshArguments(const QString& host, const QString& remote);

// What ended an ssh, as its status and its own English (`errors`) tell.
enum class SshFailure {
    none,           // ssh itself did not fail (the command there may have)
    down,           // the computer is off or cannot be reached, or the link froze
    keyRefused,     // it does not accept the owner's key
    hostKeyUnknown, // its host key is not known here yet
    hostKeyChanged,
    notInstalled,   // the program to run is not installed there
    foreignFolder,  // the work folder there is not the owner's own
    other,
};
SshFailure sshFailure(int status, const QString& errors);

// The owner's sentence, with the next step, for an ssh to `host` that ended with `status` and
// wrote `errors` (ssh's own English, which belongs in the log); none when ssh itself did not
// fail. `program`: what was to run there, for a program not installed there.
std::optional<QString> sshTrouble(int status, const QString& errors, const QString& host, const QString& program = {});
// The owner's sentence for a command there that ended in a way nobody expected, ssh itself fine.
QString sshUnexpected(const QString& host);
// The host an ssh command line of `sshArguments` goes to; empty for another program.
QString sshHost(const QString& path, const QStringList& arguments);

// The exit status of a remote command whose work folder there is not the owner's own.
inline constexpr int foreignFolderStatus = 70;
// The shell text that enters the owner's own work folder on another computer (made 0700, checked
// to be the owner's and not a link), or ends with `foreignFolderStatus`; files made after it are
// the owner's only.
QString remoteWorkFolder();

// The extra program folders searched after the search path and added to children's search path.
QStringList searchFolders();

// The working folder of agent programs here: "tuvela" inside the private temporary folder, ours,
// no link and 0700. Empty when it cannot be had.
QString workFolder();

// Sends `signal` to `pid` and every descendant of it, all of them stopped meanwhile, so that
// none runs on between another one's signal and its own. Does not wait for anything to exit.
void end(pid_t pid, int signal = SIGTERM);

// Ignores SIGPIPE process-wide, so that writing to a child that has gone is an error, not the end
// of the program.
void ignoreBrokenPipes();

} // namespace System

} // namespace tuvela
