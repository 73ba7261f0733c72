/*
 * Streams chat answers over HTTP. turn() adds a request to the kept conversation, begin() posts
 * it, receive() cuts the incoming event stream into lines and passes the text on, and complete()
 * or leave() ends the exchange. The shared Core holds the state, and its mutex is released before
 * a reader, a sink or a reply is called, because those can come straight back in. Exchanges are
 * numbered, and a late callback whose number is no longer current leaves the conversation alone.
 * Network objects belong to the thread that built the brain, so calls from other threads are
 * posted to it.
 */
#include "Assistant/KeyBrain.h"

#include "Assistant/ChatEvent.h"
#include "Kernel/Causes.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace tuvela {

namespace {

using Json = nlohmann::json;

// The constructor adds this for models whose name starts with neither "anthropic/" nor "openai/".
// It changes the unit of the points the model writes: on a screenshot 1920 pixels wide the middle
// is x 500, not 960. thousandths() reports the same choice to callers, so the note and that flag
// must change together.
const QString coordinateNote = QStringLiteral(
    "\n\nThe points and boxes that you write are not pixels but thousandths of the screenshot: x from 0 to 1000 "
    "across its whole width, y from 0 to 1000 down its whole height. The list and [pointer] are in pixels: what is "
    "in the list is best named by its number.");
// Goes last into the system message, for every model. A rule in Prompt.cpp tells the model to use
// its own web search; this note takes that back and points to the browser.
const QString webNote = QStringLiteral(
    "\n\nYou have no web search of your own. What must be fresh is looked up in the browser on the owner's computer.");

const QString gone = QStringLiteral("Модель відключилась");
const QString cut = QStringLiteral("OpenRouter: відповідь обірвалася, спробуй ще раз");
const QString insecure = QStringLiteral("Адреса OpenRouter має починатися з https:// (без шифрування ключ не надсилаю)");

// One message of the kept conversation. The role is "user" or "assistant"; the system message is
// not a Turn, body() writes it in front. Only the newest request can hold a picture, because
// turn() clears the earlier ones.
struct Turn {
    QString role;
    QString text;
    std::optional<QByteArray> jpeg;
};

// UTF-8 for the request body. Text from the screen or the owner may hold half a surrogate pair;
// it becomes U+FFFD instead of failing the whole body.
std::string utf8(const QString& text) {
    // Stays null until the first lone half is found, so ordinary text is not rebuilt. For "a", a
    // lone high half, "b": at i = 1 the prefix "a" is taken over, U+FFFD is added, and "b"
    // follows.
    QString repaired;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        bool lone = false;
        // Each half is judged by its neighbour alone. In high, high, low the first is replaced and
        // the other two stay as a pair.
        if (c.isHighSurrogate())
            lone = i + 1 >= size || !text.at(i + 1).isLowSurrogate();
        else if (c.isLowSurrogate())
            lone = i == 0 || !text.at(i - 1).isHighSurrogate();
        if (lone) {
            if (repaired.isNull())
                repaired = text.left(i);
            repaired += QChar(QChar::ReplacementCharacter);
        } else if (!repaired.isNull()) {
            repaired += c;
        }
    }
    const QByteArray bytes = (repaired.isNull() ? text : repaired).toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool safe(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Gives 0 when no HTTP status has arrived, because the missing attribute converts to 0. complete()
// uses that to tell a broken connection from a refusal by the service.
int status(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// "30 с", "2 хв": a wait as the owner reads it, rounded up.
QString waitText(Duration wait) {
    // At least one second, so that a wait of zero does not read "0 с". 119.2 seconds round up to
    // 120 and become "2 хв"; 121 seconds become "3 хв", since (121 + 59) / 60 is 3.
    const auto seconds = std::max<std::int64_t>(std::chrono::ceil<std::chrono::seconds>(wait).count(), 1);
    if (seconds < 120)
        return QString::number(seconds) + QStringLiteral(" с");
    return QString::number((seconds + 59) / 60) + QStringLiteral(" хв");
}

// How long a 429 asks to wait: "Retry-After" in seconds or as an HTTP date.
std::optional<Duration> retryAfter(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    // A plain number counts as seconds and is capped at one day. A negative one gives no wait at
    // all, and the owner then gets the sentence without a time.
    const qlonglong seconds = value.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional<Duration>(std::chrono::seconds(std::min<qlonglong>(seconds, 86400))) : std::nullopt;
    // HTTP dates use English day and month names, so the C locale is needed whatever language the
    // computer runs in.
    QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!at.isValid())
        return std::nullopt;
    // The quoted 'GMT' is matched as mere text, so the parsed value counts as local time. This
    // relabels the same clock reading as UTC; without it the wait would be wrong by the computer's
    // offset. A date already past gives a wait of zero.
    at.setTimeSpec(Qt::UTC);
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(at);
    return std::chrono::seconds(std::clamp<qint64>(left, 0, 86400));
}

// The owner's sentence for a failure with status `code`, with what to do about it.
QString failureFor(int code, std::optional<Duration> wait) {
    // Also serves errors that arrive inside a stream with status 200: complete() then passes the
    // code from the event and no wait.
    switch (code) {
    case 400: return QStringLiteral("OpenRouter не прийняв запит: вибери іншу модель у налаштуваннях");
    case 401: return QStringLiteral("Ключ OpenRouter не підходить: встав чинний ключ у налаштуваннях");
    case 402: return QStringLiteral("На рахунку OpenRouter закінчились гроші: поповни його на сайті OpenRouter");
    case 404: return QStringLiteral("OpenRouter не має такої моделі: вибери іншу в налаштуваннях");
    case 429:
        return wait ? QStringLiteral("OpenRouter просить зачекати: забагато запитів. Спробуй знову через ") + waitText(*wait)
                    : QStringLiteral("OpenRouter просить зачекати: забагато запитів. Спробуй знову за хвилину");
    default: break;
    }
    return QStringLiteral("OpenRouter зараз не може відповісти: спробуй ще раз трохи згодом");
}

} // namespace

struct KeyBrain::Core {
    // Fixed at construction.
    bool thousandths = true;
    QUrl url;
    QString key;
    QString model;
    QString effort;
    QString system;
    std::shared_ptr<Clock> clock;
    KeyBrainTiming timing;
    // Lives on the thread that made the brain; the session and its replies hang under it.
    QObject* home = nullptr;
    // Created by the first begin(), because a QNetworkAccessManager must be made and used on its
    // own thread, and turn() may run on another.
    QNetworkAccessManager* session = nullptr;
    // Set by the constructor. Replies and the silence watch get this weak pointer, so that a
    // running exchange does not keep the Core alive.
    std::weak_ptr<Core> self;

