#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"

namespace tuvela {

using namespace std::chrono_literals;

// ---- the live talk

void Conductor::said(const QString& who, const QString& text) {
    if (!talk_.isEmpty() && talk_.last().who == who && text.startsWith(talk_.last().text)) {
        talk_.removeLast();
        told_ = std::min(told_, int(talk_.size()));
    }
    talk_.append(TalkLine{who, text});
    if (talk_.size() > 12) {
        talk_.removeFirst();
        told_ = std::max(0, told_ - 1);
    }
}

void Conductor::voice(bool on) {
    if (!listening_)
        return;
    bool was = voiceIsOn_;
    voiceIsOn_ = on;
    if (on) {
        overheard_ = std::make_shared<Utterance>();
        expecting_ = false;
        if (!was)
            handed_.reset();
        if (!work_) {
            setPhase(Phase::hearing);
            setEnding(std::nullopt);
        }
    } else if (!work_) {
        if (expecting_) {
            setPhase(Phase::thinking);
            startLiveWait();
        } else {
            settle();
        }
    }
}

void Conductor::startLiveWait() {
    int number = ++waits_;
    std::weak_ptr<Conductor> weak = shared_from_this();
    auto clock = clock_;
    const Duration wait = timings_.liveWait;
    Cancel timers = timers_;
    Job<>::start([weak, number, clock, wait, timers](Cancel) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(wait, timers);
        auto self = weak.lock();
        if (slept && self && self->waits_ == number && self->expecting_)
            self->answered();
    });
}

void Conductor::answered() {
    expecting_ = false;
    if (!work_ && !voiceIsOn_ && phase_ == Phase::thinking)
        settle();
}

void Conductor::overhear(const QString& words) {
    if (!listening_)
        return;
    const QStringList installed = apps();
    const ProgramNames::Categories kinds = categories();
    auto match = Quick::match(words, installed, kinds);
    if (match && match->kind == Quick::Match::Kind::stop) {
        if (work_ || quick_)
            stopWork(QStringLiteral("Зупинився"));
        return;
    }
    phrase_ = words;
    if (!overheard_)
        return;
    if (!expecting_ && words.size() > 2) {
        expecting_ = true;
        if (!work_ && !voiceIsOn_) {
            setPhase(Phase::thinking);
            startLiveWait();
        }
    }
    auto program = Quick::leading(words, installed, kinds);
    if (!program) {
        if (!match || match->kind != Quick::Match::Kind::open)
            return;
        auto previous = overheard_->opening;
        overheard_->opening = match->app;
        if (previous != match->app)
            return;
        program = match->app;
    }
    if (overheard_->opened.contains(*program))
        return;
    overheard_->opened.insert(*program);
    log(QStringLiteral("opened early: ") + *program);
    auto self = shared_from_this();
    QString app = *program;
    auto job = Job<QString>::start([self, app](Cancel) -> QCoro::Task<QString> {
        QString result = co_await self->openApp(app);
        co_return result;
    });
    overheard_->openings.append({app, job});
}

QCoro::Task<QString> Conductor::handOver(QString request) {
    QString result = co_await handOver(std::move(request), true);
    co_return result;
}

QCoro::Task<QString> Conductor::handOver(QString request, bool checkRepeats, std::optional<QString> shown) {
    if (!listening_)
        co_return QStringLiteral("failed: switched off");
    auto self = shared_from_this();
    if (checkRepeats && handed_ && !handed_->u->cancelled && fresh(phrase_, handed_->phrase) == 0 &&
        alike(request, handed_->text)) {
        log(QStringLiteral("the same request again: ") + request);
        Ref previous = handed_->u;
        while (work_ && workFor_ == previous) {
            auto running = work_;
            co_await running->wait();
        }
        expecting_ = false;
        if (!work_ && !voiceIsOn_)
            settle();
        QString again = previous->outcome ? nothing + QStringLiteral("it is done already: ") + *previous->outcome
                                          : nothing + QStringLiteral("it was stopped");
        co_return again;
    }
    Ref u = std::make_shared<Utterance>();
    u->ended = true;
    u->handed = true;
    u->hidesTyped = shown.has_value();
    utterance_ = u;
    handed_ = std::make_shared<Handed>(Handed{u, request, phrase_});
    QList<std::pair<QString, std::shared_ptr<Job<QString>>>> openings;
    if (overheard_)
        openings = overheard_->openings;
    overheard_.reset();
    expecting_ = false;
    log(QStringLiteral("handed over: ") + shown.value_or(request));
    for (const auto& [app, job] : openings) {
        QString result;
        try {
            result = co_await job->wait();
        } catch (...) {
            result = QStringLiteral("failed");
        }
        u->done << QStringLiteral("open \"") + app + QStringLiteral("\" -> ") + result;
        if (result.startsWith(QLatin1String("ok")))
            u->opened.insert(app);
    }
    if (u->cancelled) {
        if (!work_)
            settle();
        co_return QStringLiteral("stopped by the owner");
    }
    if (!isOwnCommand(request)) {
        auto match = Quick::match(request, apps(), categories());
        if (match && match->kind == Quick::Match::Kind::open && u->opened.contains(match->app)) {
            QString outcome = QStringLiteral("ok, ") + match->app + QStringLiteral(" is open");
            u->outcome = outcome;
            endWith(Ending::done);
            if (!work_ && !voiceIsOn_)
                settle();
            co_return outcome;
        }
    }
    auto before = work_;
    start(u, request, true);
    if (work_ && work_ != before) {
        auto running = work_;
        co_await running->wait();
    }
    if (u->outcome) {
        QString outcome = *u->outcome;
        co_return outcome;
    }
    QString gone = u->cancelled ? QStringLiteral("stopped by the owner") : nothing + QStringLiteral("a newer request has taken its place");
    co_return gone;
}

