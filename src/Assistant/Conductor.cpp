#include "Assistant/Conductor.h"

#include "Assistant/Agent.h"
#include "Assistant/Prompt.h"
#include "AssistantContracts/Describe.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Words.h"

namespace tuvela {

using namespace std::chrono_literals;

const QString Conductor::nothing = QStringLiteral("nothing to do or say: ");

struct Conductor::Utterance {
    bool ended = false;
    bool cancelled = false;
    bool wantsMore = false;
    std::optional<QString> sent;
    std::optional<QString> opening;
    QSet<QString> opened;
    QList<std::pair<QString, std::shared_ptr<Job<QString>>>> openings;
    QStringList done;
    std::optional<QString> outcome;
    std::shared_ptr<Job<Observation>> early;
    QString before;
    bool speaking = false;
    bool handed = false;
};

struct Conductor::Handed {
    Ref u;
    QString text;
    QString phrase;
};

namespace {
constexpr int largest = INT_MAX;

bool startsFailed(const QString& line) {
    return line.startsWith(QLatin1String("failed")) || line.startsWith(QLatin1String("not confirmed"));
}
} // namespace

Conductor::Conductor(std::shared_ptr<Body> body, std::shared_ptr<Clock> clock, Timings timings)
    : makeBrain([]() -> std::shared_ptr<Brain> { throw TuvelaError(QStringLiteral("Модель не вибрана")); }),
      body_(std::move(body)),
      clock_(std::move(clock)),
      timings_(timings),
      utterance_(std::make_shared<Utterance>()) {}

// Observable fields: every assignment tells the owner, even when the value is the same.
void Conductor::setPhase(Phase value) {
    phase_ = value;
    onChange();
}
void Conductor::setHeard(const QString& value) {
    heard_ = value;
    onChange();
}
void Conductor::setMessage(const QString& value) {
    message_ = value;
    onChange();
}
void Conductor::setAnswer(const QString& value) {
    answer_ = value;
    onChange();
}
void Conductor::setDoing(std::optional<Doing> value) {
    doing_ = value;
    onChange();
}
void Conductor::setEnding(std::optional<Ending> value) {
    ending_ = value;
    onChange();
}

void Conductor::endWith(Ending value) {
    setEnding(value);
    int number = ++endings_;
    auto self = shared_from_this();
    Job<>::start([self, number](Cancel) -> QCoro::Task<void> {
        co_await self->clock_->sleep(self->timings_.endingShown);
        if (self->endings_ == number)
            self->setEnding(std::nullopt);
    });
}

void Conductor::settle() {
    setPhase(listening_ ? Phase::listening : Phase::off);
    setDoing(std::nullopt);
}

// ---- listening and stopping

void Conductor::startListening() {
    listening_ = true;
    setPhase(Phase::listening);
    setMessage(QStringLiteral("Слухаю"));
}

void Conductor::stopListening() {
    listening_ = false;
    stopWork();
    setPhase(Phase::off);
    setEnding(std::nullopt);
    voiceIsOn_ = false;
    overheard_.reset();
    handed_.reset();
    phrase_.clear();
    setHeard(QString());
    board_.reset();
    setAnswer(QString());
}

void Conductor::stopWork(std::optional<QString> note) {
    ++stops_;
    utterance_->cancelled = true;
    if (workFor_)
        workFor_->cancelled = true;
    ++run_;
    if (work_) {
        work_->cancel();
        work_.reset();
    }
    if (quick_) {
        quick_->cancel();
        quick_.reset();
    }
    if (brain_)
        brain_->cancel();
    hush();
    asked_ = false;
    cut_.reset();
    expecting_ = false;
    if (phase_ != Phase::preparing)
        settle();
    if (note)
        setMessage(*note);
}

void Conductor::closeAnswer() {
    board_.reset();
    setAnswer(QString());
}

// ---- the microphone's events

void Conductor::speechStarted() {
    if (!listening_)
        return;
    utterance_ = std::make_shared<Utterance>();
    if (cut_) {
        if (clock_->now() - cut_->at < timings_.cutJoins)
            utterance_->before = cut_->text;
        cut_.reset();
    }
    if (!work_) {
        setPhase(Phase::hearing);
        setEnding(std::nullopt);
        if (recognising_ == 0) {
            auto body = body_;
            utterance_->early = Job<Observation>::start([body](Cancel) -> QCoro::Task<Observation> {
                Observation seen = co_await body->observe(false);
                co_return seen;
            });
        }
    }
}

void Conductor::phraseEnded(Samples samples) {
    if (!listening_ || !recognise)
        return;
    ++recognising_;
    Ref u = utterance_;
    auto previous = lastRecognition_;
    int stopsAt = stops_;
    if (!work_)
        setPhase(Phase::thinking);
    auto self = shared_from_this();
    auto recogniser = recognise;
    lastRecognition_ = Job<>::start([self, u, previous, stopsAt, samples, recogniser](Cancel) -> QCoro::Task<void> {
        QString text;
        std::exception_ptr error;
        try {
            text = co_await recogniser(samples);
        } catch (...) {
            error = std::current_exception();
        }
        if (previous)
            co_await previous->wait();
        self->recognised(u, stopsAt, text, error);
    });
}

void Conductor::recognised(const Ref& u, int stopsAt, const QString& recognisedText, std::exception_ptr error) {
    if (!listening_ || u->cancelled || stops_ != stopsAt) {
        if (!work_ && phase_ == Phase::thinking)
            settle();
    } else if (error) {
        if (work_ && workFor_ == u)
            stopWork();
        QString shown = QStringLiteral("Не розпізнав: ") + describe(error);
        setMessage(shown);
        setAnswer(shown);
        log(QStringLiteral("recognition failed: ") + describe(error));
        if (!work_)
            settle();
    } else {
        u->ended = true;
        QString text = recognisedText.trimmed();
        log(QStringLiteral("heard: ") + text);
        if (text.size() > 1)
            take(u, text, true);
        if (!work_)
            settle();
    }
    --recognising_;
}

void Conductor::partHeard(Samples samples, bool paused) {
    if (!listening_ || !isLive || !recognise)
        return;
    if (reading_ && !paused)
        return;
    Ref u = utterance_;
    reading_ = true;
    auto self = shared_from_this();
    auto recogniser = recognise;
    Job<>::start([self, u, samples, paused, recogniser](Cancel) -> QCoro::Task<void> {
        QString text;
        bool ok = true;
        try {
            text = co_await recogniser(samples);
        } catch (...) {
            ok = false;
        }
        if (ok)
            self->partRecognised(u, text.trimmed(), paused);
        self->reading_ = false;
    });
}

void Conductor::partRecognised(const Ref& u, const QString& text, bool paused) {
    if (!listening_ || utterance_ != u || u->cancelled || u->ended || text.size() <= 2)
        return;
    setHeard(text);
    const QStringList installed = apps();
    auto lead = paused ? std::nullopt : Quick::leading(text, installed);
    if (lead && !u->sent) {
        u->before.clear();
        take(u, QStringLiteral("відкрий ") + *lead, false);
        setHeard(text);
        return;
    }
    auto match = Quick::match(text, installed);
    if (match && match->kind == Quick::Match::Kind::stop) {
        stopWork(QStringLiteral("Зупинився"));
    } else if (match && match->kind == Quick::Match::Kind::open && !paused) {
        // An opening must be heard in two partial phrases in a row.
        if (u->opening == match->app)
            take(u, text, false);
        u->opening = match->app;
    } else if (paused) {
        if (text.contains(u' ') || asked_)
            take(u, text, false);
    }
}

void Conductor::take(const Ref& u, const QString& text, bool ended) {
    const QStringList installed = apps();
    auto alone = Quick::match(text, installed);
    if (alone && alone->kind == Quick::Match::Kind::stop) {
        stopWork(QStringLiteral("Зупинився"));
        return;
    }
    if (alone && (alone->kind == Quick::Match::Kind::report || alone->kind == Quick::Match::Kind::rest)) {
        if (!ended)
            return;
        u->before.clear();
    }
    QString request = u->before.isEmpty() ? text : u->before + u' ' + text;
    QString key = Words::normalize(request);
    if (u->sent == key && !(ended && u->wantsMore))
        return;
    auto whole = Quick::match(request, installed);
    if (whole && whole->kind == Quick::Match::Kind::open && u->opened.contains(whole->app)) {
        u->sent = key;
        return;
    }
    u->sent = key;
    u->wantsMore = false;
    if (!ended)
        log(QStringLiteral("started early: ") + request);
    start(u, request, ended);
}

// ---- requests

void Conductor::submit(const QString& text) {
    utterance_ = std::make_shared<Utterance>();
    utterance_->ended = true;
    log(QStringLiteral("typed: ") + text);
    start(utterance_, text, true);
}

void Conductor::start(const Ref& u, const QString& text, bool ended) {
    setHeard(text);
    asked_ = false;
    cut_.reset();
    setEnding(std::nullopt);
    setDoing(std::nullopt);
    setAnswer(board_.value_or(QString()));

    std::optional<Quick::Match> quick;
    if (!isOwnCommand(text)) {
        quick = Quick::match(text, apps());
        if (quick && quick->kind == Quick::Match::Kind::stop) {
            stopWork(QStringLiteral("Зупинився"));
            return;
        }
        if (quick && quick->kind == Quick::Match::Kind::rest) {
            u->outcome = QStringLiteral("ok");
            endWith(Ending::done);
            onRest();
            return;
        }
    }
    std::optional<QString> interrupted;
    if (work_ && workFor_ != u)
        interrupted = workText_;
    int run = ++run_;
    workFor_ = u;
    workText_ = text;
    auto previous = work_;
    if (work_) {
        work_->cancel();
        if (brain_)
            brain_->cancel();
    }
    setPhase(Phase::thinking);
    setMessage(QStringLiteral("Думаю…"));
    auto self = shared_from_this();
    work_ = Job<>::start([self, previous, quick, u, text, run, ended, interrupted](Cancel cancel) -> QCoro::Task<void> {
        co_await Later{};
        if (previous)
            co_await previous->wait();
        if (!cancel.cancelled())
            co_await self->workBody(quick, u, text, run, ended, interrupted, cancel);
        if (self->run_ == run) {
            self->work_.reset();
            self->renewalCheck();
            if (self->listening_ && !u->ended)
                self->setPhase(Phase::hearing);
            else
                self->settle();
        }
    });
}

QCoro::Task<void> Conductor::workBody(std::optional<Quick::Match> quick, Ref u, QString text, int run, bool ended,
                                      std::optional<QString> interrupted, Cancel cancel) {
    using K = Quick::Match::Kind;
    if (quick && quick->kind == K::open) {
        co_await quickOpen(u, quick->app, text, run);
    } else if (quick && quick->kind == K::close && ended) {
        bool closed = co_await quickClose(u, quick->app, text, run);
        if (!closed)
            co_await think(u, text, interrupted, ended, run, cancel);
    } else if (quick && quick->kind == K::report && ended) {
        co_await quickSend(u, text, run);
    } else {
        co_await think(u, text, interrupted, ended, run, cancel);
    }
}

QCoro::Task<void> Conductor::think(Ref u, QString text, std::optional<QString> interrupted, bool ended, int run,
                                   Cancel cancel) {
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failed;
        try {
            co_await readyBrain();
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            if (run_ == run && !cancel.cancelled())
                finish(describe(failed), text, false, true, true);
            co_return;
        }
        if (!brain_ || cancel.cancelled())
            co_return;
        bool first = requests_ == 0;
        if (requests_ != largest)
            ++requests_;
        QString request = requestText(u, text, interrupted, ended, first);

        std::optional<Observation> seen;
        if (u->early) {
            auto early = u->early;
            u->early.reset();
            try {
                Observation observation = co_await early->wait();
                if (u->done.isEmpty())
                    seen = observation;
            } catch (...) {
            }
        }

        std::optional<QString> failure;
        auto self = shared_from_this();
        std::weak_ptr<Conductor> weak = self;
        Agent agent(brain_, body_, [weak, &failure, u, text, run](AgentEvent event) -> QCoro::Task<void> {
            auto conductor = weak.lock();
            if (!conductor)
                co_return;
            if (auto f = event.as<AgentEvent::Failed>())
                failure = f->text;
            else
                conductor->show(event, u, text, run);
        });
        agent.beforeActing = [weak, u, cancel](const Command& command) -> QCoro::Task<void> {
            auto conductor = weak.lock();
            if (conductor)
                co_await conductor->untilPhraseEnds(command, u, cancel);
        };
        co_await agent.run(request, seen, cancel);

        if (!failure || run_ != run || cancel.cancelled())
            co_return;
        log(QStringLiteral("failed: ") + *failure);
        // A brain that died before anything was done is replaced once, quietly.
        if (attempt == 0 && (!brain_ || !brain_->isAlive()) && u->done.isEmpty())
            continue;
        finish(QStringLiteral("Не вийшло: ") + *failure, text, false, true, true);
        co_return;
    }
}

