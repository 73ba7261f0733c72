/*
 * Runs a conversation with a child program over JSON lines, turning requests into awaitable calls
 * and a turn into a stream of text. A request is filed in `waiting_` under its id, written on a
 * helper thread, and completed by `answer`, by a time-out or by `died`. A turn goes through
 * `openStream`, which starts a sender and a watchdog beside it; `emitText` feeds it and
 * `endStream` closes it. State shared between threads sits behind `lock_`, and whoever removes an
 * entry or the stream under the lock is the one who finishes it, after unlocking. Answer numbers
 * let late tasks recognise that their answer is over.
 */
#include "Assistant/JSONBrain.h"

#include "Kernel/Text.h"

#include "Assistant/Trouble.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace tuvela {

namespace {

const QString disconnected = QStringLiteral("Модель відключилась: ");
const QString noAnswer = QStringLiteral("модель не відповідає");

// The brain's tasks live on the main thread, whichever thread asks for them.
void detach(std::function<QCoro::Task<void>()> make) {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. What `make` calls should copy its arguments into the coroutine, since the
        // closure may be gone by the first resume.
        make();
        return;
    }
    onMain([make] { make(); });
}

} // namespace

// `launch` is copied into `launch_` and moved only into `process_`, which is declared last;
// members are initialised in declaration order, so moving `process_` above the others would leave
// them reading an emptied value.
JSONBrain::JSONBrain(Launch launch, std::shared_ptr<Clock> clock, BrainTiming timing)
    : clock_(std::move(clock)), timing_(timing), place_(AgentProgram::of({}, {}, launch).place),
      host_(System::sshHost(launch.path, launch.arguments)), launch_(launch),
      process_(std::make_shared<LineProcess>(std::move(launch), clock_, timing.process)) {}

JSONBrain::~JSONBrain() {
    // A brain nobody holds any more must not leave its agent program running.
    process_->stop();
}

bool JSONBrain::isAlive() const {
    {
        std::lock_guard guard(lock_);
        if (dead_)
            return false;
    }
    return process_->isRunning();
}

void JSONBrain::stop() { process_->stop(); }

void JSONBrain::stopFor(const QString& reason) {
    {
        std::lock_guard guard(lock_);
        // The first reason wins, and it is stored before the stop so that `died` finds it when the
        // exit arrives.
        if (!stopReason_)
            stopReason_ = reason;
    }
    process_->stop();
}

TokenSink JSONBrain::onTokens() const {
    std::lock_guard guard(lock_);
    return onTokens_;
}

void JSONBrain::setOnTokens(TokenSink sink) {
    std::lock_guard guard(lock_);
    // An empty sink becomes one that does nothing, so the callers can invoke it without a check.
    onTokens_ = sink ? std::move(sink) : TokenSink([](const Tokens&) {});
}

void JSONBrain::setOnNotice(NoticeSink sink) {
    std::lock_guard guard(lock_);
    onNotice_ = sink ? std::move(sink) : NoticeSink([](const QString&) {});
}

void JSONBrain::setOnLog(LogSink sink) {
    std::lock_guard guard(lock_);
    onLog_ = sink ? std::move(sink) : LogSink([](const QString&) {});
}

void JSONBrain::setSignedInProbe(std::function<QCoro::Task<bool>()> probe) {
    std::lock_guard guard(lock_);
    probe_ = std::move(probe);
}

void JSONBrain::log(const QString& text) const {
    LogSink sink;
    {
        std::lock_guard guard(lock_);
        // The sink is copied under the lock and called after it: `lock_` is not recursive, so a
        // sink that came back into the brain would otherwise deadlock.
        sink = onLog_;
    }
    sink(text);
}

QCoro::Task<Shell::Result> JSONBrain::there(QString remote, std::optional<QString> input, std::chrono::nanoseconds limit) {
    QStringList arguments = launch_.arguments;
    if (host_.isEmpty() || arguments.isEmpty())
        co_return Shell::Result{{}, QStringLiteral("not on another computer"), -1};
    // Only the last argument is replaced, which relies on the launch arguments ending with the
    // remote command; the options and host before it stay as the child uses them.
    arguments.back() = System::remoteWorkFolder() + QStringLiteral(" && ") + remote;
    const double seconds = std::chrono::duration<double>(limit).count();
    // With the child's own environment (its ssh agent, its search path).
    QCoro::Task<Shell::Result> running =
        Shell::run(launch_.path, arguments, input, seconds, never(), clock_, {}, launch_.environment);
    Shell::Result result = co_await std::move(running);
    co_return result;
}

