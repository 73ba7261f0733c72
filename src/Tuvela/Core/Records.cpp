#include "Tuvela/Core/Records.h"

#include "Kernel/Text.h"

#include "ProcessKit/Launch.h"
#include "Tuvela/Core/AacFile.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Places.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <signal.h>
#include <unistd.h>

namespace tuvela {

using nlohmann::json;

namespace {

constexpr std::size_t lastSecond = 16'000;
constexpr std::size_t longestPhrase = 960'000;
constexpr std::size_t shortestPhrase = 4'000;
constexpr int errorTail = 300;

struct Pending {
    std::shared_ptr<Clock> clock;
    Duration wait;
    Cancel cancel;
    std::function<void()> then;
};

// Takes a bare pointer, so no argument of the coroutine needs copying (GCC 12).
QCoro::Task<void> waitFor(Pending* raw) {
    const std::unique_ptr<Pending> pending(raw);
    // The sleep is made outside the await: a copied argument inside it is destroyed twice.
    QCoro::Task<bool> sleeping = pending->clock->sleep(pending->wait, pending->cancel);
    const bool waited = co_await std::move(sleeping);
    if (waited && !pending->cancel.cancelled())
        pending->then();
}

// Waits on the calling thread and then runs `then`, unless `cancel` fired first.
void after(std::shared_ptr<Clock> clock, Duration wait, Cancel cancel, std::function<void()> then) {
    waitFor(new Pending{std::move(clock), wait, std::move(cancel), std::move(then)});
}

std::string utf8(const QString& text) { return text.toStdString(); }

} // namespace

struct Records::Core {
    struct Run {
        QProcess* tar = nullptr;
        QProcess* ssh = nullptr;
        int left = 2;
        QString startErrors;
        bool late = false; // ended by the time limit
        QStringList names;
        QString place;
        Cancel done;
    };

    QString root;
    QString ssh;
    std::shared_ptr<Clock> clock;
    Timing timing;
    QThread thread;
    QObject* context = nullptr;
    std::function<void(const QString&)> onState;
    std::function<void(const QString&)> log;

    // Held only around a call of the owner's callbacks, so that the owner's destruction waits
    // for a call under way and no call begins after it.
    std::mutex calling;
    bool closed = false;

    // Touched on the recorder's thread only.
    std::optional<QString> place;
    Samples recent;
    std::optional<Samples> phrase;
    bool planned = false;
    bool sending = false;
    std::optional<QString> segment;
    std::optional<QMap<QString, QString>> facts;
    Cancel closing;
    std::unique_ptr<Run> running;

    void post(std::function<void()> job) {
        QMetaObject::invokeMethod(
            context,
            [this, job = std::move(job)] {
                if (!closing.cancelled())
                    job();
            },
            Qt::QueuedConnection);
    }

    void tell(const std::function<void(const QString&)> Core::*which, const QString& text) {
        std::lock_guard guard(calling);
        if (!closed && this->*which)
            (this->*which)(text);
    }
    void note(const QString& text) { tell(&Core::log, text); }