QString Conductor::requestText(const Ref& u, const QString& text, const std::optional<QString>& interrupted,
                               bool ended, bool first) {
    QString request = text;
    if (!u->done.isEmpty())
        request += QStringLiteral("\n[note] the owner went on speaking; this is the whole request now. Already done "
                                  "for it, do not repeat: ") +
                   u->done.join(QStringLiteral("; "));
    else if (interrupted)
        request += QStringLiteral("\n[note] this came while the previous request was not finished: \"") + *interrupted +
                   QStringLiteral("\". It corrects or continues it; go on from there");
    if (!u->before.isEmpty())
        request += QStringLiteral("\n[note] said in two parts; the first was cut off by a pause: \"") + u->before +
                   QStringLiteral("\". If the second part is a request of its own, do only that one");
    u->speaking = !ended;
    if (!ended)
        request += u'\n' + Prompt::speaking;
    QString owned = rules();
    if (owned.isEmpty() && hadRules_)
        request += QStringLiteral("\n[owner's rules] none any more");
    else if (!owned.isEmpty())
        request += QStringLiteral("\n[owner's rules]\n") + owned;
    hadRules_ = !owned.isEmpty();
    if (auto hint = people(text))
        request += u'\n' + *hint;
    if (!written_.isEmpty()) {
        request += QStringLiteral("\n[note] since your last command this was done without you: ") +
                   written_.join(QStringLiteral("; "));
        written_.clear();
    }
    qsizetype from = told_;
    if (first) {
        if (!history_.isEmpty())
            request += QStringLiteral("\n[earlier]\n") + history_.mid(std::max<qsizetype>(0, history_.size() - 6)).join(u'\n');
        from = 0;
    }
    told_ = int(talk_.size());
    if (from < talk_.size()) {
        QStringList lines;
        for (qsizetype i = from; i < talk_.size(); ++i)
            lines << talk_[i].who + QStringLiteral(": ") + firstCharacters(talk_[i].text, 300);
        request += QStringLiteral("\n[talk]\n") + lines.join(u'\n');
    }
    return request;
}

