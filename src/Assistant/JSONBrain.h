#pragma once

#include "Assistant/Trouble.h"
#include "AssistantContracts/Brain.h"
#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Kernel/Json.h"
#include "Kernel/Saturating.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/LineProcess.h"
#include "ProcessKit/Shell.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

// Thrown by a send operation that gives up the child: the answer fails with this text first, and
// only then is the child stopped, so the owner sees this text and not the child's exit.
class GiveUp : public TuvelaError {
public:
    using TuvelaError::TuvelaError;
};

// Thrown by `write` when the child takes no more input: it has gone or is going, and its end (or
// the call's time-out, or the watchdog) tells the owner why, not this.
class WriteFailed : public TuvelaError {
public:
    using TuvelaError::TuvelaError;
};

// The waits of the child-process brains, with the values they use in the program.
struct BrainTiming {
    // An open answer with no line from the child for longer than this is given up.
    std::chrono::nanoseconds silence = std::chrono::seconds(90);
    std::chrono::nanoseconds watchdogTick = std::chrono::seconds(1);
    // The dialects' own requests (greetings, sessions, turns, interrupts).
    std::chrono::nanoseconds callTimeout = std::chrono::seconds(30);
    // Between looks at whether the previous turn has finished.
    std::chrono::nanoseconds look = std::chrono::milliseconds(50);
    LineTiming process;
};

// The common core of the brains that talk to an agent program in JSON lines: it owns the child,
// numbers requests and matches answers to them, keeps the one open answer stream, watches the
// child for silence and for its death. Subclasses add the dialect: `start`, `turn` (built on
// `openStream`), `received` and `cancel`.
//
// The child's lines arrive on a reader thread (`received` runs there); the brain's own tasks
// (senders, watchdogs, time-outs) are coroutines on the main thread. Make it with std::make_shared:
// callbacks hold it weakly.
class JSONBrain : public Brain, public std::enable_shared_from_this<JSONBrain> {
public:
    JSONBrain(Launch launch, std::shared_ptr<Clock> clock, BrainTiming timing);
    ~JSONBrain() override;

    bool isAlive() const override;
    void stop() override;
    TokenSink onTokens() const override;
    void setOnTokens(TokenSink sink) override;
    void setOnNotice(NoticeSink sink) override;
    void setOnLog(LogSink sink) override;
    // Asks whether the owner is signed in to the program (its own status command); asked once for
    // an answer that fails for want of the service or keeps retrying, so that a program that is
    // signed out and offline is told as signed out.
    void setSignedInProbe(std::function<QCoro::Task<bool>()> probe);

    // The check a send operation gets: whether its stream is still the current, open one.
    using Current = std::function<bool()>;
    using Send = std::function<QCoro::Task<void>(Current)>;

    // One JSON object from the child, as its reader thread hands it over; whatever it holds, it
    // changes only the brain's own state.
    void heard(const Json& object);

protected:
    // Wires the child's callbacks to this brain and starts it; throws TuvelaError.
    void startChild();

    // Sends one request and waits for its answer; throws TuvelaError.
    QCoro::Task<Json> call(QString method, Json params, Json extra = Json::object(),
                           std::optional<std::chrono::nanoseconds> timeout = std::nullopt);
    // Writes one line off the main thread (a large turn never blocks it); throws TuvelaError.
    QCoro::Task<void> write(Json object);
    // Writes one line in the background; a failure is ignored (replies, notifications).
    void writeDetached(Json object);

    // True when the object was an answer to one of our calls (delivered, or late and dropped).
    bool takeAnswer(const Json& object);
    void answer(std::int64_t id, const Json& result, std::exception_ptr error = nullptr);

    Chunks openStream(Send send);
    // Opens the stream of a turn: once the previous turn has ended (`busy` cleared within
    // `looks` looks; see afterPreviousTurn), `send` writes this one.
    Chunks openTurn(std::function<bool()> busy, int looks, Send send);
    void emitText(const QString& text);
    void endStream(std::exception_ptr error = nullptr, std::optional<std::uint64_t> only = std::nullopt);

