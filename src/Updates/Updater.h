#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Updates/Offer.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

// Where releases come from and how they are trusted: settings, with the makers' values as defaults.
struct UpdaterConfig {
    static QString builtInKey();
    static QString builtInTestSignature();

    // The release folder; the report endpoint "report" lies beside it. https, or a loopback address.
    QUrl site = QUrl(QStringLiteral("https://tuvela.ua/release/"));
    // The release-signing public key (32 bytes, Base64) and a signature made with its private key
    // over the six bytes "tuvela", for the known-answer test; both made by `tuvela-release keygen`.
    // The build's setting (TUVELA_RELEASE_KEY, TUVELA_RELEASE_TEST_SIGNATURE), the makers' by default.
    QString publicKey = builtInKey();
    QString testSignature = builtInTestSignature();
    int requestTimeoutMs = 20000;
    int reportTimeoutMs = 30000;
    Duration every = std::chrono::seconds(60);
    // The swap script's wait for the program to quit: passes of this many seconds, then SIGKILL.
    double swapPause = 0.25;
    int swapPasses = 80;
};

// The two values the updater keeps between runs ("install", "counted"), read and written
// through the application's defaults.
struct UpdaterStore {
    std::function<QString(const QString&)> read = [](const QString&) { return QString(); };
    std::function<void(const QString&, const QString&)> write = [](const QString&, const QString&) {};
};

// The application's one self-updater: a signed manifest checked at launch and every minute, a
// verified install swapped in after the program quits, and the makers' report upload.
// Made with std::make_shared; main thread only.
class Updater final : public std::enable_shared_from_this<Updater> {
public:
    // `bundle`: the installed program's folder, nothing for a build that was not installed (its
    // updater then stays off: it has no version to compare).
    Updater(UpdaterConfig config, UpdaterStore store, std::shared_ptr<Clock> clock, std::optional<QString> bundle);
    ~Updater();

    std::optional<Offer> offer() const { return offer_; }
    bool isBusy() const { return busy_; }
    const QString& current() const { return current_; }
    bool isOff() const { return !versioned_; }

    std::function<void()> onChange = [] {};
    std::function<void(const QString&)> log = [](const QString&) {};
    // Starts the swap of the checked bundle after this program quits; by default the detached
    // swap script waiting for this process.
    std::function<bool(const QString& app, const QString& fresh, const QString& folder)> swap;

    void watch();
    QCoro::Task<std::optional<Offer>> check();
    QCoro::Task<void> install();
    QCoro::Task<QString> send(QByteArray body);
    bool signatureWorks() const;
    QString installation();

    // The swap after the program quits, as a detached shell (the text of swap.sh); public for
    // tests. It waits for the program to quit (killing it after the given passes, but only while
    // it is still the same process), moves the old folder aside, moves the new one in (or the old
    // one back), starts the program again and removes the temporary folder. Without a process id
    // it neither waits nor starts anything: a first install, or scripts/install.sh over a copy
    // that is not running.
    static const QString swapScript;
    static bool startSwap(const QString& app, const QString& fresh, const QString& folder, qint64 pid,
                          const QString& started, double pause, int passes);
    // `name` inside the folder at `folder`, whether or not its address ends in "/".
    static QUrl inFolder(const QUrl& folder, const QString& name);
    // A process's start time (field 22 of /proc/PID/stat): with the id, which program it is.
    static QString startTime(qint64 pid);

private:
    QCoro::Task<QByteArray> get(QString name, std::optional<QString> query);
    QCoro::Task<void> download(QUrl url, QString path, std::int64_t limit);
    QCoro::Task<void> installInto(Offer offer, QString app, QString folder);
    bool trusted(const QUrl& url) const;

    UpdaterConfig config_;
    UpdaterStore store_;
    std::shared_ptr<Clock> clock_;
    std::optional<QString> bundle_;
    QString current_;
    bool versioned_ = false;
    std::optional<Offer> offer_;
    bool busy_ = false;
    QString seen_;
    QString install_;
    Cancel life_;
    QNetworkAccessManager network_;
};

} // namespace tuvela