    mutable std::mutex lock; // guards everything below; never held while calling out
    TokenSink tokens;
    std::vector<Turn> talk;
    // Empty when no exchange runs, and also when the reader has let go while the exchange goes on.
    std::optional<Feed<QString>> stream;
    std::uint64_t task = 0; // the current exchange; 0 when none runs
    // The last number given out. It only grows, so a callback of an old exchange cannot be
    // mistaken for one of the current exchange.
    std::uint64_t made = 0;
    QPointer<QNetworkReply> reply;
    Cancel watch = never();
    // When the current request was sent or its reply last delivered something; the idle limit
    // counts from here.
    Instant active;
    bool expired = false;
    // Bytes not yet used. With status 200 this is the unfinished last line; with another status
    // the whole error body gathers here for said().
    QByteArray line;
    QString answer;
    std::optional<ServiceError> failure;
    bool whole = false; // the stream's end mark came
    bool counted = false;
    // The prompt size from the last counts the service sent. turn() does not reset it, because
    // leave() uses it to estimate the next exchange if that one is cut short.
    std::int64_t known = 0;
    bool stopped = false;
    LogSink logs;
    // A 429 asked for quiet until then.
    std::optional<Instant> quietUntil;

    // Later, never at once: the last holder may be a handler of one of the session's own replies.
    ~Core() { home->deleteLater(); }

    bool atHome() const { return QThread::currentThread() == home->thread(); }