QCoro::Task<void> Conductor::readyBrain() {
    if (brain_ && brain_->isAlive() && requests_ <= 14 && !isStale())
        co_return;
    if (!starting_) {
        if (brain_) {
            brain_->stop();
            brain_.reset();
        }
        std::shared_ptr<Brain> made = makeBrain();
        starting_ = Job<std::shared_ptr<Brain>>::start([made](Cancel) -> QCoro::Task<std::shared_ptr<Brain>> {
            co_await made->start();
            std::shared_ptr<Brain> started = made;
            co_return started;
        });
    }
    auto awaited = starting_;
    std::shared_ptr<Brain> started;
    std::exception_ptr failed;
    try {
        started = co_await awaited->wait();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        if (starting_ == awaited)
            starting_.reset();
        std::rethrow_exception(failed);
    }
    if (started != brain_) {
        if (starting_ != awaited) {
            // A reset came while it started: never keep it.
            started->stop();
            co_await readyBrain();
            co_return;
        }
        brain_ = started;
        requests_ = 0;
        context_ = 0;
    }
    if (starting_ == awaited)
        starting_.reset();
}

QCoro::Task<void> Conductor::warm() {
    std::exception_ptr failed;
    try {
        co_await readyBrain();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        setMessage(describe(failed));
        setAnswer(describe(failed));
        log(QStringLiteral("brain failed: ") + describe(failed));
    }
}

