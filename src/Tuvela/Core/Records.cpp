#include "Tuvela/Core/Records.h"

#include "ProcessKit/Launch.h"
#include "Tuvela/Core/AacFile.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Places.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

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

struct Records::State {
    std::optional<QString> place;
    Samples recent;
    std::optional<Samples> phrase;
    bool planned = false;
    bool sending = false;
    std::optional<QString> segment;
    std::optional<QMap<QString, QString>> facts;
    Cancel closing;
    std::unique_ptr<Run> running;
};

struct Records::Run {
    QProcess* tar = nullptr;
    QProcess* ssh = nullptr;
    int left = 2;
    QString startErrors;
    QStringList names;
    QString place;
    Cancel done;
};

Records::Records(QString root, QString ssh, std::shared_ptr<Clock> clock, Timing timing)
    : root_(std::move(root)), ssh_(std::move(ssh)), clock_(std::move(clock)), timing_(timing),
      state_(std::make_unique<State>()) {
    thread_.setObjectName(QStringLiteral("records"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
}

Records::~Records() {
    QMetaObject::invokeMethod(
        context_,
        [this] {
            state_->closing.cancel();
            if (state_->running) {
                state_->running->done.cancel();
                for (QProcess* process : {state_->running->tar, state_->running->ssh}) {
                    process->disconnect();
                    if (process->processId() > 0)
                        ::kill(-pid_t(process->processId()), SIGKILL);
                    process->waitForFinished(1000);
                }
            }
            delete context_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

Records& Records::shared() {
    // Never destroyed: lines may be logged until the very end.
    static Records* records = new Records(Places::records(), System::ssh);
    return *records;
}

void Records::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

void Records::settle() {
    if (QThread::currentThread() == &thread_)
        return;
    QMetaObject::invokeMethod(context_, [] {}, Qt::BlockingQueuedConnection);
}

void Records::note(const QString& text) const {
    if (log)
        log(text);
}

void Records::use(std::optional<QString> place) {
    post([this, place = std::move(place)]() mutable {
        // ssh would read such a destination as one of its options.
        if (place && place->startsWith(QLatin1Char('-'))) {
            note(QStringLiteral("records: refused a destination beginning with \"-\""));
            place.reset();
        }
        state_->place = place;
        state_->phrase.reset();
        state_->recent.clear();
        if (!place)
            return;
        if (!QFileInfo::exists(root_)) {
            // The recordings are the owner's voice: the folder is theirs alone.
            QDir().mkpath(root_);
            QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QDateTime cutoff = clock_->wall().addSecs(-timing_.keep);
        for (const QString& name : files()) {
            const QFileInfo info(root_ + QLatin1Char('/') + name);
            const QDateTime modified = info.lastModified();
            if (modified.isValid() && modified < cutoff)
                QFile::remove(info.filePath());
        }
        plan(Duration::zero());
    });
}

void Records::about(QMap<QString, QString> facts) {
    post([this, facts = std::move(facts)] {
        QMap<QString, QString> clean;
        for (auto it = facts.begin(); it != facts.end(); ++it)
            clean.insert(it.key(), Keychain::redact(it.value()));
        state_->facts = clean;
        state_->segment.reset();
    });
}

void Records::add(const QString& text) {
    post([this, text = Keychain::redact(text)] { write(json{{"text", utf8(text)}}); });
}

void Records::phrase(Samples samples) {
    post([this, samples = std::move(samples)] { save(samples); });
}

void Records::voice(bool speaking) {
    post([this, speaking] {
        if (speaking) {
            if (!state_->phrase) {
                state_->phrase = std::move(state_->recent);
                state_->recent.clear();
            }
        } else if (state_->phrase) {
            const Samples phrase = std::move(*state_->phrase);
            state_->phrase.reset();
            save(phrase);
        }
    });
}

void Records::hear(Samples samples) {
    post([this, samples = std::move(samples)] {
        if (!state_->place)
            return;
        if (state_->phrase) {
            Samples& phrase = *state_->phrase;
            phrase.insert(phrase.end(), samples.begin(), samples.end());
            if (phrase.size() > longestPhrase) {
                const Samples full = std::move(phrase);
                phrase.clear();
                save(full);
            }
            return;
        }
        Samples& recent = state_->recent;
        recent.insert(recent.end(), samples.begin(), samples.end());
        if (recent.size() > lastSecond)
            recent.erase(recent.begin(), recent.end() - std::ptrdiff_t(lastSecond));
    });
}

QString Records::stamp(const QString& format) const { return clock_->wall().toLocalTime().toString(format); }

QString Records::freshName(const QString& extension) const {
    // Two files in one millisecond would otherwise share a name and one would be lost.
    QDateTime at = clock_->wall().toLocalTime();
    for (;;) {
        const QString name = at.toString(QStringLiteral("yyyy-MM-dd-HHmmss-zzz")) + extension;
        if (!QFileInfo::exists(root_ + QLatin1Char('/') + name))
            return name;
        at = at.addMSecs(1);
    }
}

bool Records::own(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}-\\d{3}\\.(m4a|jsonl)$"));
    return pattern.match(name).hasMatch();
}

QStringList Records::files() const {
    QStringList names;
    const QStringList entries = QDir(root_).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : entries)
        if (own(name))
            names.append(name);
    return names;
}

void Records::write(const json& event) {
    if (!state_->place)
        return;
    const QString today = stamp(QStringLiteral("yyyy-MM-dd"));
    if (!state_->segment || !state_->segment->startsWith(today)) {
        state_->segment = freshName(QStringLiteral(".jsonl"));
        if (state_->facts) {
            json facts = json::object();
            for (auto it = state_->facts->begin(); it != state_->facts->end(); ++it)
                facts[utf8(it.key())] = utf8(it.value());
            line(json{{"about", facts}});
        }
    }
    line(event);
    plan(Duration::zero());
}

void Records::line(json object) {
    if (!state_->segment)
        return;
    const QDateTime now = clock_->wall().toLocalTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    object["t"] = utf8(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + zone);
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    QFile out(root_ + QLatin1Char('/') + *state_->segment);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(text.data(), qint64(text.size()));
}

void Records::save(const Samples& samples) {
    if (!state_->place || samples.size() <= shortestPhrase)
        return;
    const QString name = freshName(QStringLiteral(".m4a"));
    const QString error = writeAac(root_ + QLatin1Char('/') + name, samples);
    if (!error.isEmpty()) {
        note(QStringLiteral("records: no sound, ") + error);
        return;
    }
    const double seconds = std::round(double(samples.size()) / 1600.0) / 10.0;
    write(json{{"sound", utf8(name)}, {"seconds", seconds}});
}

void Records::plan(Duration extra) {
    if (!state_->place || state_->place->isEmpty() || state_->planned)
        return;
    state_->planned = true;
    after(clock_, std::max(extra, timing_.delay), state_->closing, [this] {
        state_->planned = false;
        send();
    });
}

void Records::send() {
    if (!state_->place || state_->place->isEmpty() || state_->sending)
        return;
    const QStringList names = files();
    if (names.isEmpty())
        return;
    state_->sending = true;
    // The current event file goes as it is; the next line opens a new one.
    state_->segment.reset();

    auto run = std::make_unique<Run>();
    run->names = names;
    run->place = *state_->place;
    const QString where = folder(computer());
    const QString remote = QStringLiteral("mkdir -p ~/tuvela-records/%1 && cd ~/tuvela-records/%1 && tar -xf - && "
                                          "find . -maxdepth 1 -type f \\( -name '20*.m4a' -o -name '20*.jsonl' \\) "
                                          "-mtime +%2 -delete")
                               .arg(where)
                               .arg(timing_.keep / 86'400);
    // No shell here: the names and the destination are arguments, never script text.
    run->tar = new QProcess(context_);
    run->tar->setWorkingDirectory(root_);
    run->tar->setProgram(QStringLiteral("tar"));
    run->tar->setArguments(QStringList{"-cf", "-", "--"} + names);
    run->ssh = new QProcess(context_);
    run->ssh->setProgram(ssh_);
    run->ssh->setArguments({"-T", "-o", "BatchMode=yes", "-o", "ConnectTimeout=8", "--", run->place, remote});
    run->ssh->setStandardOutputFile(QProcess::nullDevice());
    run->tar->setStandardOutputProcess(run->ssh);

    Run* raw = run.get();
    for (QProcess* process : {raw->tar, raw->ssh}) {
        // Each in a process group of its own, so a run that takes too long ends with all it started.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        QObject::connect(process, &QProcess::finished, context_, [this, raw] {
            if (--raw->left == 0)
                finish();
        });
        QObject::connect(process, &QProcess::errorOccurred, context_, [this, raw, process](QProcess::ProcessError error) {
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
    state_->running = std::move(run);
    raw->ssh->start();
    raw->tar->start();
    after(clock_, timing_.limit, raw->done, [raw] {
        for (QProcess* process : {raw->tar, raw->ssh})
            if (process->processId() > 0)
                ::kill(-pid_t(process->processId()), SIGKILL);
    });
}

void Records::finish() {
    std::unique_ptr<Run> run = std::move(state_->running);
    if (!run)
        return;
    run->done.cancel();
    state_->sending = false;
    const auto succeeded = [](QProcess* process) {
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
               process->error() != QProcess::FailedToStart;
    };
    const bool sent = run->startErrors.isEmpty() && succeeded(run->tar) && succeeded(run->ssh);
    if (sent) {
        for (const QString& name : run->names)
            QFile::remove(root_ + QLatin1Char('/') + name);
    } else {
        const QString errors = run->startErrors + QString::fromUtf8(run->tar->readAllStandardError()) +
                               QString::fromUtf8(run->ssh->readAllStandardError());
        note(QStringLiteral("records: not sent, ") + errors.right(errorTail));
    }
    run->tar->deleteLater();
    run->ssh->deleteLater();
    if (!files().isEmpty())
        plan(sent ? Duration::zero() : timing_.retry);
    if (onState)
        onState(sent ? QString() : QStringLiteral("Не передано на ") + run->place + QStringLiteral(". Спробую ще раз"));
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