    // Under `lock`.
    QByteArray body() const {
        Json messages = Json::array();
        // Content is a list of parts here so that cache_control can be attached to the text; it
        // marks the long system message as cacheable between turns and is sent only to
        // "anthropic/" models. Json::array keeps the single part a list.
        Json part = {{"type", "text"}, {"text", utf8(system)}};
        if (model.startsWith(QLatin1String("anthropic/")))
            part["cache_control"] = {{"type", "ephemeral"}};
        messages.push_back({{"role", "system"}, {"content", Json::array({part})}});
        for (const Turn& turn : talk) {
            if (!turn.jpeg) {
                messages.push_back({{"role", utf8(turn.role)}, {"content", utf8(turn.text)}});
                continue;
            }
            const QByteArray picture = QByteArrayLiteral("data:image/jpeg;base64,") + turn.jpeg->toBase64();
            Json content = Json::array({
                {{"type", "text"}, {"text", utf8(turn.text)}},
                {{"type", "image_url"}, {"image_url", {{"url", picture.toStdString()}}}},
            });
            messages.push_back({{"role", utf8(turn.role)}, {"content", std::move(content)}});
        }
        Json request = {
            {"model", utf8(model)},
            {"stream", true},
            {"messages", std::move(messages)},
            {"reasoning", {{"effort", utf8(effort)}}},
        };
        try {
            // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler
            // would throw.
            const std::string dumped = request.dump(-1, ' ', false, Json::error_handler_t::replace);
            return QByteArray(dumped.data(), qsizetype(dumped.size()));
        } catch (const std::exception&) {
            return {};
        }
    }

    // Ends the current exchange, under `lock`: an answer joins the conversation; without one the
    // unanswered request leaves it. Returns the stream for the caller to finish.
    std::optional<Feed<QString>> close(const std::optional<QString>& keep) {
        // Dropping an unanswered request keeps user and assistant messages alternating, and a
        // repeated question is not sent twice. The caller finishes the returned stream after
        // unlocking, because that runs the reader's code.
        if (keep)
            talk.push_back({QStringLiteral("assistant"), *keep, std::nullopt});
        else if (!talk.empty() && talk.back().role == QLatin1String("user"))
            talk.pop_back();
        std::optional<Feed<QString>> closed = std::move(stream);
        // A moved-from optional still counts as holding a value, so it has to be emptied
        // explicitly.
        stream.reset();
        task = 0;
        reply = nullptr;
        return closed;
    }

    std::uint64_t current() const {
        std::lock_guard guard(lock);
        return task;
    }

    // A reply may be touched only on its own thread. The QPointer is tested there, at the moment
    // of use, because the reply may have been deleted while the call was waiting in the queue.
    void abort(QPointer<QNetworkReply> target) {
        if (atHome()) {
            if (target)
                target->abort();
            return;
        }
        post(home, [target] {
            if (target)
                target->abort();
        });
    }

    // Cuts the exchange short: what arrived so far is the answer, and the reader sees an ordinary end.
    void leave(std::uint64_t id) {
        std::optional<Feed<QString>> closed;
        std::optional<Tokens> estimate;
        QPointer<QNetworkReply> target;
        Cancel watching = never();
        TokenSink sink;
        {
            std::lock_guard guard(lock);
            if (id == 0 || id != task)
                return;
            // No counts came from the service, so they are estimated at three characters a token,
            // plus a flat 1500 for a picture. With 3600 characters, a picture and known = 2000:
            // 1200 + 1500 = 2700, split into 700 beyond the known prompt and 2000 within it. This
            // must run before close(), which adds the answer to the talk.
            if (!counted) {
                std::int64_t sent = std::int64_t(characterCount(system));
                for (const Turn& turn : talk)
                    sent += characterCount(turn.text);
                sent /= 3;
                if (!talk.empty() && talk.back().jpeg)
                    sent += 1500;
                estimate = Tokens(std::max<std::int64_t>(sent - known, 0), std::max<std::int64_t>(std::min(sent, known), 0),
                                  std::int64_t(characterCount(answer)) / 3);
            }
            target = reply;
            watching = watch;
            // The request stays in the conversation, so it needs some answer after it even when
            // nothing had arrived.
            closed = close(answer.isEmpty() ? QStringLiteral("(stopped)") : answer);
            sink = tokens;
        }
        watching.cancel();
        // Comes after close() and outside the lock: on the home thread abort() emits finished at
        // once, which runs complete(). That takes the same mutex, finds the number no longer
        // current and returns without failing the stream.
        abort(target);
        if (closed)
            closed->finish();
        if (estimate && sink)
            sink(*estimate);
    }

    // The reader let go of the answer: later pieces go nowhere, but the exchange runs on so that
    // its answer and its counts are not lost.
    void hush(std::uint64_t id) {
        // Only the stream is dropped. receive() goes on collecting the answer, and complete()
        // still stores it but has nobody left to tell.
        std::lock_guard guard(lock);
        if (id == task && id != 0)
            stream.reset();
    }

