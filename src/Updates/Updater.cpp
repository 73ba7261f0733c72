#include "Updates/Updater.h"

#include "Kernel/Job.h"
#include "Kernel/Causes.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Shell.h"
#include "Updates/Bundle.h"
#include "Updates/Report.h"
#include "Updates/Signing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QUrlQuery>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include <sys/stat.h>

namespace tuvela {

namespace {

const QString notAnswering = QStringLiteral("Сайт не відповідає");
const QString wrongThing = QStringLiteral("Сайт віддав щось не те. Спробуй пізніше");
const QString wrongSignature = QStringLiteral("Підпис оновлення не збігається");
const QString notWritable = QStringLiteral(
    "Перенеси теку Tuvela.app у свою домашню теку й запусти Тувелу звідти: там, де вона зараз, оновлення не записати");

QString unreachable(const QNetworkReply& reply) {
    return QStringLiteral("Немає зв'язку із сайтом: ") + networkCause(reply.error());
}

// Replies are deleted from the event loop: a reply may still be inside one of its own signals
// when the coroutine that awaited it goes on.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

// co_await ended(reply): resumes (from the event loop) when the reply has finished, or when it
// went unfinished with its manager, which takes its replies along when the updater goes; the
// task would wait for ever otherwise. Then `reply` is let go and the request fails.
struct Ended {
    Reply& reply;
    QPointer<QNetworkReply> alive;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> coroutine) {
        auto wake = Wake::here(coroutine);
        QObject::connect(reply.get(), &QNetworkReply::finished, [wake] { wake->fire(); });
        QObject::connect(reply.get(), &QObject::destroyed, [wake] { wake->fire(); });
    }
    void await_resume() {
        if (!alive) {
            (void)reply.release();
            throw TuvelaError(notAnswering);
        }
    }
};
Ended ended(Reply& reply) { return Ended{reply, QPointer<QNetworkReply>(reply.get())}; }

bool isLoopback(const QString& host) {
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString UpdaterConfig::builtInKey() { return QStringLiteral(TUVELA_RELEASE_KEY); }
QString UpdaterConfig::builtInTestSignature() { return QStringLiteral(TUVELA_RELEASE_TEST_SIGNATURE); }

Updater::Updater(UpdaterConfig config, UpdaterStore store, std::shared_ptr<Clock> clock, std::optional<QString> bundle)
    : config_(std::move(config)), store_(std::move(store)), clock_(std::move(clock)), bundle_(std::move(bundle)) {
    auto version = bundle_ ? Bundle::version(*bundle_) : std::nullopt;
    versioned_ = version.has_value();
    // A build without a version would take every release as newer: its updater stays off.
    current_ = version.value_or(QStringLiteral("0.0.0"));
    swap = [pause = config_.swapPause, passes = config_.swapPasses](const QString& app, const QString& fresh,
                                                                    const QString& folder) {
        qint64 pid = QCoreApplication::applicationPid();
        return startSwap(app, fresh, folder, pid, startTime(pid), pause, passes);
    };
}

Updater::~Updater() { life_.cancel(); }

bool Updater::trusted(const QUrl& url) const {
    return url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && isLoopback(url.host()));
}

QString Updater::installation() {
    if (install_.isEmpty()) {
        install_ = store_.read(QStringLiteral("install"));
        if (install_.isEmpty()) {
            install_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            store_.write(QStringLiteral("install"), install_);
        }
    }
    return install_;
}

void Updater::watch() {
    if (!versioned_) {
        log(QStringLiteral("update check: off, this build has no version"));
        return;
    }
    auto self = shared_from_this();
    std::weak_ptr<Updater> weak = self;
    Cancel life = life_;
    Job<>::start([weak, life](Cancel) -> QCoro::Task<void> {
        co_await Later{};
        while (!life.cancelled()) {
            if (auto updater = weak.lock()) {
                try {
                    (void)co_await updater->check();
                } catch (...) {
                }
            }
            auto updater = weak.lock();
            if (!updater)
                co_return;
            auto clock = updater->clock_;
            auto every = updater->config_.every;
            updater.reset();
            if (!co_await clock->sleep(every, life))
                co_return;
        }
    });
}

QUrl Updater::inFolder(const QUrl& folder, const QString& name) {
    // The release folder's address may be written without its closing "/": its last part is a
    // folder all the same.
    QUrl base = folder;
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base.resolved(QUrl(name));
}

QCoro::Task<QByteArray> Updater::get(QString name, std::optional<QString> query) {
    QUrl url = inFolder(config_.site, name);
    if (!trusted(url))
        throw TuvelaError(notAnswering);
    if (query)
        url.setQuery(*query);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(config_.requestTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tuvela"));
    Reply reply(network_.get(request));
    co_await ended(reply);
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw TuvelaError(unreachable(*reply));
    if (status != 200)
        throw TuvelaError(notAnswering);
    QByteArray body = reply->readAll();
    co_return body;
}

QCoro::Task<std::optional<Offer>> Updater::check() {
    if (!versioned_)
        co_return std::nullopt;
    QString today = clock_->wall().date().toString(QStringLiteral("yyyy-MM-dd"));
    std::optional<QString> query;
    if (store_.read(QStringLiteral("counted")) != today) {
        QUrlQuery items;
        items.addQueryItem(QStringLiteral("id"), installation());
        items.addQueryItem(QStringLiteral("v"), current_);
        query = items.toString(QUrl::FullyEncoded);
    }
    auto manifestTask = get(QStringLiteral("latest.json"), query);
    QByteArray manifest = co_await manifestTask;
    if (query)
        store_.write(QStringLiteral("counted"), today);
    auto signatureTask = get(QStringLiteral("latest.json.sig"), std::nullopt);
    QByteArray signature = co_await signatureTask;
    QByteArray key = QByteArray::fromBase64(config_.publicKey.toLatin1());
    if (!Signing::verify(manifest, signature, key))
        throw TuvelaError(wrongThing);
    auto fresh = Offer::fromJson(manifest);
    if (!fresh)
        throw TuvelaError(wrongThing);
    offer_ = fresh->isNewer(current_) ? fresh : std::nullopt;
    if (fresh->version() != seen_) {
        seen_ = fresh->version();
        log(QStringLiteral("update check: ") + fresh->version() + QStringLiteral(", here ") + current_);
        onChange();
    }
    std::optional<Offer> result = offer_;
    co_return result;
}

QCoro::Task<void> Updater::download(QUrl url, QString path, std::int64_t limit) {
    if (!trusted(url))
        throw TuvelaError(QStringLiteral("Не вдалося завантажити оновлення"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TuvelaError(QStringLiteral("Не вдалося зберегти оновлення у тимчасову теку"));
    QNetworkRequest request(url);
    Reply reply(network_.get(request));
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        QByteArray piece = reply->readAll();
        // Never more than the manifest says the archive holds.
        if (tooLong || file.size() + piece.size() > limit) {
            if (!tooLong)
                QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
            tooLong = true;
            return;
        }
        file.write(piece);
    });
    co_await ended(reply);
    if (tooLong)
        throw TuvelaError(QStringLiteral("Файл оновлення пошкоджений"));
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw TuvelaError(unreachable(*reply));
    if (status != 200)
        throw TuvelaError(QStringLiteral("Не вдалося завантажити оновлення"));
    QByteArray rest = reply->readAll();
    if (file.size() + rest.size() > limit)
        throw TuvelaError(QStringLiteral("Файл оновлення пошкоджений"));
    file.write(rest);
    file.close();
}

QCoro::Task<void> Updater::install() {
    if (!offer_ || busy_)
        co_return;
    Offer offer = *offer_;
    const QFileInfo place(bundle_ ? QFileInfo(*bundle_).absolutePath() : QString());
    if (!bundle_ || !place.isDir() || !place.isWritable())
        throw TuvelaError(notWritable);
    busy_ = true;
    onChange();
    // The temporary folder lies beside the installed one, on the same file system: the swap is
    // then two renames, never a copy that could stop half way.
    QString folder = place.absoluteFilePath() + QStringLiteral("/.tuvela-") +
                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        QDir(folder).removeRecursively();
        busy_ = false;
        onChange();
        throw TuvelaError(QStringLiteral("Не вдалося створити тимчасову теку для оновлення"));
    }
    std::exception_ptr failed;
    try {
        auto installing = installInto(offer, *bundle_, folder);
        co_await installing;
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        QDir(folder).removeRecursively();
        busy_ = false;
        onChange();
        std::rethrow_exception(failed);
    }
    log(QStringLiteral("update: ") + current_ + QStringLiteral(" -> ") + offer.version());
    busy_ = false;
    onChange();
}

QCoro::Task<void> Updater::installInto(Offer offer, QString app, QString folder) {
    QString part = folder + QStringLiteral("/download");
    auto downloading = download(inFolder(config_.site, offer.name()), part, offer.size());
    co_await downloading;
    auto digest = Signing::sha256File(part);
    if (!digest)
        throw TuvelaError(QStringLiteral("Не вдалося прочитати оновлення"));
    if (*digest != offer.sha256())
        throw TuvelaError(QStringLiteral("Файл оновлення пошкоджений"));
    QString archive = folder + QStringLiteral("/a.tgz");
    if (!QFile::rename(part, archive))
        throw TuvelaError(QStringLiteral("Не вдалося перенести оновлення"));

    // Every entry must lie inside Tuvela.app: nothing absolute, nothing climbing out.
    QStringList list{QStringLiteral("-tzf"), archive};
    auto listingTask = Shell::run(QStringLiteral("/usr/bin/tar"), list, std::nullopt, 600);
    Shell::Result listing = co_await listingTask;
    if (listing.status != 0)
        throw TuvelaError(QStringLiteral("Не вдалося розпакувати оновлення"));
    for (const QString& entry : listing.output.split(u'\n', Qt::SkipEmptyParts)) {
        bool inside = entry == QLatin1String("Tuvela.app") || entry == QLatin1String("Tuvela.app/") ||
                      entry.startsWith(QLatin1String("Tuvela.app/"));
        if (!inside || entry.split(u'/').contains(QStringLiteral("..")))
            throw TuvelaError(wrongSignature);
    }
    QStringList extract{QStringLiteral("-xzf"), archive, QStringLiteral("-C"), folder, QStringLiteral("--no-same-owner")};
    auto unpacking = Shell::run(QStringLiteral("/usr/bin/tar"), extract, std::nullopt, 600);
    Shell::Result unpacked = co_await unpacking;
    if (unpacked.status != 0)
        throw TuvelaError(QStringLiteral("Не вдалося розпакувати оновлення"));

    QString fresh = folder + QStringLiteral("/Tuvela.app");
    if (Bundle::version(fresh) != offer.version())
        throw TuvelaError(wrongSignature);
    if (!Bundle::hasOurSignature(fresh, QByteArray::fromBase64(config_.publicKey.toLatin1())))
        throw TuvelaError(wrongSignature);
    if (!swap(app, fresh, folder))
        throw TuvelaError(QStringLiteral("Не вдалося запустити заміну програми"));
}

QString Updater::startTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = stat.readAll();
    qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

bool Updater::startSwap(const QString& app, const QString& fresh, const QString& folder, qint64 pid,
                        const QString& started, double pause, int passes) {
    QProcess shell;
    shell.setProgram(QStringLiteral("/bin/sh"));
    shell.setArguments({QStringLiteral("-c"), swapScript, QStringLiteral("tuvela-update"), QString::number(pid), app,
                        fresh, folder, started, QString::number(pause), QString::number(passes)});
    shell.setStandardInputFile(QProcess::nullDevice());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    return shell.startDetached();
}

bool Updater::signatureWorks() const {
    QByteArray key = QByteArray::fromBase64(config_.publicKey.toLatin1());
    QByteArray signature = QByteArray::fromBase64(config_.testSignature.toLatin1());
    return Signing::verify("tuvela", signature, key) && !Signing::verify("tuvelb", signature, key);
}

QCoro::Task<QString> Updater::send(QByteArray body) {
    QUrl endpoint = inFolder(config_.site, QStringLiteral("../report"));
    if (!trusted(endpoint))
        throw TuvelaError(QStringLiteral("Сервер не прийняв журнал (0)"));
    QNetworkRequest request = Report::request(endpoint, installation(), config_.reportTimeoutMs);
    Reply reply(network_.post(request, body));
    co_await ended(reply);
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw TuvelaError(unreachable(*reply));
    QByteArray answer = reply->readAll();
    if (auto number = Report::number(answer, status)) {
        QString got = *number;
        co_return got;
    }
    if (status == 429)
        throw TuvelaError(QStringLiteral("На сьогодні журналів досить"));
    throw TuvelaError(QStringLiteral("Сервер не прийняв журнал (%1)").arg(status));
}

} // namespace tuvela