void Conductor::resetBrain() {
    stopWork();
    if (brain_)
        brain_->stop();
    brain_.reset();
    if (starting_) {
        starting_->cancel();
        starting_.reset();
    }
}

void Conductor::used(const Tokens& tokens, const std::shared_ptr<Brain>& brain) {
    if (!brain || brain != brain_ || (tokens.input == 0 && tokens.cached == 0 && tokens.output == 0))
        return;
    context_ = tokens.input + tokens.cached;
    renewalCheck();
}

void Conductor::renewalCheck() {
    if (work_ || !listening_ || context_ <= mostContext)
        return;
    log(QStringLiteral("a new session after %1 tokens").arg(context_));
    context_ = 0;
    requests_ = largest;
    auto self = shared_from_this();
    Job<>::start([self](Cancel) -> QCoro::Task<void> {
        co_await Later{};
        co_await self->warm();
    });
}

// ---- the agent's events

std::optional<Conductor::Doing> Conductor::doingOf(const Command& c) {
    using C = Command;
    if (c.is<C::Open>() || c.is<C::OpenChat>())
        return Doing::opening;
    if (c.is<C::Click>() || c.is<C::Press>() || c.is<C::Scroll>())
        return Doing::clicking;
    if (c.is<C::Type>() || c.is<C::Set>() || c.is<C::Replace>() || c.is<C::Forget>() || c.is<C::Remember>() ||
        c.is<C::Met>() || c.is<C::Teach>() || c.is<C::Wish>() || c.is<C::Learn>())
        return Doing::writing;
    if (c.is<C::MarkAt>() || c.is<C::Draw>() || c.is<C::Pen>() || c.is<C::Note>() || c.is<C::Board>() || c.is<C::Clear>())
        return Doing::showing;
    if (c.is<C::FindChat>())
        return Doing::searching;
    if (c.is<C::Run>() || c.is<C::Report>())
        return Doing::running;
    if (c.is<C::Wait>() || c.is<C::YourTurn>())
        return Doing::waiting;
    return std::nullopt;
}

