#pragma once

#include "AssistantContracts/AgentEvent.h"
#include "AssistantContracts/Body.h"
#include "AssistantContracts/Brain.h"
#include "Assistant/Quick.h"
#include "Kernel/Clock.h"
#include "Kernel/Job.h"
#include "Kernel/Tokens.h"
#include "Kernel/Words.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tuvela {

// The conductor's waits.
struct ConductorTimings {
    Duration endingShown = std::chrono::milliseconds(1500); // how long an ending stays shown
    Duration cutWait = std::chrono::seconds(6);             // before asking for the rest of a cut request
    Duration cutJoins = std::chrono::seconds(15);           // a cut request younger than this joins the next phrase
    Duration phraseLook = std::chrono::milliseconds(50);    // between looks for the end of the phrase
    int phraseLooks = 1200;
    Duration liveWait = std::chrono::seconds(6);            // for the live model to hand a request over
};

// The main-thread orchestrator between hearing and acting: turns the owner's phrases, typed
// requests and live-talk handovers into requests, answers the quick spoken commands without a
// model, keeps one brain warm, runs one agent per request and turns its events into what the
// owner sees and hears. It reaches its owner only through the callback slots below and shows
// itself only through six observable fields, each of whose assignments calls `onChange`.
// Made with std::make_shared (its tasks keep it alive while they run).
class Conductor final : public std::enable_shared_from_this<Conductor> {
public:
    enum class Phase { off, preparing, listening, hearing, thinking, acting };
    enum class Doing { opening, clicking, writing, showing, searching, running, waiting };
    enum class Ending { done, failed, silent };

    using Timings = ConductorTimings;

    using Samples = std::vector<float>; // 16 kHz mono, as the listener hands them over
    using Line = QCoro::Task<QString>;

    static constexpr std::int64_t mostContext = 30000;
    static const QString nothing;

    explicit Conductor(std::shared_ptr<Body> body, std::shared_ptr<Clock> clock = Clock::system(), Timings timings = {});
    ~Conductor();

    // Observable state.
    Phase phase() const { return phase_; }
    const QString& heard() const { return heard_; }
    const QString& message() const { return message_; }
    const QString& answer() const { return answer_; }
    std::optional<Doing> doing() const { return doing_; }
    std::optional<Ending> ending() const { return ending_; }
    void setPhase(Phase value);
    void setHeard(const QString& value);
    void setMessage(const QString& value);
    bool isWorking() const { return bool(work_); }
    bool hasBoard() const { return board_.has_value(); }

    // Callback slots, filled by the owner after construction.
    std::function<void()> onChange = [] {};
    std::function<QCoro::Task<QString>(Samples)> recognise; // empty: nothing is recognised
    bool isLive = false;
    std::function<Line(QString)> openApp = [](QString) -> Line { co_return QStringLiteral("failed"); };
    std::function<Line(QString)> closeApp = [](QString) -> Line { co_return QStringLiteral("failed"); };
    std::function<void()> onRest = [] {};
    std::function<Line()> report = []() -> Line { co_return QStringLiteral("failed"); };
    std::function<QStringList()> apps = [] { return QStringList(); };
    // The menu categories of the installed programs, so that "калькулятор" finds the calculator
    // whatever this desktop names it.
    std::function<ProgramNames::Categories()> categories = [] { return ProgramNames::Categories(); };
    std::function<Line(QString)> writeNow = [](QString) -> Line { co_return QStringLiteral("failed"); };
    std::function<Line()> sendNow = []() -> Line { co_return QStringLiteral("failed"); };
    std::function<std::shared_ptr<Brain>()> makeBrain;
    std::function<std::optional<QString>(const QString&)> people = [](const QString&) { return std::nullopt; };
    std::function<bool(const QString&)> isOwnCommand = [](const QString&) { return false; };
    std::function<QString()> rules = [] { return QString(); };
    std::function<bool()> isStale = [] { return false; };
    std::function<void(const QString&)> speak = [](const QString&) {};
    std::function<void()> hush = [] {};
    std::function<void(const QString&)> log = [](const QString&) {};
    // Whether a command writes into a secret field (a password): its text never reaches the log.
    std::function<bool(const Command&)> isSecret = [](const Command&) { return false; };

    // Listening and stopping.
    void startListening();
    void stopListening();
    void stopWork(std::optional<QString> note = std::nullopt);
    void closeAnswer();

    // The microphone's events.
    void speechStarted();
    void partHeard(Samples samples, bool paused);
    void phraseEnded(Samples samples);

    // Requests and the brain.
    void submit(const QString& text);
    // Makes the brain ready ahead of the first request; its failure is shown. Once `cancel` fires
    // it stops waiting and shows nothing, and a brain that nobody else waits for is not kept.
    QCoro::Task<void> warm(Cancel cancel = never());
    void resetBrain();
    void used(const Tokens& tokens, const std::shared_ptr<Brain>& brain);