    // One line of the event stream, under `lock`.
    void read(QStringView line, QString& pieces, std::optional<Tokens>& counts) {
        ChatEvent event = ChatEvent::read(line);
        if (event.error)
            failure = std::move(event.error);
        whole = whole || event.end;
        pieces += event.text;
        // Only the first counts of an exchange are used, so a service that repeats them is not
        // counted twice.
        if (event.tokens && !counted) {
            counts = event.tokens;
            counted = true;
            known = event.prompt;
        }
    }

    // `last`: the response is over, so what is left is the last event even without its line feed.
    void receive(std::uint64_t id, QNetworkReply* from, bool last = false) {
        const QByteArray bytes = from->readAll();
        QString pieces;
        std::optional<Tokens> counts;
        std::optional<Feed<QString>> feed;
        TokenSink sink;
        {
            std::lock_guard guard(lock);
            if (id != task)
                return;
            active = clock->now();
            line += bytes;
            if (status(from) == 200) {
                qsizetype start = 0;
                // Lines are cut while still bytes and decoded whole, so a letter split between two
                // network reads is not damaged. After "data: a\nda" one line is read and "da"
                // waits for the next bytes.
                for (qsizetype end = line.indexOf('\n'); end >= 0; end = line.indexOf('\n', start)) {
                    const QString event = QString::fromUtf8(line.constData() + start, end - start);
                    start = end + 1;
                    read(event, pieces, counts);
                }
                line.remove(0, start);
                if (last && !line.isEmpty()) {
                    read(QString::fromUtf8(line), pieces, counts);
                    line.clear();
                }
            }
            answer += pieces;
            // Copied so that the reader and the sink can be called after unlocking; either may
            // call cancel() or turn() from there.
            feed = stream;
            sink = tokens;
        }
        if (!pieces.isEmpty() && feed)
            feed->yield(pieces);
        if (counts && sink)
            sink(*counts);
    }

    // Under `lock`: the service's own words on a response with a status other than 200.
    QString said(int code) const {
        // With exceptions turned off, a body that is not JSON gives a discarded value, which is
        // not an object. The log then gets the status and the first 200 bytes with white space
        // collapsed.
        const Json object = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (object.is_object())
            if (auto error = object.find("error"); error != object.end() && error->is_object())
                if (QString message = ChatEvent::errorOf(*error).message; !message.isEmpty())
                    return message;
        return QString::fromUtf8(line.left(200)).simplified().prepend(QString::number(code) + u' ');
    }

    void complete(std::uint64_t id, QNetworkReply* from) {
        // Takes in the last bytes before judging the result. It calls the reader without the lock,
        // and the reader may end the exchange there, so the number is checked again below.
        receive(id, from, true);
        std::optional<Feed<QString>> closed;
        std::optional<QString> failed;
        QString logged;
        LogSink log;
        Cancel watching = never();
        {
            std::lock_guard guard(lock);
            if (id != task)
                return;
            const int code = status(from);
            const auto error = from->error();
            // Tested first: expire() aborts the reply, and its error would otherwise be reported
            // as a cancelled operation instead of a timeout.
            if (expired)
                failed = QStringLiteral("OpenRouter не відповідає: ") + networkCause(QNetworkReply::TimeoutError);
            else if (error != QNetworkReply::NoError && (code == 0 || code == 200))
                failed = QStringLiteral("OpenRouter не відповідає: ") + networkCause(error);
            else if (code == 200 && failure) {
                failed = failureFor(failure->code, std::nullopt);
                logged = QStringLiteral("openrouter: error in the stream (%1): %2").arg(failure->code).arg(failure->message);
            } else if (code == 200 && !whole) {
                // Closed in good order but without "[DONE]" or a finish reason: the answer was cut.
                failed = cut;
                logged = QStringLiteral("openrouter: the stream ended without its end mark after %1 characters")
                             .arg(answer.size());
            } else if (code == 200 && answer.isEmpty()) {
                failed = QStringLiteral("Модель нічого не відповіла");
            } else if (code != 200) {
                std::optional<Duration> wait;
                if (code == 429) {
                    wait = retryAfter(from->rawHeader("Retry-After"));
                    // turn() refuses new requests until this moment, without contacting the
                    // service.
                    if (wait)
                        quietUntil = clock->now() + *wait;
                }
                failed = failureFor(code, wait);
                logged = QStringLiteral("openrouter: status %1: %2").arg(code).arg(said(code));
            }
            log = logs;
            watching = watch;
            // On failure the request leaves the conversation, together with any partial answer,
            // even though the reader has already seen those pieces.
            closed = failed ? close(std::nullopt) : close(answer);
        }
        watching.cancel();
        if (!logged.isEmpty() && log)
            log(logged);
        if (!closed)
            return;
        if (failed)
            closed->fail(std::make_exception_ptr(TuvelaError(*failed)));
        else
            closed->finish();
    }