    QString stamp(const QString& format) const;
    QString freshName(const QString& extension) const;
    QStringList files() const;
    void write(const nlohmann::json& event);
    void line(nlohmann::json object);
    void save(const Samples& samples);
    void plan(Duration extra);
    void send();
    void finish();
    void close();
    void end();
};

namespace {
std::atomic<int> liveCores{0};
} // namespace

int Records::cores() { return liveCores.load(); }

Records::Records(QString root, QString ssh, std::shared_ptr<Clock> clock, Timing timing)
    : core_(new Core), onState(core_->onState), log(core_->log) {
    ++liveCores;
    core_->root = std::move(root);
    core_->ssh = std::move(ssh);
    core_->clock = std::move(clock);
    core_->timing = timing;
    core_->thread.setObjectName(QStringLiteral("records"));
    core_->thread.start();
    core_->context = new QObject;
    core_->context->moveToThread(&core_->thread);
    // The core goes once its thread has ended; the application's thread frees it.
    Core* core = core_;
    QObject::connect(&core->thread, &QThread::finished, QCoreApplication::instance(), [core] {
        core->thread.wait();
        delete core;
        --liveCores;
    }, Qt::QueuedConnection);
}

Records::~Records() {
    {
        std::lock_guard guard(core_->calling);
        core_->closed = true;
    }
    // Work queued now is skipped, and the waits for the next transfer end.
    core_->closing.cancel();
    Core* core = core_;
    QMetaObject::invokeMethod(core->context, [core] { core->close(); }, Qt::QueuedConnection);
}

// On the recorder's thread: no more work is done; a transfer under way is ended at once and its
// processes reaped before the thread ends.
void Records::Core::close() {
    closing.cancel();
    if (!running) {
        end();
        return;
    }
    running->done.cancel();
    for (QProcess* process : {running->tar, running->ssh}) {
        if (process->state() == QProcess::NotRunning || process->processId() <= 0)
            continue;
        ::kill(-pid_t(process->processId()), SIGKILL);
        ::kill(pid_t(process->processId()), SIGKILL);
    }
    // `finish` ends the thread once both have gone.
    if (running->tar->state() == QProcess::NotRunning && running->ssh->state() == QProcess::NotRunning)
        end();
}

void Records::Core::end() {
    running.reset();
    // After the resumptions that the closing token queued, so that their frames go too.
    QMetaObject::invokeMethod(
        context,
        [this] {
            delete context;
            context = nullptr;
            thread.quit();
        },
        Qt::QueuedConnection);
}

Records& Records::shared() {
    // Never destroyed: lines may be logged until the very end.
    static Records* records = new Records(Places::records(), System::ssh);
    return *records;
}

const QString& Records::root() const { return core_->root; }

void Records::settle() {
    if (QThread::currentThread() == &core_->thread)
        return;
    QMetaObject::invokeMethod(core_->context, [] {}, Qt::BlockingQueuedConnection);
}

void Records::use(std::optional<QString> place) {
    Core* core = core_;
    core->post([core, place = std::move(place)]() mutable {
        // ssh would read such a destination as one of its options.
        if (place && place->startsWith(QLatin1Char('-'))) {
            core->note(QStringLiteral("records: refused a destination beginning with \"-\""));
            place.reset();
        }
        core->place = place;
        core->phrase.reset();
        core->recent.clear();
        if (!place)
            return;
        if (!QFileInfo::exists(core->root)) {
            // The recordings are the owner's voice: the folder is theirs alone.
            QDir().mkpath(core->root);
            QFile::setPermissions(core->root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QDateTime cutoff = core->clock->wall().addSecs(-core->timing.keep);
        for (const QString& name : core->files()) {
            const QFileInfo info(core->root + QLatin1Char('/') + name);
            const QDateTime modified = info.lastModified();
            if (modified.isValid() && modified < cutoff)
                QFile::remove(info.filePath());
        }
        core->plan(Duration::zero());
    });
}

void Records::about(QMap<QString, QString> facts) {
    Core* core = core_;
    core->post([core, facts = std::move(facts)] {
        QMap<QString, QString> clean;
        for (auto it = facts.begin(); it != facts.end(); ++it)
            clean.insert(it.key(), Keychain::redact(it.value()));
        core->facts = clean;
        core->segment.reset();
    });
}

void Records::add(const QString& text) {
    Core* core = core_;
    core->post([core, text = Keychain::redact(text)] { core->write(json{{"text", utf8(text)}}); });
}

void Records::phrase(Samples samples) {
    Core* core = core_;
    core->post([core, samples = std::move(samples)] { core->save(samples); });
}

void Records::voice(bool speaking) {
    Core* core = core_;
    core->post([core, speaking] {
        if (speaking) {
            if (!core->phrase) {
                core->phrase = std::move(core->recent);
                core->recent.clear();
            }
        } else if (core->phrase) {
            const Samples phrase = std::move(*core->phrase);
            core->phrase.reset();
            core->save(phrase);
        }
    });
}

void Records::hear(Samples samples) {
    Core* core = core_;
    core->post([core, samples = std::move(samples)] {
        if (!core->place)
            return;
        if (core->phrase) {
            Samples& phrase = *core->phrase;
            phrase.insert(phrase.end(), samples.begin(), samples.end());
            if (phrase.size() > longestPhrase) {
                const Samples full = std::move(phrase);
                phrase.clear();
                core->save(full);
            }
            return;
        }
        Samples& recent = core->recent;
        recent.insert(recent.end(), samples.begin(), samples.end());
        if (recent.size() > lastSecond)
            recent.erase(recent.begin(), recent.end() - std::ptrdiff_t(lastSecond));
    });
}

QString Records::Core::stamp(const QString& format) const { return clock->wall().toLocalTime().toString(format); }

QString Records::Core::freshName(const QString& extension) const {
    // Two files in one millisecond would otherwise share a name and one would be lost.
    QDateTime at = clock->wall().toLocalTime();
    for (;;) {
        const QString name = at.toString(QStringLiteral("yyyy-MM-dd-HHmmss-zzz")) + extension;
        if (!QFileInfo::exists(root + QLatin1Char('/') + name))
            return name;
        at = at.addMSecs(1);
    }
}

bool Records::own(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}-\\d{3}\\.(m4a|jsonl)$"));
    return pattern.match(name).hasMatch();
}

QStringList Records::Core::files() const {
    QStringList names;
    const QStringList entries = QDir(root).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : entries)
        if (own(name))
            names.append(name);
    return names;
}

void Records::Core::write(const json& event) {
    if (!place)
        return;
    const QString today = stamp(QStringLiteral("yyyy-MM-dd"));
    if (!segment || !segment->startsWith(today)) {
        segment = freshName(QStringLiteral(".jsonl"));
        if (facts) {
            json about = json::object();
            for (auto it = facts->begin(); it != facts->end(); ++it)
                about[utf8(it.key())] = utf8(it.value());
            line(json{{"about", about}});
        }
    }
    line(event);
    plan(Duration::zero());
}

void Records::Core::line(json object) {
    if (!segment)
        return;
    const QDateTime now = clock->wall().toLocalTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    object["t"] = utf8(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + zone);
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    QFile out(root + QLatin1Char('/') + *segment);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(text.data(), qint64(text.size()));
}

void Records::Core::save(const Samples& samples) {
    if (!place || samples.size() <= shortestPhrase)
        return;
    const QString name = freshName(QStringLiteral(".m4a"));
    const QString error = writeAac(root + QLatin1Char('/') + name, samples);
    if (!error.isEmpty()) {
        note(QStringLiteral("records: no sound, ") + error);
        return;
    }
    const double seconds = std::round(double(samples.size()) / 1600.0) / 10.0;
    write(json{{"sound", utf8(name)}, {"seconds", seconds}});
}

void Records::Core::plan(Duration extra) {
    if (!place || place->isEmpty() || planned)
        return;
    planned = true;
    after(clock, std::max(extra, timing.delay), closing, [this] {
        planned = false;
        send();
    });
}

void Records::Core::send() {
    if (!place || place->isEmpty() || sending)
        return;
    const QStringList names = files();
    if (names.isEmpty())
        return;
    sending = true;
    // The current event file goes as it is; the next line opens a new one.
    segment.reset();

    auto run = std::make_unique<Run>();
    run->names = names;
    run->place = *place;
    const QString where = folder(computer());
    // The owner's only there too (umask, and the folders tightened); unpacked beside the records
    // under a temporary name and moved in only when whole, so a cut transfer leaves no half file.
    const QString remote = QStringLiteral("umask 077 && mkdir -p ~/tuvela-records/%1 && chmod 700 ~/tuvela-records "
                                          "~/tuvela-records/%1 && cd ~/tuvela-records/%1 && "
                                          "find . -maxdepth 1 -name '.incoming.*' -mmin +60 -exec rm -rf -- {} + ; "
                                          "t=$(mktemp -d .incoming.XXXXXX) && "
                                          "{ tar --no-same-permissions --no-same-owner -xf - -C \"$t\" || { rm -rf -- \"$t\"; exit 1; }; } && "
                                          "for f in \"$t\"/*; do [ -e \"$f\" ] && mv -f -- \"$f\" . ; done; rmdir -- \"$t\" && "
                                          "find . -maxdepth 1 -type f \\( -name '20*.m4a' -o -name '20*.jsonl' \\) "
                                          "-mtime +%2 -delete")
                               .arg(where)
                               .arg(timing.keep / 86'400);
    // No shell here: the names and the destination are arguments, never script text.
    run->tar = new QProcess(context);
    run->tar->setWorkingDirectory(root);
    run->tar->setProgram(QStringLiteral("tar"));
    run->tar->setArguments(QStringList{"-cf", "-", "--"} + names);
    run->ssh = new QProcess(context);
    run->ssh->setProgram(ssh);
    run->ssh->setArguments(System::sshArguments(run->place, remote));
    run->ssh->setStandardOutputFile(QProcess::nullDevice());
    run->tar->setStandardOutputProcess(run->ssh);

    Run* raw = run.get();
    for (QProcess* process : {raw->tar, raw->ssh}) {
        // Each in a process group of its own, so a run that takes too long ends with all it started.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        QObject::connect(process, &QProcess::finished, context, [this, raw] {
            if (--raw->left == 0)
                finish();
        });
        QObject::connect(process, &QProcess::errorOccurred, context, [this, raw, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            raw->startErrors += process->program() + QStringLiteral(": ") + process->errorString() + QLatin1Char('\n');
            // The other side would wait for a stream that never comes.
            for (QProcess* other : {raw->tar, raw->ssh})
                if (other != process)
                    other->kill();
            if (--raw->left == 0)
                finish();
        });
    }
    running = std::move(run);
    raw->ssh->start();
    raw->tar->start();
    after(clock, timing.limit, raw->done, [raw] {
        raw->late = true;
        for (QProcess* process : {raw->tar, raw->ssh})
            if (process->processId() > 0)
                ::kill(-pid_t(process->processId()), SIGKILL);
    });
}

