#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "Assistant/Agent.h"
#include "Assistant/Prompt.h"
#include "AssistantContracts/Describe.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"

namespace tuvela {

using namespace std::chrono_literals;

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
            utterance_->early = Job<Observation>::start([body](Cancel cancel) -> QCoro::Task<Observation> {
                Observation seen = co_await body->observe(false, cancel);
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
    lastRecognition_ = Job<>::start([self, u, previous, stopsAt, samples = std::move(samples), recogniser](Cancel) -> QCoro::Task<void> {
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
    Job<>::start([self, u, samples = std::move(samples), paused, recogniser](Cancel) -> QCoro::Task<void> {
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
    const ProgramNames::Categories kinds = categories();
    auto lead = paused ? std::nullopt : Quick::leading(text, installed, kinds);
    if (lead && !u->sent) {
        u->before.clear();
        take(u, QStringLiteral("відкрий ") + *lead, false);
        setHeard(text);
        return;
    }
    auto match = Quick::match(text, installed, kinds);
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
    const ProgramNames::Categories kinds = categories();
    auto alone = Quick::match(text, installed, kinds);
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
    auto whole = Quick::match(request, installed, kinds);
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
        quick = Quick::match(text, apps(), categories());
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
        // The replaced work winds down first: its brain is interrupted and its body calls end at
        // once, so this waits for no command to run its course.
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
        if (requests_ != conducting::largest)
            ++requests_;
        QString request = requestText(u, text, interrupted, ended, first);

        std::optional<Observation> seen;
        if (u->early) {
            auto early = u->early;
            u->early.reset();
            try {
                Observation observation = co_await early->wait(cancel);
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

// ---- the agent's events

void Conductor::show(const AgentEvent& event, const Ref& u, const QString& text, int run) {
    bool secret = u && u->hidesTyped;
    if (!secret) {
        if (auto a = event.as<AgentEvent::Acting>())
            secret = isSecret(a->command);
        else if (auto r = event.as<AgentEvent::Result>())
            secret = isSecret(r->command);
    }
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
        if (conducting::startsFailed(result->text))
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
    std::weak_ptr<Conductor> weak = shared_from_this();
    auto clock = clock_;
    const Duration wait = timings_.cutWait;
    Cancel timers = timers_;
    Job<>::start([weak, at, clock, wait, timers](Cancel) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(wait, timers);
        auto self = weak.lock();
        if (!slept || !self)
            co_return;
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

} // namespace tuvela