QString Conductor::describeForOwner(const Command& c) {
    using C = Command;
    if (auto x = c.as<C::Open>())
        return QStringLiteral("Відкриваю ") + x->text;
    if (c.is<C::Click>())
        return QStringLiteral("Натискаю");
    if (auto x = c.as<C::Type>())
        return QStringLiteral("Пишу: ") + x->text;
    if (auto x = c.as<C::Set>())
        return QStringLiteral("Пишу: ") + x->text;
    if (auto x = c.as<C::Replace>())
        return QStringLiteral("Міняю «") + x->old + QStringLiteral("» на «") + x->with + QStringLiteral("»");
    if (auto x = c.as<C::Press>())
        return QStringLiteral("Клавіша ") + x->keys;
    if (c.is<C::Scroll>())
        return QStringLiteral("Гортаю");
    if (auto x = c.as<C::MarkAt>())
        return x->caption.isEmpty() ? QStringLiteral("Показую") : x->caption;
    if (c.is<C::Draw>())
        return QStringLiteral("Малюю");
    if (c.is<C::Note>() || c.is<C::Board>())
        return QStringLiteral("Пишу на екрані");
    if (c.is<C::Forget>())
        return QStringLiteral("Добре");
    if (c.is<C::Remember>() || c.is<C::Teach>())
        return QStringLiteral("Запам'ятав");
    if (c.is<C::Wish>())
        return QStringLiteral("Записав побажання");
    if (c.is<C::Learn>())
        return QStringLiteral("Запам'ятав, як це робити");
    if (auto x = c.as<C::FindChat>())
        return x->text.isEmpty() ? QStringLiteral("Дивлюся чати") : QStringLiteral("Шукаю чат: ") + x->text;
    if (c.is<C::OpenChat>())
        return QStringLiteral("Відкриваю чат");
    if (auto x = c.as<C::Run>())
        return QStringLiteral("Виконую: ") + x->line;
    if (c.is<C::YourTurn>())
        return QStringLiteral("Твоя черга");
    if (c.is<C::Report>())
        return QStringLiteral("Надсилаю журнал");
    return QStringLiteral("Працюю");
}