    // The service has been silent for the whole idle limit.
    void expire(std::uint64_t id) {
        QPointer<QNetworkReply> target;
        {
            std::lock_guard guard(lock);
            if (id != task)
                return;
            // Set before the abort, because complete() may run inside it and reads this flag.
            expired = true;
            target = reply;
        }
        if (target)
            target->abort();
    }

    // How long exchange `id` may still stay silent; zero once it is over or has just timed out.
    static Duration silence(const std::weak_ptr<Core>& weak, std::uint64_t id) {
        auto core = weak.lock();
        if (!core)
            return Duration::zero();
        Duration left;
        {
            std::lock_guard held(core->lock);
            if (core->task != id)
                return Duration::zero();
            // With a limit of 60 seconds and the last bytes 20 seconds ago, 40 seconds are left.
            left = std::chrono::duration_cast<Duration>(core->active + core->timing.idle - core->clock->now());
        }
        if (left > Duration::zero())
            return left;
        core->expire(id);
        return Duration::zero();
    }

    // Watches one exchange for silence; holds the brain only between its sleeps.
    static QCoro::Task<void> watchSilence(std::weak_ptr<Core> weak, std::shared_ptr<Clock> clock, Cancel cancel,
                                          std::uint64_t id) {
        // Sleeps for exactly the time left instead of polling. If bytes came at second 50 of a
        // 60-second limit, it wakes at 60, finds 50 seconds left and sleeps until 110. The
        // parameters are taken by value because the coroutine outlives the call that started it.
        Duration left = silence(weak, id);
        while (left > Duration::zero()) {
            const bool slept = co_await clock->sleep(left, cancel);
            if (!slept)
                break;
            left = silence(weak, id);
        }
    }

