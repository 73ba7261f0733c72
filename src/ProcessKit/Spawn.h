#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace tuvela::detail {

// A started child with its three pipes (our ends, close-on-exec so no other child inherits them).
struct Spawned {
    pid_t pid = -1;
    int input = -1;  // written by us
    int output = -1; // read by us
    int errors = -1; // read by us
};

struct SpawnRequest {
    QString path;
    QStringList arguments;
    std::optional<QMap<QString, QString>> environment; // nothing: inherit ours
    QString folder;                                    // empty: inherit ours
    bool ownGroup = false;                             // a process group of its own
};

// Starts the child; on failure returns nothing and sets `error` to the system's description (and
// `code`, when given, to its errno).
std::optional<Spawned> spawn(const SpawnRequest& request, QString& error, int* code = nullptr);

// Reads until the end of the stream (or an error); false on a read error.
bool readAll(int fd, QByteArray& into);

// Writes every byte, retrying partial writes and interruptions; false with errno set on failure.
bool writeAll(int fd, const char* data, qsizetype size);

// The termination status as the system reports it: the exit code, or the number of the signal
// that ended it.
int statusOf(int waitStatus);

void closeQuietly(int& fd);

} // namespace tuvela::detail