void Conductor::show(const AgentEvent& event, const Ref& u, const QString& text, int run) {
    bool secret = false;
    if (auto a = event.as<AgentEvent::Acting>())
        secret = isSecret(a->command);
    else if (auto r = event.as<AgentEvent::Result>())
        secret = isSecret(r->command);
    log(describe(event, secret));
    if (auto r = event.as<AgentEvent::Result>())
        u->done << describe(r->command, secret) + QStringLiteral(" -> ") + firstCharacters(r->text, 80);
    if (run_ != run)
        return;

    if (auto acting = event.as<AgentEvent::Acting>()) {
        const Command& c = acting->command;
        setPhase(Phase::acting);
        setDoing(doingOf(c));
        setMessage(describeForOwner(c));
        if (auto b = c.as<Command::Board>()) {
            board_ = b->title.isEmpty() ? b->text : QStringLiteral("**") + b->title + QStringLiteral("**\n\n") + b->text;
            setAnswer(*board_);
        } else if (auto clear = c.as<Command::Clear>(); clear && !clear->mark) {
            board_.reset();
            setAnswer(QString());
        }
    } else if (auto result = event.as<AgentEvent::Result>()) {
        if (startsFailed(result->text))
            setMessage(QStringLiteral("Пробую інакше"));
    } else if (auto say = event.as<AgentEvent::Say>()) {
        setMessage(say->text);
        reply(say->text);
        speak(say->text);
    } else if (auto asked = event.as<AgentEvent::Asked>()) {
        finish(asked->text, text, true, false, false);
        asked_ = true;
    } else if (auto finished = event.as<AgentEvent::Finished>()) {
        finish(finished->text, text, true, true, false);
    } else if (event.is<AgentEvent::Thinking>()) {
        setPhase(Phase::thinking);
        setDoing(std::nullopt);
    } else if (event.is<AgentEvent::More>()) {
        setMessage(QStringLiteral("Слухаю"));
        if (!u->speaking)
            hold(text, u);
        else if (u->ended)
            start(u, text, true);
        else
            u->wantsMore = true;
    }
}

void Conductor::reply(const QString& text) {
    if (text.size() > 90 || text.contains(u'\n'))
        board_.reset();
    QStringList parts;
    if (board_)
        parts << *board_;
    if (!text.isEmpty())
        parts << text;
    setAnswer(parts.join(QStringLiteral("\n\n")));
}

void Conductor::finish(const QString& text, const QString& request, bool spoken, bool shown, bool failed) {
    Ending ending = failed              ? Ending::failed
                    : !text.isEmpty()   ? Ending::done
                    : (workFor_ && !workFor_->done.isEmpty()) ? Ending::done
                                                              : Ending::silent;
    endWith(ending);
    setMessage(text.isEmpty() ? QStringLiteral("Слухаю") : text);
    if (workFor_)
        workFor_->outcome = text.isEmpty() ? QStringLiteral("ok") : text;
    if (shown)
        reply(text);
    asked_ = text.endsWith(u'?');
    addHistory(QStringLiteral("owner: ") + request + QStringLiteral(" → you: ") + text);
    if (spoken && !text.isEmpty())
        speak(text);
}

void Conductor::addHistory(const QString& line) {
    history_ << line;
    if (history_.size() > 20)
        history_.remove(0, 10);
}

void Conductor::hold(const QString& text, const Ref& u) {
    u->outcome = QStringLiteral(
        "the request stops in the middle; ask the owner for the rest and call again with the whole of it");
    if (u->handed)
        return;
    if (utterance_ != u && !utterance_->ended && !utterance_->cancelled) {
        utterance_->before = text;
        return;
    }
    Instant at = clock_->now();
    cut_ = Cut{text, at};
    auto self = shared_from_this();
    Job<>::start([self, at](Cancel) -> QCoro::Task<void> {
        co_await self->clock_->sleep(self->timings_.cutWait);
        if (self->cut_ && self->cut_->at == at && self->listening_ && !self->work_ && self->phase_ == Phase::listening) {
            self->setMessage(QStringLiteral("Договори, я слухаю"));
            self->reply(QStringLiteral("Договори, я слухаю"));
        }
    });
}