QString JSONBrain::failedThere(const Shell::Result& result, const QString& doing) const {
    log(QStringLiteral("%1 on %2 failed with status %3%4")
            .arg(doing, host_)
            .arg(result.status)
            .arg(result.late ? QStringLiteral(", ended by its time limit") : QString()));
    // The log gets at most the last 4000 characters of the errors, while the search for a known
    // ssh trouble below reads them whole.
    for (const QString& line : childLines(QStringLiteral("ssh"), result.errors.right(4000)))
        log(line);
    if (std::optional<QString> trouble = System::sshTrouble(result.status, result.errors, host_))
        return *trouble;
    return System::sshUnexpected(host_);
}

AgentProgram JSONBrain::program() const { return {QStringLiteral("Модель"), QString(), place_}; }

QString JSONBrain::silence(std::uint64_t number) const {
    std::lock_guard guard(lock_);
    return retried_ == number ? silentWhileRetrying(program()) : noAnswer;
}

// Under `lock_`: whether the sign-in probe is to be asked for answer `number` (once per answer),
// or is being asked already; a failure is held until it answers.
JSONBrain::Probe JSONBrain::probeFor(std::uint64_t number, const std::optional<QString>& failure) {
    // The probe is already running for this answer, so a failure is parked for `checkSignIn` to
    // deliver. A plain retry passes no failure and must not erase one parked earlier.
    if (probing_ && probed_ == number) {
        if (failure)
            heldFailure_ = failure;
        return Probe::asking;
    }
    if (!probe_ || probed_ == number)
        return Probe::none;
    // Marked as asked before the task starts, so a second report for the same answer gets `asking`
    // or, once the probe is done, `none`.
    probed_ = number;
    probing_ = true;
    heldFailure_ = failure;
    return Probe::ask;
}

void JSONBrain::retrying() {
    std::uint64_t number = 0;
    Probe probe = Probe::none;
    {
        std::lock_guard guard(lock_);
        if (!stream_)
            return;
        number = streamID_;
        retried_ = number;
        probe = probeFor(number, std::nullopt);
    }
    // `asking` needs no action here: the check under way ends with the retry notice itself if the
    // owner is signed in and no failure was held.
    if (probe == Probe::none)
        tellOnce(retryNotice(program()));
    else if (probe == Probe::ask)
        background([self = shared_from_this(), number] { return checkSignIn(self, number); });
}

void JSONBrain::failTurn(const QString& sentence, Trouble trouble) {
    std::uint64_t number = 0;
    Probe probe = Probe::none;
    {
        std::lock_guard guard(lock_);
        if (!stream_)
            return;
        number = streamID_;
        // Only an offline failure is worth the probe; other troubles keep `Probe::none` and end
        // the answer at once. With `asking`, `probeFor` has just parked the sentence, so nothing
        // more is done here.
        if (trouble == Trouble::offline)
            probe = probeFor(number, sentence);
    }
    if (probe == Probe::none)
        endStream(std::make_exception_ptr(TuvelaError(sentence)), number);
    else if (probe == Probe::ask)
        background([self = shared_from_this(), number] { return checkSignIn(self, number); });
}

QCoro::Task<void> JSONBrain::checkSignIn(std::shared_ptr<JSONBrain> self, std::uint64_t number) {
    std::function<QCoro::Task<bool>()> probe;
    {
        std::lock_guard guard(self->lock_);
        // The local copy also keeps the callable alive across the await, which matters if it is a
        // lambda coroutine whose captures live in the closure.
        probe = self->probe_;
    }
    // A probe that throws leaves this true, so an unanswered question is never told as signed out:
    // the held failure or the retry notice goes out instead.
    bool signedIn = true;
    try {
        QCoro::Task<bool> asking = probe();
        signedIn = co_await std::move(asking);
    } catch (...) {
    }
    std::optional<QString> failure;
    bool open = false;
    {
        std::lock_guard guard(self->lock_);
        self->probing_ = false;
        failure = std::exchange(self->heldFailure_, std::nullopt);
        // The answer may have ended or been replaced while the probe ran; then its result, and any
        // held failure, has nobody to go to.
        open = self->streamID_ == number && self->stream_.has_value();
    }
    if (!open)
        co_return;
    if (!signedIn) {
        self->log(self->program().program + QStringLiteral(": its status command says the owner is not signed in"));
        // The stream is closed before `cancel`, so the sign-in sentence is what the reader gets,
        // whatever the interrupted turn reports afterwards. With a held failure the turn has
        // already failed by itself and needs no interrupt.
        self->endStream(std::make_exception_ptr(TuvelaError(sentence(Trouble::signedOut, self->program()))), number);
        // A turn that only retries would retry on: it is interrupted the dialect's way.
        if (!failure)
            self->cancel();
    } else if (failure) {
        self->endStream(std::make_exception_ptr(TuvelaError(*failure)), number);
    } else {
        self->tellOnce(retryNotice(self->program()));
    }
}

