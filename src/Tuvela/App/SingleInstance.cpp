#include "Tuvela/App/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuvela {

namespace {

const QByteArray reopen = "reopen\n";
const QByteArray done = "ok\n";

bool peerIsUs(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace

bool SingleInstance::privateFolder(const QString& folder, QString* why) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot make %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user").arg(folder);
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        if (why)
            *why = QStringLiteral("cannot make %1 private").arg(folder);
        return false;
    }
    return true;
}

std::optional<QString> SingleInstance::socketPath(QString* why) {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = base.isEmpty() ? QStringLiteral("/tmp/tuvela-%1").arg(::geteuid())
                                          : base + QStringLiteral("/tuvela");
    if (!privateFolder(folder, why))
        return std::nullopt;
    return folder + QStringLiteral("/instance");
}

bool SingleInstance::handOver(const QString& socket, std::chrono::milliseconds wait) {
    QDeadlineTimer until(wait);
    QLocalSocket peer;
    peer.connectToServer(socket);
    if (!peer.waitForConnected(int(until.remainingTime())))
        return false;
    peer.write(reopen);
    if (!peer.waitForBytesWritten(int(until.remainingTime())))
        return false;
    while (peer.bytesAvailable() < done.size())
        if (until.hasExpired() || !peer.waitForReadyRead(int(until.remainingTime())))
            return false;
    return peer.readAll().startsWith(done);
}

SingleInstance::Arrival SingleInstance::arrive(const QString& socket, std::chrono::milliseconds wait) {
    // Held until the process ends; not inherited by children, which could outlive it.
    const QByteArray lockPath = QFile::encodeName(socket + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return handOver(socket, wait) ? Arrival::handedOver : Arrival::unanswered;
    QDeadlineTimer until(wait);
    while (true) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return Arrival::first;
        // The holder may still be launching: its answer comes once its event loop runs.
        if (handOver(socket, std::min(std::chrono::milliseconds(until.remainingTime()), std::chrono::milliseconds(20000))))
        {
            ::close(lock);
            return Arrival::handedOver;
        }
        if (until.hasExpired()) {
            ::close(lock);
            return Arrival::unanswered;
        }
        // Not listening yet (or gone): the lock or the socket comes soon.
        ::usleep(50'000);
    }
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (!peerIsUs(peer->socketDescriptor())) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            QTimer::singleShot(patience, peer, [peer] {
                peer->abort();
                peer->deleteLater();
            });
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                if (peer->readLine() == reopen) {
                    peer->write(done);
                    peer->flush();
                    onReopen();
                }
                peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::listen(const QString& socket, QString* why) {
    // Only reached when no first start answered: what is there is left over.
    QLocalServer::removeServer(socket);
    if (server_->listen(socket))
        return true;
    if (why)
        *why = server_->errorString();
    return false;
}

} // namespace tuvela