QCoro::Task<void> Conductor::untilPhraseEnds(Command command, Ref u, Cancel cancel) {
    using C = Command;
    bool acts = command.is<C::Click>() || command.is<C::Type>() || command.is<C::Set>() || command.is<C::Replace>() ||
                command.is<C::Press>() || command.is<C::Forget>() || command.is<C::Remember>() ||
                command.is<C::Teach>() || command.is<C::Wish>() || command.is<C::Learn>() || command.is<C::Run>() ||
                command.is<C::Rest>() || command.is<C::Report>();
    if (!acts)
        co_return;
    for (int look = 0; look < timings_.phraseLooks && !u->ended && !cancel.cancelled(); ++look)
        co_await clock_->sleep(timings_.phraseLook, cancel);
    if (!u->ended && workFor_ == u && work_)
        work_->cancel();
}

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
    auto self = shared_from_this();
    Job<>::start([self, number](Cancel) -> QCoro::Task<void> {
        co_await self->clock_->sleep(self->timings_.liveWait);
        if (self->waits_ == number && self->expecting_)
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
    auto match = Quick::match(words, installed);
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
    auto program = Quick::leading(words, installed);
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

QCoro::Task<QString> Conductor::handOver(QString request, bool checkRepeats) {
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
    utterance_ = u;
    handed_ = std::make_shared<Handed>(Handed{u, request, phrase_});
    QList<std::pair<QString, std::shared_ptr<Job<QString>>>> openings;
    if (overheard_)
        openings = overheard_->openings;
    overheard_.reset();
    expecting_ = false;
    log(QStringLiteral("handed over: ") + request);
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
        auto match = Quick::match(request, apps());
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
    log(QStringLiteral("at once: ") + (text ? *text : QStringLiteral("send")) + QStringLiteral(" -> ") + result);
    if (!listening_ || stops_ != stopsAt)
        co_return result;
    if (!work_) {
        setPhase(voiceIsOn_ ? Phase::hearing : Phase::listening);
        setDoing(std::nullopt);
    }
    if (result.startsWith(QLatin1String("failed")) && !result.startsWith(QLatin1String("failed: stopped"))) {
        // The body does not know the field: the agent does the same job.
        QString request = text ? QStringLiteral("Допиши в поле, про яке йдеться, після того, що там є: «") + *text +
                                     QStringLiteral("»")
                               : QStringLiteral("Відправ повідомлення, яке написане в полі, про яке йдеться");
        QString outcome = co_await handOver(request, false);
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

QCoro::Task<void> Conductor::quickOpen(Ref u, QString app, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::opening);
    setMessage(QStringLiteral("Відкриваю ") + app);
    u->opened.insert(app);
    QString result = co_await openApp(app);
    u->done << QStringLiteral("open \"") + app + QStringLiteral("\" -> ") + result;
    if (run_ != run)
        co_return;
    if (result.startsWith(QLatin1String("ok")))
        finish(QStringLiteral("Відкрив ") + app, text, true, false, false);
    else
        finish(QStringLiteral("Не вдалося відкрити ") + app, text, true, true, true);
}

QCoro::Task<bool> Conductor::quickClose(Ref u, QString app, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::clicking);
    setMessage(QStringLiteral("Закриваю ") + app);
    QString result = co_await closeApp(app);
    log(QStringLiteral("close ") + app + QStringLiteral(" -> ") + result);
    if (run_ != run)
        co_return true;
    if (!result.startsWith(QLatin1String("ok")))
        co_return false;
    u->done << QStringLiteral("close \"") + app + QStringLiteral("\" -> ") + result;
    finish(QStringLiteral("Закрив ") + app, text, true, false, false);
    co_return true;
}

QCoro::Task<void> Conductor::quickSend(Ref u, QString text, int run) {
    setPhase(Phase::acting);
    setDoing(Doing::running);
    setMessage(QStringLiteral("Надсилаю журнал"));
    QString result = co_await report();
    log(QStringLiteral("report -> ") + result);
    if (run_ != run)
        co_return;
    u->done << QStringLiteral("report -> ") + result;
    if (result.startsWith(QLatin1String("ok"))) {
        QString digits;
        for (QChar c : result)
            if (c.isDigit())
                digits += c;
        finish(QStringLiteral("Надіслав журнал, номер ") + digits, text, true, true, false);
    } else {
        finish(QStringLiteral("Не вдалося надіслати журнал"), text, true, true, true);
    }
}

// ---- word sets

QSet<QString> Conductor::words(const QString& text) {
    QSet<QString> set;
    for (const QString& word : Words::normalize(text).split(u' ', Qt::SkipEmptyParts))
        if (word.size() >= 3)
            set.insert(word);
    return set;
}

int Conductor::fresh(const QString& text, const QString& since) {
    return int((words(text) - words(since)).size());
}

bool Conductor::alike(const QString& a, const QString& b) {
    auto x = words(a), y = words(b);
    if (x == y)
        return true;
    auto shared = QSet<QString>(x).intersect(y).size();
    return shared >= 2 || (shared == 1 && std::min(x.size(), y.size()) <= 2);
}

} // namespace tuvela