void JSONBrain::tellOnce(const QString& text) {
    NoticeSink sink;
    {
        std::lock_guard guard(lock_);
        // Marked under the same lock as the test, so two threads reporting at once tell one
        // notice. A new answer has a new number and may be told again.
        if (!stream_ || told_ == streamID_)
            return;
        told_ = streamID_;
        sink = onNotice_;
    }
    sink(text);
}

void JSONBrain::reportTokens(const Tokens& tokens) {
    TokenSink sink = onTokens();
    sink(tokens);
}

void JSONBrain::background(std::function<QCoro::Task<void>()> make) { detach(std::move(make)); }

void JSONBrain::startChild() {
    // The brain owns the process, and the process owns these callbacks; a strong pointer here
    // would be a cycle and the destructor would never stop the child. Both callbacks are set
    // before `start`, so no early line or exit is missed.
    std::weak_ptr<JSONBrain> weak = weak_from_this();
    process_->onObject = [weak](const Json& object) {
        if (auto self = weak.lock())
            self->heard(object);
    };
    process_->onExit = [weak](int status, const QString& errors) {
        if (auto self = weak.lock()) {
            // Its own words (often English tracing) help the log; the owner gets our sentence.
            const QString title = self->program().title;
            self->log(QStringLiteral("%1 ended with status %2").arg(title).arg(status));
            for (const QString& line : childLines(title, errors))
                self->log(line);
            std::optional<QString> link;
            // Only a child reached over ssh can have died of a connection trouble; a local one, or
            // an exit that `sshTrouble` does not recognise, gets the general sentence with its
            // exit status.
            if (!self->host_.isEmpty())
                link = System::sshTrouble(status, errors, self->host_, self->program().program);
            self->died(link.value_or(disconnected + exitSentence(status)));
        }
    };
    process_->start();
}

// Both times are stamped before the line is handled. A retry notice moves only `lastHeard_`, an
// answering line moves both, so `lastAnswered_` is never the later one; the watchdog builds on
// that. `answers` and `received` run without the lock, as dialect code may call back into methods
// that take it.
void JSONBrain::heard(const Json& object) {
    const bool answering = answers(object);
    {
        std::lock_guard guard(lock_);
        lastHeard_ = clock_->now();
        if (answering)
            lastAnswered_ = lastHeard_;
    }
    received(object);
}