QCoro::Task<QString> Conductor::atOnce(std::optional<QString> text) {
    if (!listening_)
        co_return QStringLiteral("failed: switched off");
    overheard_.reset();
    expecting_ = false;
    auto previous = quick_;
    int stopsAt = stops_;
    QString phraseAt = phrase_;
    auto self = shared_from_this();
    auto job = Job<QString>::start([self, previous, stopsAt, phraseAt, text](Cancel) -> QCoro::Task<QString> {
        co_await Later{};
        QString result = co_await self->atOnceBody(previous, stopsAt, phraseAt, text);
        co_return result;
    });
    quick_ = job;
    QString result = co_await job->wait();
    if (quick_ == job)
        quick_.reset();
    co_return result;
}

QCoro::Task<QString> Conductor::atOnceBody(std::shared_ptr<Job<QString>> previous, int stopsAt, QString phraseAt,
                                           std::optional<QString> text) {
    if (previous) {
        try {
            (void)co_await previous->wait();
        } catch (...) {
        }
    }
    while (work_) {
        auto running = work_;
        co_await running->wait();
    }
    if (!listening_ || stops_ != stopsAt)
        co_return QStringLiteral("stopped by the owner");
    setPhase(Phase::acting);
    setDoing(Doing::writing);
    setEnding(std::nullopt);
    setMessage(text ? QStringLiteral("Пишу: ") + *text : QStringLiteral("Відправляю"));
    QString result;
    if (text)
        result = co_await writeNow(*text);
    else
        result = co_await sendNow();
    // What the live talk writes may be a password: the log gets its length only.
    log(QStringLiteral("at once: ") + (text ? lengthOnly(*text) : QStringLiteral("send")) + QStringLiteral(" -> ") + result);
    if (!listening_ || stops_ != stopsAt)
        co_return result;
    if (!work_) {
        setPhase(voiceIsOn_ ? Phase::hearing : Phase::listening);
        setDoing(std::nullopt);
    }
    if (result.startsWith(QLatin1String("failed")) && !result.startsWith(QLatin1String("failed: stopped"))) {
        // The body does not know the field: the agent does the same job.
        const QString writeOn = QStringLiteral("Допиши в поле, про яке йдеться, після того, що там є: «");
        if (!text) {
            QString outcome = co_await handOver(QStringLiteral("Відправ повідомлення, яке написане в полі, про яке йдеться"), false);
            co_return outcome;
        }
        QString request = writeOn + *text + QStringLiteral("»");
        std::optional<QString> shown = writeOn + lengthOnly(*text) + QStringLiteral("»");
        QString outcome = co_await handOver(request, false, shown);
        co_return outcome;
    }
    if (result.startsWith(QLatin1String("ok"))) {
        setMessage(QStringLiteral("Слухаю"));
        endWith(Ending::done);
        QString note = text ? QStringLiteral("wrote \"") + *text + QStringLiteral("\" into the open field")
                            : QStringLiteral("sent what was in the field");
        written_ << note;
        history_ << QStringLiteral("you: ") + note;
        Ref done = std::make_shared<Utterance>();
        done->ended = true;
        done->outcome = note;
        handed_ = std::make_shared<Handed>(Handed{done, text ? *text : QStringLiteral("відправ"), phraseAt});
        if (text)
            co_return nothing + QStringLiteral("written");
    }
    co_return result;
}

} // namespace tuvela