void Records::Core::finish() {
    std::unique_ptr<Run> run = std::move(running);
    if (!run)
        return;
    run->done.cancel();
    sending = false;
    if (closing.cancelled()) {
        // The recorder is going: both processes have ended, and so does its thread.
        end();
        return;
    }
    const auto succeeded = [](QProcess* process) {
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
               process->error() != QProcess::FailedToStart;
    };
    const bool sent = run->startErrors.isEmpty() && succeeded(run->tar) && succeeded(run->ssh);
    if (sent) {
        for (const QString& name : run->names)
            QFile::remove(root + QLatin1Char('/') + name);
    } else {
        const QString late = run->late ? QStringLiteral(", ended after the time limit of %1 s")
                                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(timing.limit).count())
                                           : QString();
        note(QStringLiteral("records: not sent") + late +
             (run->startErrors.isEmpty() ? QString() : QStringLiteral(", ") + oneLine(run->startErrors)));
        for (const auto& [who, child] : {std::pair{"records' tar", run->tar}, std::pair{"records' ssh", run->ssh}})
            for (const QString& line : childLines(QString::fromLatin1(who), QString::fromUtf8(child->readAllStandardError()).right(errorTail)))
                note(line);
    }
    run->tar->deleteLater();
    run->ssh->deleteLater();
    if (!files().isEmpty())
        plan(sent ? Duration::zero() : timing.retry);
    tell(&Core::onState,
         sent ? QString() : QStringLiteral("Не передано на ") + run->place + QStringLiteral(". Спробую ще раз"));
}

