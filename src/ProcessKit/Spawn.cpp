#include "ProcessKit/Spawn.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tuvela::detail {

void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::optional<Spawned> spawn(const SpawnRequest& request, QString& error, int* code) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* pair : {in, out, err}) {
            closeQuietly(pair[0]);
            closeQuietly(pair[1]);
        }
    };
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        if (code)
            *code = errno;
        error = QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        return std::nullopt;
    }

    QByteArray path = QFile::encodeName(request.path);
    std::vector<QByteArray> argumentBytes{path};
    for (const auto& argument : request.arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (auto& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    if (request.environment) {
        for (auto it = request.environment->begin(); it != request.environment->end(); ++it)
            environmentBytes.push_back((it.key() + u'=' + it.value()).toUtf8());
        for (auto& bytes : environmentBytes)
            envp.push_back(bytes.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    QByteArray folder = QFile::encodeName(request.folder);
    if (!request.folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    int failure = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(),
                                request.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) {
        if (code)
            *code = failure;
        error = QStringLiteral("%1: %2").arg(request.path, QString::fromLocal8Bit(std::strerror(failure)));
        closeAll();
        return std::nullopt;
    }
    closeQuietly(in[0]);
    closeQuietly(out[1]);
    closeQuietly(err[1]);
    return Spawned{pid, in[1], out[0], err[0]};
}

bool readAll(int fd, QByteArray& into) {
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0)
            into.append(chunk, got);
        else if (got == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return waitStatus;
}

} // namespace tuvela::detail