    // Sends the request of exchange `id`; on the home thread.
    void begin(std::uint64_t id, const QByteArray& payload) {
        // The call may have waited in the home thread's queue while the exchange was cancelled or
        // replaced; then nothing is sent.
        if (current() != id)
            return;
        if (!session)
            session = new QNetworkAccessManager(home);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The key goes with every redirect the client follows: never to another host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QNetworkReply* sent = session->post(request, payload);
        std::weak_ptr<Core> weak = self;
        // The reply itself is the context object, so the connection goes away with it.
        QObject::connect(sent, &QNetworkReply::readyRead, sent, [weak, id, sent] {
            if (auto core = weak.lock())
                core->receive(id, sent);
        });
        QObject::connect(sent, &QNetworkReply::finished, sent, [weak, id, sent] {
            if (auto core = weak.lock())
                core->complete(id, sent);
            sent->deleteLater();
        });
        Cancel watching;
        bool left = false;
        {
            std::lock_guard guard(lock);
            // The exchange was left after the check at the top. leave() had no reply to abort
            // then, so it is done here, once the lock is free.
            if (task != id) {
                left = true;
            } else {
                reply = sent;
                watch = watching;
                active = clock->now();
                expired = false;
            }
        }
        if (left) {
            sent->abort();
            return;
        }
        watchSilence(self, clock, watching, id);
    }
};

QUrl KeyBrain::service() {
    return QUrl(QStringLiteral("https://openrouter.ai"));
}

QUrl KeyBrain::endpoint(const QUrl& base) {
    QUrl url = base;
    QString path = url.path();
    // Trailing slashes go first, so "/proxy/" becomes "/proxy/api/v1/chat/completions" without a
    // double slash. The base must not already contain "/api/v1", or it would appear twice.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v1/chat/completions"));
    return url;
}

KeyBrain::KeyBrain(QString key, QString model, QString effort, QString system, QUrl base, std::shared_ptr<Clock> clock,
                   KeyBrainTiming timing)
    : core_(std::make_shared<Core>()) {
    Core& core = *core_;
    core.self = core_;
    // Must come before model is moved into the Core below; a moved-from string would give the
    // wrong answer.
    core.thousandths = !model.startsWith(QLatin1String("anthropic/")) && !model.startsWith(QLatin1String("openai/"));
    core.url = endpoint(base);
    core.key = std::move(key);
    core.model = std::move(model);
    core.effort = std::move(effort);
    core.system = std::move(system) + (core.thousandths ? coordinateNote : QString()) + webNote;
    core.clock = std::move(clock);
    core.timing = timing;
    // Belongs to the constructing thread, which thereby becomes the network thread. That thread
    // needs a running event loop.
    core.home = new QObject;
}

KeyBrain::~KeyBrain() {
    // Nobody waits on an answer that can no longer come.
    stop();
}

bool KeyBrain::isAlive() const {
    std::lock_guard guard(core_->lock);
    return !core_->stopped;
}

// Checks the settings only and sends nothing, so a key the service rejects shows up at the first
// turn.
QCoro::Task<void> KeyBrain::start() {
    const bool keyless = core_->key.isEmpty();
    const bool exposed = !safe(core_->url);
    if (keyless)
        throw TuvelaError(QStringLiteral("Встав ключ OpenRouter у налаштуваннях"));
    if (exposed)
        throw TuvelaError(insecure);
    co_return;
}

// Refusals are not thrown: they arrive as a failure of the returned stream, as network errors do.
Chunks KeyBrain::turn(const QString& text, const std::optional<QByteArray>& jpeg) {
    auto [stream, feed] = Chunks::make();
    Core& core = *core_;
    // Ends a running exchange first, so that its partial answer is in the conversation before the
    // new request is added.
    core.leave(core.current());

    std::optional<QString> refused;
    std::uint64_t id = 0;
    QByteArray payload;
    {
        std::lock_guard guard(core.lock);
        if (core.stopped) {
            refused = gone;
        } else if (!safe(core.url)) {
            refused = insecure;
        } else if (core.quietUntil && core.clock->now() < *core.quietUntil) {
            // Asked to wait: the request is not sent before then.
            refused = QStringLiteral("OpenRouter просить зачекати ще ") +
                      waitText(std::chrono::duration_cast<Duration>(*core.quietUntil - core.clock->now())) +
                      QStringLiteral(": спробуй тоді");
        } else {
            // Older pictures are dropped before the body is built, which keeps the resent
            // conversation small.
            for (Turn& earlier : core.talk)
                earlier.jpeg.reset();
            core.talk.push_back({QStringLiteral("user"), text, jpeg});
            payload = core.body();
            core.line.clear();
            core.answer.clear();
            core.failure.reset();
            core.whole = false;
            core.quietUntil.reset();
            core.counted = false;
            core.expired = false;
            core.stream = feed;
            core.reply = nullptr;
            id = ++core.made;
            core.task = id;
        }
    }
    if (refused) {
        feed.fail(std::make_exception_ptr(TuvelaError(*refused)));
        return std::move(stream);
    }
    std::weak_ptr<Core> weak = core_;
    // The Core holds the feed, so a strong pointer here would make the two keep each other alive.
    // Only a reader that lets go matters; an ordinary end needs no action.
    feed.onTerminated([weak, id](Termination why) {
        if (why != Termination::dropped)
            return;
        if (auto alive = weak.lock())
            alive->hush(id);
    });
    if (core.atHome()) {
        core.begin(id, payload);
    } else {
        post(core.home, [weak, id, payload] {
            if (auto alive = weak.lock())
                alive->begin(id, payload);
        });
    }
    return std::move(stream);
}

void KeyBrain::cancel() {
    core_->leave(core_->current());
}

void KeyBrain::stop() {
    {
        // The flag is set before the running exchange is left, so a turn that takes the lock after
        // this is refused.
        std::lock_guard guard(core_->lock);
        core_->stopped = true;
    }
    core_->leave(core_->current());
}

bool KeyBrain::thousandths() const {
    return core_->thousandths;
}

TokenSink KeyBrain::onTokens() const {
    std::lock_guard guard(core_->lock);
    if (core_->tokens)
        return core_->tokens;
    // Callers can call the result without testing it, even when no sink is set.
    return [](const Tokens&) {};
}

void KeyBrain::setOnLog(LogSink sink) {
    std::lock_guard guard(core_->lock);
    core_->logs = std::move(sink);
}

void KeyBrain::setOnTokens(TokenSink sink) {
    std::lock_guard guard(core_->lock);
    core_->tokens = std::move(sink);
}

QUrl KeyBrain::url() const {
    return core_->url;
}

QString KeyBrain::system() const {
    return core_->system;
}

} // namespace tuvela