// Files the request before writing it, because the answer can arrive on the reader thread before
// the write is reported done. It then waits on a one-value stream that `answer` or `died`
// completes.
QCoro::Task<Json> JSONBrain::call(QString method, Json params, Json extra, std::optional<std::chrono::nanoseconds> timeout) {
    auto [stream, feed] = Stream<Json>::make();
    Cancel timer;
    std::int64_t id = 0;
    std::optional<QString> dead;
    {
        // One step: a child that dies now either is seen dead here or finds this call waiting.
        std::lock_guard guard(lock_);
        id = ++nextID_;
        dead = dead_;
        if (!dead)
            waiting_.emplace(id, Pending{feed, timer});
    }
    if (dead)
        throw TuvelaError(*dead);
    if (timeout) {
        std::weak_ptr<JSONBrain> weak = weak_from_this();
        auto limit = *timeout;
        auto clock = clock_;
        // Started before the write, so time spent pushing a large line counts against the limit
        // too.
        detach([weak, id, limit, timer, clock] { return timeoutCall(weak, id, limit, timer, clock); });
    }
    // `extra` supplies additional top-level fields; id, method and params are set after it and
    // replace fields of the same name.
    Json message = extra.is_object() ? extra : Json::object();
    message["id"] = id;
    message["method"] = method.toStdString();
    message["params"] = std::move(params);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write(std::move(message));
        co_await std::move(writing);
    } catch (const WriteFailed&) {
        // The child's end says why in the owner's words, so the call waits for it; one with no
        // time limit of its own waits at most a call's time, as a child that only closed its
        // input never ends.
        if (!timeout) {
            std::weak_ptr<JSONBrain> weak = weak_from_this();
            auto limit = timing_.callTimeout;
            auto clock = clock_;
            detach([weak, id, limit, timer, clock] { return timeoutCall(weak, id, limit, timer, clock); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        answer(id, Json(), failure);
    auto answered = stream.next();
    std::optional<Json> result = co_await answered;
    timer.cancel();
    // A stream that closes without a value yields an empty object.
    Json value = result ? std::move(*result) : Json::object();
    co_return value;
}

QCoro::Task<void> JSONBrain::timeoutCall(std::weak_ptr<JSONBrain> weak, std::int64_t id,
                                         std::chrono::nanoseconds timeout, Cancel timer, std::shared_ptr<Clock> clock) {
    // Only a weak pointer is held during the sleep, so a pending time-out does not keep the brain
    // alive. False means the timer was cancelled because the call had finished.
    QCoro::Task<bool> nap = clock->sleep(timeout, timer);
    bool passed = co_await std::move(nap);
    if (!passed)
        co_return;
    auto self = weak.lock();
    if (!self)
        co_return;
    bool waiting = false;
    {
        std::lock_guard guard(self->lock_);
        waiting = self->waiting_.count(id) > 0;
    }
    if (!waiting)
        co_return;
    // The call is failed before the child is stopped; the other way round, `died` could reach it
    // first with the exit sentence.
    self->answer(id, Json(), std::make_exception_ptr(TuvelaError(noAnswer)));
    self->stopFor(noAnswer);
}

QCoro::Task<void> JSONBrain::write(Json object) {
    auto [stream, feed] = Stream<std::exception_ptr>::make();
    auto process = process_;
    // The thread holds the process, not the brain, so it can outlive the brain. Its outcome comes
    // back as one exception pointer, null for success, and any failure is rethrown as
    // `WriteFailed` for `call` and `sender` to tell apart from other errors.
    std::thread([process, object = std::move(object), feed = feed]() mutable {
        std::exception_ptr failure;
        try {
            process->send(object);
        } catch (...) {
            failure = std::current_exception();
        }
        feed.yield(failure);
        feed.finish();
    }).detach();
    auto written = stream.next();
    std::optional<std::exception_ptr> outcome = co_await written;
    if (outcome && *outcome)
        throw WriteFailed(describe(*outcome));
}

void JSONBrain::writeDetached(Json object) {
    auto process = process_;
    // Each line gets its own thread, so two of these may reach the child in either order; a line
    // that must come first is awaited through `write`.
    std::thread([process, object = std::move(object)] {
        try {
            process->send(object);
        } catch (...) {
        }
    }).detach();
}

bool JSONBrain::takeAnswer(const Json& object) {
    // An object with a method is the child's own request or notification even if it carries an id
    // that matches one of ours.
    if (!object.is_object() || object.contains("method"))
        return false;
    auto id = json::integer(object, "id");
    if (!id)
        return false;
    auto error = object.find("error");
    // Only an error that is an object counts as a refusal: {"id":7,"error":null,"result":{}}
    // completes call 7 normally.
    if (error != object.end() && error->is_object()) {
        answer(*id, Json(), std::make_exception_ptr(TuvelaError(refusal(*error))));
    } else {
        answer(*id, json::object(object, "result"));
    }
    return true;
}

QString JSONBrain::refusal(const Json& error) const {
    auto message = error.find("message");
    if (message == error.end() || !message->is_string())
        return QStringLiteral("помилка моделі");
    return QString::fromStdString(message->get<std::string>());
}

void JSONBrain::answer(std::int64_t id, const Json& result, std::exception_ptr error) {
    std::optional<Pending> pending;
    {
        std::lock_guard guard(lock_);
        auto it = waiting_.find(id);
        // Looking up and erasing happen in one locked step, so of an answer, a time-out and a
        // death just one completes the call. An unknown id, such as an answer after the time-out,
        // is dropped here.
        if (it == waiting_.end())
            return;
        pending = std::move(it->second);
        waiting_.erase(it);
    }
    pending->timer.cancel();
    if (error) {
        pending->feed.fail(error);
    } else {
        pending->feed.yield(result);
        pending->feed.finish();
    }
}

Chunks JSONBrain::openStream(Send send) {
    auto [stream, feed] = Chunks::make();
    Cancel watch;
    std::optional<Open> previous;
    std::uint64_t number = 0;
    {
        std::lock_guard guard(lock_);
        previous = std::exchange(stream_, Open{feed, watch});
        // Incremented before use, so the first answer is 1 and the zeros in `told_`, `retried_`
        // and `probed_` match no answer.
        number = ++streamID_;
    }
    // A new answer ends the older one without an error. If 3 was open, the number is already 4 by
    // now, so `terminated` for 3 returns early and does not send an interrupt that would hit the
    // new turn.
    if (previous) {
        previous->watch.cancel();
        previous->feed.finish();
    }
    std::weak_ptr<JSONBrain> weak = weak_from_this();
    feed.onTerminated([weak, number](Termination why) {
        if (auto self = weak.lock())
            self->terminated(number, why);
    });
    auto self = shared_from_this();
    // On the main thread the sender runs at once, up to its first suspension, and may even end the
    // stream before this returns; the termination handler therefore has to be in place first.
    detach([self, send, number] { return sender(self, send, number); });
    auto clock = clock_;
    auto timing = timing_;
    detach([weak, number, watch, clock, timing] { return watchdog(weak, number, watch, clock, timing); });
    return std::move(stream);
}

Chunks JSONBrain::openTurn(std::function<bool()> busy, int looks, Send send) {
    auto self = shared_from_this();
    return openStream([self, busy = std::move(busy), looks, send = std::move(send)](Current current) {
        return turnSender(self, busy, looks, send, current);
    });
}

QCoro::Task<void> JSONBrain::turnSender(std::shared_ptr<JSONBrain> self, std::function<bool()> busy, int looks,
                                        Send send, Current current) {
    // A `GiveUp` thrown while waiting passes through here to `sender`, which fails the answer and
    // then stops the child.
    QCoro::Task<bool> ready = self->afterPreviousTurn(std::move(busy), looks, current);
    if (!co_await std::move(ready))
        co_return;
    QCoro::Task<void> sending = send(current);
    co_await std::move(sending);
}

QCoro::Task<void> JSONBrain::sender(std::shared_ptr<JSONBrain> self, Send send, std::uint64_t number) {
    std::weak_ptr<JSONBrain> weak = self;
    // Holds the brain weakly, so a dialect that keeps its copy of the check does not keep the
    // brain alive.
    Current current = [weak, number] {
        auto brain = weak.lock();
        if (!brain)
            return false;
        std::lock_guard guard(brain->lock_);
        return brain->streamID_ == number && brain->stream_.has_value();
    };
    std::exception_ptr failure;
    bool givingUp = false;
    try {
        QCoro::Task<void> sending = send(current);
        co_await std::move(sending);
    } catch (const GiveUp&) {
        failure = std::current_exception();
        givingUp = true;
    } catch (const WriteFailed&) {
        // The child's end, or the watchdog, ends this answer with the reason; one that has ended
        // already gives it here.
        std::lock_guard guard(self->lock_);
        // `died` can only fail a stream that existed when it ran. For an answer opened on a child
        // already dead nothing else would give the reason promptly, so it is taken from `dead_`.
        if (self->dead_)
            failure = std::make_exception_ptr(TuvelaError(*self->dead_));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        self->endStream(failure, number);
    if (givingUp)
        self->stopFor(describe(failure));
}

QCoro::Task<void> JSONBrain::watchdog(std::weak_ptr<JSONBrain> weak, std::uint64_t number, Cancel watch,
                                      std::shared_ptr<Clock> clock, BrainTiming timing) {
    const Instant started = clock->now();
    for (;;) {
        {
            // The strong pointer lives only in this block and is released before the sleep, so a
            // watchdog does not keep an abandoned brain, and its child, running.
            auto self = weak.lock();
            if (!self)
                co_return;
            bool open = false;
            Instant heard, answered;
            {
                std::lock_guard guard(self->lock_);
                open = self->streamID_ == number && self->stream_.has_value();
                heard = self->lastHeard_;
                answered = self->lastAnswered_;
            }
            if (!open)
                co_return;
            const Instant now = clock->now();
            // Silence counts from the later of the last line and the start of this answer. With
            // the last line at 10 s, an answer opened at 200 s and a limit of 90 s, it is given up
            // just after 290 s, not at once. Taking the maximum also keeps the initial
            // `Instant::min()` out of the subtraction. This test must come before the next one, as
            // a fully silent child meets both and has to be stopped, not merely interrupted.
            if (now - std::max(heard, started) > timing.silence) {
                // A child that writes nothing at all is hung: it is given up.
                const QString why = self->silence(number);
                self->endStream(std::make_exception_ptr(TuvelaError(why)), number);
                self->stopFor(why);
                co_return;
            }
            // Example: with a retry notice every 5 s the first test never fires, but 90 s without
            // an answering line ends the turn here.
            if (now - std::max(answered, started) > timing.silence) {
                // One that only reports on itself (retrying, waiting for the network) never
                // answers: the turn is interrupted the dialect's way and the child kept.
                self->endStream(std::make_exception_ptr(TuvelaError(self->silence(number))), number);
                self->cancel();
                co_return;
            }
        }
        QCoro::Task<bool> nap = clock->sleep(timing.watchdogTick, watch);
        bool slept = co_await std::move(nap);
        if (!slept)
            co_return;
    }
}

void JSONBrain::emitText(const QString& text) {
    std::optional<Feed<QString>> feed;
    {
        std::lock_guard guard(lock_);
        // Text that arrives after the answer has ended is dropped; the feed is copied so that
        // yielding happens outside the lock.
        if (stream_)
            feed = stream_->feed;
    }
    if (feed)
        feed->yield(text);
}

void JSONBrain::endStream(std::exception_ptr error, std::optional<std::uint64_t> only) {
    std::optional<Open> taken;
    {
        std::lock_guard guard(lock_);
        // With a number, only that answer may be ended; without one, whichever is open. Taking the
        // stream out under the lock makes a second call do nothing, so the first outcome stands.
        if (only && *only != streamID_)
            return;
        taken = std::exchange(stream_, std::nullopt);
    }
    if (!taken)
        return;
    taken->watch.cancel();
    if (error)
        taken->feed.fail(error);
    else
        taken->feed.finish();
}

void JSONBrain::terminated(std::uint64_t number, Termination why) {
    std::optional<Open> taken;
    {
        std::lock_guard guard(lock_);
        // An answer ended by `endStream` or `died` has already been taken out, so only a reader
        // that walks away from an open answer leads to `cancel`.
        if (streamID_ != number || !stream_)
            return;
        taken = std::exchange(stream_, std::nullopt);
    }
    taken->watch.cancel();
    if (why == Termination::dropped)
        cancel();
}

void JSONBrain::died(const QString& told) {
    std::map<std::int64_t, Pending> calls;
    std::optional<Open> taken;
    std::optional<QString> reason;
    {
        std::lock_guard guard(lock_);
        // Recorded in the same locked step that empties `waiting_`; otherwise `call` could file a
        // request between the two and wait for a child that is gone.
        dead_ = told;
        calls = std::exchange(waiting_, {});
        taken = std::exchange(stream_, std::nullopt);
        reason = stopReason_;
    }
    auto error = std::make_exception_ptr(TuvelaError(told));
    for (auto& [id, pending] : calls) {
        pending.timer.cancel();
        pending.feed.fail(error);
    }
    if (taken) {
        taken->watch.cancel();
        // The stop reason replaces the exit sentence for the open answer only; calls still waiting
        // fail with `told`.
        taken->feed.fail(reason ? std::make_exception_ptr(TuvelaError(*reason)) : error);
    }
}

QCoro::Task<bool> JSONBrain::waitUntilFree(std::function<bool()> busy, int looks) {
    // `busy` is asked once more after the last sleep: with 3 looks of 50 ms it is asked at about
    // 0, 50, 100 and 150 ms. Zero looks means a single question and no wait.
    for (int i = 0; i < looks; ++i) {
        if (!busy())
            co_return true;
        QCoro::Task<bool> nap = clock_->sleep(timing_.look, never());
        co_await std::move(nap);
    }
    bool still = busy();
    co_return !still;
}

QCoro::Task<bool> JSONBrain::afterPreviousTurn(std::function<bool()> busy, int looks, Current current) {
    QCoro::Task<bool> waiting = waitUntilFree(std::move(busy), looks);
    bool free = co_await std::move(waiting);
    // Asked before `free`: a turn replaced while it waited leaves quietly, since a `GiveUp` from
    // it would stop the child that the newer turn is about to use.
    if (!current())
        co_return false;
    if (!free)
        throw GiveUp(QStringLiteral("попередній запит не завершився"));
    co_return true;
}

} // namespace tuvela
