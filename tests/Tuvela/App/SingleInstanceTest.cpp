/*
 * Exercises, on real sockets in temporary folders, how a later start of the program finds the
 * first one and hands over to it. The listener answers on the test's event loop, so hand-overs to
 * a live listener run on pool threads or in a child process while the test keeps the loop turning.
 * A completed hand-over must run onReopen once; a refused or unfinished request must not run it.
 * The folder and socket modes are checked as well, since they keep other users out.
 */
#include "Tuvela/App/SingleInstance.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace tuvela;

namespace {

// lstat does not follow a link, so a link would show its own mode. The mask keeps setuid, setgid
// and sticky along with the permission bits, so a result of 0700 rules those out too.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The hand-over blocks its thread; the first start answers on the event loop.
bool handOverFromAnotherThread(const QString& socket) {
    // The path is copied into the task, which may outlive this function when the wait below gives
    // up.
    QFuture<bool> done = QtConcurrent::run([socket] { return SingleInstance::handOver(socket); });
    test::spinUntil([&] { return done.isFinished(); }, 10000);
    // Giving up counts as false. The future is asked for its result only when finished, because
    // result() would block the event loop that has to answer.
    return done.isFinished() && done.result();
}

} // namespace

TEST(SingleInstance, TheFolderIsMadeAndKeptPrivate) {
    QTemporaryDir dir;
    QString why;

    const QString fresh = dir.filePath("fresh");
    ASSERT_TRUE(SingleInstance::privateFolder(fresh, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(fresh), 0700u);

    // An existing folder that is open to all is tightened, not refused. The mode is set by chmod
    // because the umask would cut it down in mkdir.
    const QString open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    ASSERT_TRUE(SingleInstance::privateFolder(open, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(open), 0700u);

    // A link could lead anywhere, another user's folder included.
    const QString link = dir.filePath("link");
    // The link leads to the folder accepted above, so being a link is the one reason left to
    // refuse it.
    ASSERT_TRUE(QFile::link(fresh, link));
    EXPECT_FALSE(SingleInstance::privateFolder(link, &why));
    EXPECT_FALSE(why.isEmpty());

    const QString file = dir.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(SingleInstance::privateFolder(file, &why));

    // Giving a folder to another user needs root, so this part is passed over for anyone else.
    if (::geteuid() == 0) {
        const QString foreign = dir.filePath("foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(SingleInstance::privateFolder(foreign, &why));
    }
}

TEST(SingleInstance, ALaterStartHandsOverAndTheFirstReopens) {
    QTemporaryDir dir;
    const QString socket = dir.filePath("instance");
    EXPECT_FALSE(SingleInstance::handOver(socket)) << "nobody listens yet";

    // A socket file left by a start that crashed is replaced.
    {
        SingleInstance gone;
        ASSERT_TRUE(gone.listen(socket));
    }
    // Makes a plain file at the path if the ended listener left nothing there, so that listen()
    // below has something to replace.
    QFile(socket).open(QIODevice::WriteOnly);

    SingleInstance first;
    int reopens = 0;
    first.onReopen = [&] { ++reopens; };
    QString why;
    ASSERT_TRUE(first.listen(socket, &why)) << why.toStdString();
    // The mask 077 looks at the group and other bits alone; the owner's bits are left open.
    EXPECT_EQ(modeOf(socket) & 077, 0u) << "the socket is this user's only";

    EXPECT_TRUE(handOverFromAnotherThread(socket));
    EXPECT_EQ(reopens, 1);
    EXPECT_TRUE(handOverFromAnotherThread(socket));
    EXPECT_EQ(reopens, 2);
}

TEST(SingleInstance, TheRuntimeFolderHoldsTheSocket) {
    QTemporaryDir dir;
    const QByteArray kept = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const std::optional<QString> socket = SingleInstance::socketPath();
    // Put back before the first assertion: a failing ASSERT_TRUE returns at once and would leave
    // the variable on a folder that is about to be removed.
    qputenv("XDG_RUNTIME_DIR", kept);
    ASSERT_TRUE(socket);
    EXPECT_EQ(*socket, dir.filePath("tuvela/instance"));
    // Nothing in the test makes this folder, so asking for the path must have made it, and with
    // the private mode.
    EXPECT_EQ(modeOf(dir.filePath("tuvela")), 0700u);
}

// The folder and the socket are opened to everyone, so file modes cannot be what stops the other
// user. The listener itself has to refuse the child process, which has given up root.
TEST(SingleInstance, AnotherUserIsTurnedAwayEvenWhenTheSocketIsOpenToAll) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString socket = dir.filePath("instance");
    SingleInstance first;
    int reopens = 0;
    first.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(first.listen(socket));
    ::chmod(QFile::encodeName(socket).constData(), 0777);

    // Encoded before the fork, so that the child has no need to allocate memory or call Qt.
    const QByteArray path = QFile::encodeName(socket);
    const pid_t child = ::fork();
    // The exit code tells which step failed: 2 changing user, 3 connecting, 4 no end of the stream
    // within 5 seconds, 5 an answer was received. The group is changed before the user, since the
    // child may no longer change it once it is not root. _exit skips the exit handlers copied from
    // the parent.
    if (child == 0) {
        // Exit 0: connected, asked, and was answered nothing.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The struct is zeroed and one byte is held back, so the path stays null-terminated even
        // when it is cut.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        // The server may drop the connection before the request is sent: the write then fails
        // (EPIPE), which must not end the child by SIGPIPE; the read below still tells.
        (void)!::send(fd, "reopen\n", 7, MSG_NOSIGNAL);
        // The end of the stream also makes poll return, so a dropped connection is seen at once
        // and read then gives 0.
        pollfd wait{fd, POLLIN, 0};
        char reply[8];
        if (::poll(&wait, 1, 5000) <= 0)
            ::_exit(4);
        ::_exit(::read(fd, reply, sizeof reply) > 0 ? 5 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // WNOHANG keeps this from blocking: the listener lives on this thread's event loop and could
    // not deal with the child otherwise.
    ASSERT_TRUE(test::spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reopens, 0);
}

TEST(SingleInstance, OneStartHoldsTheLockTheOthersHandOverOrAreToldNobodyAnswers) {
    QTemporaryDir dir;
    const QString socket = dir.filePath("instance");
    // A socket file left by a start that crashed does not stop the first.
    QFile(socket).open(QIODevice::WriteOnly);
    // The lock now belongs to this process although nothing listens yet. The later calls in the
    // same process play the other starts.
    ASSERT_EQ(SingleInstance::arrive(socket), SingleInstance::Arrival::first);

    // Held but not listening yet (still launching, or hung): the wait is bounded.
    auto later = [socket](std::chrono::milliseconds wait) {
        return QtConcurrent::run([socket, wait] { return SingleInstance::arrive(socket, wait); });
    };
    QFuture<SingleInstance::Arrival> silent = later(std::chrono::milliseconds(300));
    ASSERT_TRUE(test::spinUntil([&] { return silent.isFinished(); }, 20000));
    EXPECT_EQ(silent.result(), SingleInstance::Arrival::unanswered);

    // Starts that come before the holder listens hand over once it does.
    QList<QFuture<SingleInstance::Arrival>> starts;
    // These may wait up to 30 seconds, so listen() below has to come within that time. A start
    // that the pool runs only after listen() must end the same way.
    for (int i = 0; i < 6; ++i)
        starts << later(std::chrono::seconds(30));
    SingleInstance first;
    int reopens = 0;
    first.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(first.listen(socket));
    for (auto& start : starts) {
        ASSERT_TRUE(test::spinUntil([&] { return start.isFinished(); }, 30000));
        EXPECT_EQ(start.result(), SingleInstance::Arrival::handedOver);
    }
    // One reopen for each of the six starts: none is lost and none are merged.
    EXPECT_EQ(reopens, 6);
}

TEST(SingleInstance, APeerThatNeverEndsItsLineIsDropped) {
    QTemporaryDir dir;
    const QString socket = dir.filePath("instance");
    SingleInstance first;
    // Set before listen(), so that it holds for the connection below. The default would make the
    // test depend on a longer wait.
    first.patience = std::chrono::milliseconds(200);
    int reopens = 0;
    first.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(first.listen(socket));

    const QByteArray path = QFile::encodeName(socket);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A request cut off before its newline, so the listener cannot take it as complete.
    ASSERT_EQ(::write(fd, "reop", 4), 4);
    // The end of the stream (read gives 0) once the server drops it.
    EXPECT_TRUE(test::spinUntil([&] {
        // A zero timeout only looks and does not wait, so the event loop that must drop the peer
        // keeps turning between looks.
        pollfd wait{fd, POLLIN, 0};
        char byte;
        return ::poll(&wait, 1, 0) == 1 && ::read(fd, &byte, 1) == 0;
    }, 20000));
    ::close(fd);
    EXPECT_EQ(reopens, 0);
    // Others are still answered.
    EXPECT_TRUE(handOverFromAnotherThread(socket));
}