QString Records::computer() {
    static const QString name = [] {
        QFile info(QStringLiteral("/etc/machine-info"));
        if (info.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("PRETTY_HOSTNAME="))
                    continue;
                QString value = QString::fromUtf8(line.mid(16)).trimmed();
                if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.back() == value.front())
                    value = value.mid(1, value.size() - 2);
                if (!value.isEmpty())
                    return value;
            }
        }
        const QString host = QSysInfo::machineHostName();
        return host.isEmpty() ? QStringLiteral("computer") : host;
    }();
    return name;
}

QString Records::model() {
    static const QString name = [] {
        QFile product(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
        return product.open(QIODevice::ReadOnly) ? QString::fromUtf8(product.readAll()).trimmed() : QString();
    }();
    return name;
}

QString Records::system() {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    if (!match.hasMatch())
        return QSysInfo::kernelVersion();
    return match.captured(1) + QLatin1Char('.') + match.captured(2) + QLatin1Char('.') +
           (match.captured(3).isEmpty() ? QStringLiteral("0") : match.captured(3));
}

QString Records::folder(const QString& computer) {
    QString result;
    for (const char32_t c : computer.toUcs4()) {
        if (QChar::isLetter(c) || QChar::isDigit(c))
            result += QString::fromUcs4(&c, 1);
        else
            result += QLatin1Char('-');
    }
    return result;
}

} // namespace tuvela