    // The live talk.
    void said(const QString& who, const QString& text);
    void voice(bool on);
    void answered();
    void overhear(const QString& words);
    QCoro::Task<QString> handOver(QString request);
    QCoro::Task<QString> atOnce(std::optional<QString> text);

    // What the owner's words look like as word sets (three letters or more).
    static QSet<QString> words(const QString& text) { return Words::words(text); }
    static int fresh(const QString& text, const QString& since) { return Words::fresh(text, since); }
    static bool alike(const QString& a, const QString& b) { return Words::alike(a, b); }

    static std::optional<Doing> doingOf(const Command& command);
    static QString describeForOwner(const Command& command);

    // For tests and the settings window.
    const QStringList& history() const { return history_; }
    std::shared_ptr<Brain> brain() const { return brain_; }
    bool isListening() const { return listening_; }

private:
    struct Utterance;
    struct Handed;
    using Ref = std::shared_ptr<Utterance>;

    void setAnswer(const QString& value);
    void setDoing(std::optional<Doing> value);
    void setEnding(std::optional<Ending> value);
    void endWith(Ending value);
    void settle();

    void recognised(const Ref& u, int stopsAt, const QString& text, std::exception_ptr error);
    void partRecognised(const Ref& u, const QString& text, bool paused);
    void take(const Ref& u, const QString& text, bool ended);
    void start(const Ref& u, const QString& text, bool ended);
    QCoro::Task<void> workBody(std::optional<Quick::Match> quick, Ref u, QString text, int run, bool ended,
                               std::optional<QString> interrupted, Cancel cancel);
    QCoro::Task<void> think(Ref u, QString text, std::optional<QString> interrupted, bool ended, int run, Cancel cancel);
    QString requestText(const Ref& u, const QString& text, const std::optional<QString>& interrupted, bool ended,
                        bool first);
    QCoro::Task<void> readyBrain(Cancel cancel = never());
    void renewalCheck();

    void show(const AgentEvent& event, const Ref& u, const QString& text, int run);
    void reply(const QString& text);
    void finish(const QString& text, const QString& request, bool spoken, bool shown, bool failed);
    void hold(const QString& text, const Ref& u);
    void addHistory(const QString& line);
    QCoro::Task<void> untilPhraseEnds(Command command, Ref u, Cancel cancel);

    // `shown`: what the log shows of a request that carries a text written for the owner.
    QCoro::Task<QString> handOver(QString request, bool checkRepeats, std::optional<QString> shown = std::nullopt);
    QCoro::Task<QString> atOnceBody(std::shared_ptr<Job<QString>> previous, int stopsAt, QString phraseAt,
                                    std::optional<QString> text);
    QCoro::Task<void> quickOpen(Ref u, QString app, QString text, int run);
    QCoro::Task<bool> quickClose(Ref u, QString app, QString text, int run);
    QCoro::Task<void> quickSend(Ref u, QString text, int run);
    void startLiveWait();

    std::shared_ptr<Body> body_;
    std::shared_ptr<Clock> clock_;
    Timings timings_;

    Phase phase_ = Phase::off;
    QString heard_, message_, answer_;
    std::optional<Doing> doing_;
    std::optional<Ending> ending_;

    bool listening_ = false;
    Ref utterance_;
    bool reading_ = false;
    int recognising_ = 0;
    std::shared_ptr<Job<>> lastRecognition_;
    std::optional<QString> board_;
    Ref overheard_;
    bool asked_ = false;
    std::shared_ptr<Job<>> work_;
    Ref workFor_;
    QString workText_;
    int run_ = 0;
    int stops_ = 0;
    std::shared_ptr<Brain> brain_;
    std::shared_ptr<Job<std::shared_ptr<Brain>>> starting_;
    int brainWaiters_ = 0; // the callers waiting for `starting_`
    int requests_ = 0;
    QStringList history_;
    struct Cut {
        QString text;
        Instant at;
    };
    std::optional<Cut> cut_;
    bool expecting_ = false;
    bool voiceIsOn_ = false;
    int endings_ = 0;
    int waits_ = 0;
    // The timed notices' waits (the ending shown, the live wait, the cut request): they hold the
    // conductor weakly and end when it goes.
    Cancel timers_;
    bool hadRules_ = false;
    QString phrase_;
    std::shared_ptr<Handed> handed_;
    std::shared_ptr<Job<QString>> quick_;
    QStringList written_;
    struct TalkLine {
        QString who;
        QString text;
    };
    QList<TalkLine> talk_;
    int told_ = 0;
    std::int64_t context_ = 0;
};

} // namespace tuvela
