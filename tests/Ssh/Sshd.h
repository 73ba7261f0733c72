#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tuvela::test {

// A real OpenSSH server that the test starts on 127.0.0.1 at a free port, with its own host key,
// its own client keys and a client configuration reached through `ssh -F` (ssh reads ~/.ssh from
// the passwd home, never from $HOME). The sessions' HOME and runtime folder are the fixture's.
// Hosts in the client configuration:
//   box       the server, with the accepted key and its host key known
//   stranger  the server, with a key it does not accept
//   unknown   the server, whose host key is not known here
//   down      a port where nothing listens
class Sshd {
public:
    // Empty when the server runs; else why it cannot run on this machine.
    QString cannot;
    QString root, home, runtime;
    QString ssh; // an ssh that reads the fixture's client configuration

    Sshd() {
        root = dir.path();
        home = root + "/home";
        runtime = root + "/run";
        ssh = root + "/ssh";
        for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"})
            if (!QFileInfo(program).isExecutable()) {
                cannot = QString(program) + " is not installed (openssh-server, openssh-client)";
                return;
            }
        // As root, sshd separates its privileges into an empty folder of its own.
        if (::geteuid() == 0 && !QFileInfo("/run/sshd").isDir() && ::mkdir("/run/sshd", 0755) != 0) {
            cannot = "/run/sshd, sshd's privilege separation folder, cannot be made";
            return;
        }
    }

    ~Sshd() { stop(); }

    // Starts the server and waits until it listens.
    void start() {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(home + "/.local/bin");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* key : {"host_key", "client_key", "other_key"})
            ASSERT_EQ(QProcess::execute("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", key, "-f", root + "/" + key}), 0);
        ASSERT_TRUE(QFile::copy(root + "/client_key.pub", root + "/authorized_keys"));
        // A free port may be taken by another program before sshd binds it: then another one.
        bool listening = false;
        for (int attempt = 0; attempt < 3 && !listening; ++attempt)
            listening = listen();
        ASSERT_TRUE(listening) << "sshd did not listen:\n" << read("sshd.log").toStdString();
    }

    // Stops every process of the connections the server has taken (the server itself listens
    // on): the links freeze, as to a computer that hangs.
    void freeze() {
        for (pid_t each : descendants(pid_t(server.processId())))
            ::kill(each, SIGSTOP);
    }

    void stop() {
        if (server.state() == QProcess::NotRunning)
            return;
        const std::vector<pid_t> children = descendants(pid_t(server.processId()));
        server.terminate();
        for (pid_t each : children) {
            ::kill(each, SIGKILL);
            ::kill(each, SIGCONT);
        }
        if (!server.waitForFinished(10'000))
            server.kill();
        server.waitForFinished(5'000);
    }

    QByteArray read(const QString& name) const {
        QFile file(root + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        file.write(bytes);
    }

private:
    // Writes the configurations for a free port and starts the server; whether it listens.
    bool listen() {
        port = freePort();
        const int down = freePort();
        write("known_hosts", "[127.0.0.1]:" + QByteArray::number(port) + " " + read("host_key.pub"));
        write("empty_known", "");
        const QByteArray user = ::getpwuid(::geteuid())->pw_name;
        const QByteArray r = root.toUtf8();
        write("sshd_config", "ListenAddress 127.0.0.1:" + QByteArray::number(port) + "\n"
                             "HostKey " + r + "/host_key\n"
                             "AuthorizedKeysFile " + r + "/authorized_keys\n"
                             "PidFile none\n"
                             "StrictModes no\n"
                             "UsePAM no\n"
                             "PasswordAuthentication no\n"
                             "KbdInteractiveAuthentication no\n"
                             "PermitRootLogin prohibit-password\n"
                             "PrintMotd no\n"
                             "SetEnv HOME=" + r + "/home XDG_RUNTIME_DIR=" + r + "/run FAKE_AGENT_PROMPT=" + r +
                             "/prompt FAKE_AGENT_LOG=" + r + "/agent-log\n");
        const QByteArray common = "  HostName 127.0.0.1\n  Port " + QByteArray::number(port) + "\n  User " + user + "\n";
        write("ssh_config", "Host box\n" + common + "  IdentityFile " + r + "/client_key\n"
                            "Host stranger\n" + common + "  IdentityFile " + r + "/other_key\n"
                            "Host unknown\n" + common + "  IdentityFile " + r + "/client_key\n"
                            "  UserKnownHostsFile " + r + "/empty_known\n"
                            "Host down\n  HostName 127.0.0.1\n  Port " + QByteArray::number(down) + "\n"
                            "Host *\n  IdentitiesOnly yes\n  UserKnownHostsFile " + r + "/known_hosts\n"
                            "  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking yes\n"
                            "  ControlMaster no\n  ControlPath none\n");
        write("ssh", "#!/bin/sh\nexec /usr/bin/ssh -F '" + r + "/ssh_config' \"$@\"\n");
        QFile::setPermissions(ssh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        server.setProgram("/usr/sbin/sshd");
        server.setArguments({"-D", "-e", "-f", root + "/sshd_config"});
        server.setStandardErrorFile(root + "/sshd.log", QIODevice::Append);
        server.start();
        if (!server.waitForStarted())
            return false;
        // Listening once a connection is taken.
        QElapsedTimer waited;
        waited.start();
        bool listening = false;
        while (!listening && server.state() == QProcess::Running && waited.elapsed() < 30'000) {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", quint16(port));
            listening = probe.waitForConnected(200);
            if (!listening)
                server.waitForFinished(50);
        }
        if (!listening) {
            server.kill();
            server.waitForFinished(5'000);
        }
        return listening;
    }

    static int freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The processes below `pid`, read from /proc: only those this server started.
    static std::vector<pid_t> descendants(pid_t pid) {
        std::multimap<pid_t, pid_t> children;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t each = pid_t(entry.toInt(&number));
            if (!number)
                continue;
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // "pid (name) state ppid ...": the name may hold anything but its last ')'.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1)
                children.emplace(pid_t(fields[1].toInt()), each);
        }
        std::vector<pid_t> found;
        std::vector<pid_t> next{pid};
        while (!next.empty()) {
            const pid_t parent = next.back();
            next.pop_back();
            for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
                found.push_back(it->second);
                next.push_back(it->second);
            }
        }
        return found;
    }

    QTemporaryDir dir;
    QProcess server;
    int port = 0;
};

} // namespace tuvela::test
