#include "ProcessKit/Launch.h"

#include "Kernel/Places.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Spawn.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <charconv>
#include <vector>
#include <mutex>
#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tuvela {

namespace {

using namespace std::chrono_literals;

constexpr auto memoryLife = 10s;

struct Known {
    std::optional<QString> path;
    Instant at;
};

std::mutex& lookupLock() {
    static std::mutex lock;
    return lock;
}

QHash<QString, Known>& known() {
    static QHash<QString, Known> table;
    return table;
}

QList<std::pair<QString, QString>> processEnvironment() {
    QList<std::pair<QString, QString>> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        QString line = QString::fromLocal8Bit(*entry);
        auto equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        result.append({line.left(equals), line.mid(equals + 1)});
    }
    return result;
}

// The search-path variable of this process: its name as found and its value.
std::optional<std::pair<QString, QString>> searchPath() {
    for (const auto& [name, value] : processEnvironment())
        if (name.toUpper() == u"PATH")
            return std::pair{name, value};
    return std::nullopt;
}

bool isExecutableFile(const QString& path) {
    QByteArray bytes = QFile::encodeName(path);
    struct stat info {};
    return ::stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(bytes.constData(), X_OK) == 0;
}

std::optional<QString> search(const QString& name) {
    QStringList folders;
    if (auto path = searchPath())
        folders = path->second.split(u':', Qt::SkipEmptyParts);
    folders += System::searchFolders();
    for (const auto& folder : folders) {
        QString candidate = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

QString Launch::quote(const QString& text) {
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

std::optional<QString> Launch::find(const QString& name, const std::shared_ptr<Clock>& clock) {
    {
        std::lock_guard guard(lookupLock());
        auto it = known().constFind(name);
        if (it != known().constEnd() && clock->now() - it->at < memoryLife)
            return it->path;
    }
    auto found = search(name);
    std::lock_guard guard(lookupLock());
    known().insert(name, Known{found, clock->now()});
    return found;
}

void Launch::forget() {
    std::lock_guard guard(lookupLock());
    known().clear();
}

Launch Launch::cli(const QString& name, const QStringList& arguments, const QString& host,
                   const QMap<QString, QString>& variables, const QStringList& leftovers) {
    // An ssh destination beginning with "-" would be taken as an option (some run local commands).
    if (host.startsWith(u'-'))
        throw TuvelaError(QStringLiteral("Не можу з'єднатися з комп'ютером «%1»: така назва неприпустима").arg(host));

    Launch launch;
    launch.folder = System::workFolder();

    QMap<QString, QString> environment;
    for (const auto& [key, value] : processEnvironment())
        if (!environment.contains(key))
            environment.insert(key, value);
    auto path = searchPath();
    QString pathName = path ? path->first : QStringLiteral("PATH");
    QString pathValue = path ? path->second : QStringLiteral("/usr/bin:/bin");
    environment.insert(pathName, pathValue + u':' + System::searchFolders().join(u':'));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    launch.environment = environment;

    if (!host.isEmpty()) {
        // With files to remove afterwards the shell waits for the program instead of becoming it.
        QString remote = System::remoteWorkFolder() + QStringLiteral(" && PATH=")
                       + u'"' + QStringLiteral("$HOME/.local/bin:$PATH") + u'"'
                       + (leftovers.isEmpty() ? QStringLiteral(" exec env ") : QStringLiteral(" env "));
        for (auto it = variables.begin(); it != variables.end(); ++it)
            remote += it.key() + u'=' + quote(it.value()) + u' ';
        QStringList words{quote(name)};
        for (const auto& argument : arguments)
            words << quote(argument);
        remote += words.join(u' ');
        if (!leftovers.isEmpty()) {
            QStringList files;
            for (const QString& file : leftovers)
                files << quote(file);
            remote += QStringLiteral("; s=$?; rm -f -- ") + files.join(u' ') + QStringLiteral("; exit $s");
        }
        launch.path = System::ssh;
        launch.arguments = System::sshArguments(host, remote);
        return launch;
    }

    auto found = find(name);
    if (!found)
        throw TuvelaError(QStringLiteral("Не знайшов програму ") + name + QStringLiteral(" на цьому комп'ютері"));
    launch.path = *found;
    launch.arguments = arguments;
    return launch;
}

namespace System {

QString remoteWorkFolder() {
    // A shared folder there (one anybody could make first, with instructions for the agent in it)
    // is never used: the owner's own runtime folder, else the cache in the home folder.
    return QStringLiteral(
        "umask 077; d=\"${XDG_RUNTIME_DIR:-$HOME/.cache}/tuvela\"; mkdir -p -- \"$d\" && [ -d \"$d\" ] && "
        "[ ! -L \"$d\" ] && [ -O \"$d\" ] && chmod 700 -- \"$d\" && cd -- \"$d\" || "
        "{ echo \"tuvela: the work folder $d is not the owner's own\" >&2; exit %1; }").arg(foreignFolderStatus);
}

SshFailure sshFailure(int status, const QString& errors) {
    const auto says = [&](std::initializer_list<const char*> words) {
        for (const char* word : words)
            if (errors.contains(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        return false;
    };
    if (status == foreignFolderStatus && says({"tuvela: the work folder"}))
        return SshFailure::foreignFolder;
    if (status == 127 && says({"No such file or directory", "not found"}))
        return SshFailure::notInstalled;
    if (status != 255)
        return SshFailure::none;
    if (says({"REMOTE HOST IDENTIFICATION HAS CHANGED"}))
        return SshFailure::hostKeyChanged;
    if (says({"Host key verification failed", "host key is known"}))
        return SshFailure::hostKeyUnknown;
    if (says({"Permission denied", "Too many authentication failures"}))
        return SshFailure::keyRefused;
    if (says({"Connection refused", "timed out", "No route to host", "Could not resolve", "Network is unreachable",
              "not known", "name resolution", "Timeout, server", "Connection reset", "Connection closed",
              "kex_exchange_identification", "Broken pipe"}))
        return SshFailure::down;
    return SshFailure::other;
}

std::optional<QString> sshTrouble(int status, const QString& errors, const QString& host, const QString& program) {
    switch (sshFailure(status, errors)) {
    case SshFailure::none: return std::nullopt;
    case SshFailure::foreignFolder:
        return QStringLiteral("Робоча тека Tuvela на %1 чужа або є посиланням: прибери її там і спробуй знову").arg(host);
    case SshFailure::notInstalled:
        return QStringLiteral("Програми %1 немає на %2: встанови її там").arg(program.isEmpty() ? QStringLiteral("для моделі") : program, host);
    case SshFailure::hostKeyChanged:
        return QStringLiteral("Ключ комп'ютера %1 змінився: з'ясуй чому й з'єднайся з ним раз вручну").arg(host);
    case SshFailure::hostKeyUnknown:
        return QStringLiteral("Ключ комп'ютера %1 ще не відомий: з'єднайся з ним раз вручну (ssh %1)").arg(host);
    case SshFailure::keyRefused:
        return QStringLiteral("Комп'ютер %1 не прийняв ключ ssh: додай свій ключ у ~/.ssh/authorized_keys там").arg(host);
    case SshFailure::down:
        return QStringLiteral("Комп'ютер %1 вимкнений або недосяжний: увімкни його або перевір мережу").arg(host);
    case SshFailure::other: break;
    }
    return QStringLiteral("Не вдалося з'єднатися з %1 через ssh: з'єднайся з ним раз вручну, щоб побачити чому").arg(host);
}

QString sshUnexpected(const QString& host) {
    return QStringLiteral("Комп'ютер %1 відповів не так, як треба: з'єднайся з ним раз вручну (ssh %1), щоб побачити чому").arg(host);
}

QString sshHost(const QString& path, const QStringList& arguments) {
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    if ((path != ssh && !path.endsWith(QStringLiteral("/ssh"))) || end < 0 || end + 1 >= arguments.size())
        return {};
    return arguments[end + 1];
}

QStringList sshArguments(const QString& host, const QString& remote) {
    return {QStringLiteral("-T"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=8"),
            QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=5"),
            QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=2"),
            QStringLiteral("--"), host, remote};
}

QStringList searchFolders() {
    QString home = qEnvironmentVariable("HOME");
    // Where the agent programs' own installers and npm put them on this system (Homebrew's
    // prefix is its Linux one; no program here ships its agent inside a desktop application).
    return {home + QStringLiteral("/.local/bin"),
            QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
            QStringLiteral("/usr/local/bin"),
            home + QStringLiteral("/.npm-global/bin"),
            home + QStringLiteral("/bin"),
            home + QStringLiteral("/.claude/local")};
}

QString workFolder() {
    auto temp = privateTemp();
    if (!temp)
        return {};
    QString folder = *temp + QStringLiteral("/tuvela");
    QByteArray bytes = QFile::encodeName(folder);
    ::mkdir(bytes.constData(), 0700);
    struct stat info {};
    if (::lstat(bytes.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    // Ours and no link: nobody else may read or add anything in it.
    if ((info.st_mode & 07777) != 0700 && ::chmod(bytes.constData(), 0700) != 0)
        return {};
    return folder;
}

namespace {

std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    QString error;
    detail::SpawnRequest request;
    request.path = QStringLiteral("/usr/bin/pgrep");
    request.arguments = {QStringLiteral("-P"), QString::number(pid)};
    auto pgrep = detail::spawn(request, error);
    if (!pgrep)
        return children;
    detail::closeQuietly(pgrep->input);
    detail::closeQuietly(pgrep->errors);
    QByteArray bytes;
    detail::readAll(pgrep->output, bytes);
    detail::closeQuietly(pgrep->output);
    int status = 0;
    while (::waitpid(pgrep->pid, &status, 0) < 0 && errno == EINTR) {
    }
    for (const auto& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        QByteArray number = line.toUtf8();
        const char* begin = number.constData();
        const char* stop = begin + number.size();
        if (begin != stop && *begin == '+')
            ++begin;
        std::int32_t child = 0;
        auto [at, failure] = std::from_chars(begin, stop, child);
        if (failure == std::errc() && at == stop && child > 0)
            children.push_back(child);
    }
    return children;
}

// Stops `pid`, then everything below it, top down, so that none of them starts another meanwhile.
void freeze(pid_t pid, std::vector<pid_t>& tree) {
    if (::kill(pid, SIGSTOP) != 0)
        return;
    tree.push_back(pid);
    for (pid_t child : childrenOf(pid))
        freeze(child, tree);
}

} // namespace

void end(pid_t pid, int signal) {
    if (pid <= 0)
        return;
    // The whole tree is stopped before any of it is signalled and let go only once each has the
    // signal: otherwise a shell whose child was ended first goes on to its next command before
    // its own signal arrives.
    std::vector<pid_t> tree;
    freeze(pid, tree);
    for (pid_t each : tree)
        ::kill(each, signal);
    for (auto each = tree.rbegin(); each != tree.rend(); ++each)
        ::kill(*each, SIGCONT);
}

void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

} // namespace System

} // namespace tuvela