    // One message of the dialect, on the reader thread.
    virtual void received(const Json&) {}
    // Whether a line of the child is part of its answer (or answers a call), not a notice about
    // its own state such as a retry: only answering lines keep an open answer from being given
    // up as silent.
    virtual bool answers(const Json&) const { return true; }
    // The owner's sentence for the child's error answer to a call.
    virtual QString refusal(const Json& error) const;
    // Tells the owner `text` through the notice slot, at most once per answer.
    void tellOnce(const QString& text);
    // The program keeps retrying to reach its service: told once, and kept as the cause should
    // the answer be given up as silent.
    void retrying();
    // Ends the open answer with `sentence`; when `trouble` is the service out of reach and the
    // sign-in probe says the owner is signed out, with the signed-out sentence instead.
    void failTurn(const QString& sentence, Trouble trouble);
    // The program as the owner knows it.
    virtual AgentProgram program() const;
    void log(const QString& text) const;

    // Looks up to `looks` times whether `busy` still holds, sleeping one look between; true when
    // it has cleared.
    QCoro::Task<bool> waitUntilFree(std::function<bool()> busy, int looks);
    // A new turn waits for the previous one to end: false when the turn is no longer current;
    // throws GiveUp "попередній запит не завершився" when the previous one never ended.
    QCoro::Task<bool> afterPreviousTurn(std::function<bool()> busy, int looks, Current current);

    void reportTokens(const Tokens& tokens);

    // Runs `remote` once on the child's other computer, through the child's own ssh and options,
    // inside the owner's own work folder there, with `input` and a time limit; never throws.
    QCoro::Task<Shell::Result> there(QString remote, std::optional<QString> input, std::chrono::nanoseconds limit);
    // The owner's sentence for a run `there` that failed at `doing` (what it was for); ssh's and
    // the command's own words go to the log.
    QString failedThere(const Shell::Result& result, const QString& doing) const;

    // Runs a task of the brain on the main thread (at once when called there).
    static void background(std::function<QCoro::Task<void>()> make);

    std::shared_ptr<Clock> clock_;
    BrainTiming timing_;
    // Where the child runs, as the owner's sentences say it ("на цьому комп'ютері").
    const QString place_;
    // The other computer the child runs on over ssh; empty here.
    const QString host_;

private:
    struct Pending {
        Feed<Json> feed;
        Cancel timer;
    };
    struct Open {
        Feed<QString> feed;
        Cancel watch;
    };

    // Stops the child because of `reason`: an answer still open when it dies fails with the
    // reason, not with the exit that the stop itself caused.
    void stopFor(const QString& reason);
    // The child has ended; `told` is the owner's whole sentence for it.
    void died(const QString& told);
    void terminated(std::uint64_t number, Termination why);
    static QCoro::Task<void> timeoutCall(std::weak_ptr<JSONBrain> weak, std::int64_t id,
                                         std::chrono::nanoseconds timeout, Cancel timer, std::shared_ptr<Clock> clock);
    static QCoro::Task<void> sender(std::shared_ptr<JSONBrain> self, Send send, std::uint64_t number);
    static QCoro::Task<void> turnSender(std::shared_ptr<JSONBrain> self, std::function<bool()> busy, int looks,
                                        Send send, Current current);
    static QCoro::Task<void> watchdog(std::weak_ptr<JSONBrain> weak, std::uint64_t number, Cancel watch,
                                      std::shared_ptr<Clock> clock, BrainTiming timing);

    enum class Probe { none, ask, asking };
    Probe probeFor(std::uint64_t number, const std::optional<QString>& failure);
    static QCoro::Task<void> checkSignIn(std::shared_ptr<JSONBrain> self, std::uint64_t number);
    // The open answer `number` has failed, or given up: the sentence the owner gets.
    QString silence(std::uint64_t number) const;

    // How the child is started (its ssh, for `there`).
    const Launch launch_;
    std::shared_ptr<LineProcess> process_;

    mutable std::mutex lock_;
    TokenSink onTokens_ = [](const Tokens&) {};
    NoticeSink onNotice_ = [](const QString&) {};
    LogSink onLog_ = [](const QString&) {};
    std::function<QCoro::Task<bool>()> probe_;
    std::uint64_t retried_ = 0; // the answer whose program retried its service
    std::uint64_t probed_ = 0;  // the answer the sign-in probe was asked for
    bool probing_ = false;
    std::optional<QString> heldFailure_; // the failure of the probed answer, until the probe answers
    std::uint64_t told_ = 0; // the answer a notice was told for
    std::int64_t nextID_ = 0;
    std::map<std::int64_t, Pending> waiting_;
    std::optional<Open> stream_;
    std::uint64_t streamID_ = 0;
    std::optional<QString> dead_;
    std::optional<QString> stopReason_;
    Instant lastHeard_ = Instant::min();
    Instant lastAnswered_ = Instant::min();
};

} // namespace tuvela
