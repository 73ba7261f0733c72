/*
 * Runs a conversation with a live service and connects it to the rest of the controller. startTalk
 * builds the talk, wires its callbacks through connectTalk and opens it in a job; once it is open,
 * hearEarly may add on-device recognition, whose partial phrases reach the conductor through
 * overhear. The talk's callbacks carry speech, levels, tokens, tool calls and screen pictures back
 * to the conductor, the records and the controller. After each wait the code compares talk_ with
 * its own talk, since turnOff may have ended it in between.
 */
#include "Tuvela/Core/Controller.h"

#include "Kernel/Computer.h"
#include "Kernel/TuvelaError.h"
#include "Live/LivePrompt.h"
#include "Live/LiveTalk.h"
#include "MacKit/Eyes.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Records.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace tuvela {

namespace {

// The label the live talk's tokens are booked under: the talk that spent them.
QString tokensLabel(LiveService service) {
    return service == LiveService::gemini ? QStringLiteral("Gemini Live") : QStringLiteral("ChatGPT Live");
}

// Exactly 240 characters or four line breaks still count as short; 241 characters or a fifth break
// make the text long.
bool isLong(const QString& text) { return text.size() > 240 || text.count(QLatin1Char('\n')) > 4; }

// Under this share of changed thumbnail pixels the screen counts as unchanged for the live model.
constexpr double unchangedPicture = 0.002;

// The display under the pointer, taken on a worker thread; none when it cannot be.
std::optional<Shot> pointerScreen(const Platform& platform) {
    try {
        if (!platform.capture)
            return std::nullopt;
        std::optional<QRectF> at;
        // A rectangle of zero size stands for the pointer's position. Without a pointer it stays
        // empty, and the choice of display is left to Eyes::display.
        if (platform.events)
            if (auto pointer = platform.events->pointer())
                at = QRectF(*pointer, QSizeF(0, 0));
        return Eyes::capture(*platform.capture, Eyes::display(*platform.capture, at));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void Controller::startTalk(LiveService service) {
    QPointer<Controller> self(this);
    const QString key = parts_.keychain->keyNow(service == LiveService::openai ? QStringLiteral("openai")
                                                                               : QStringLiteral("gemini"));
    const QString voice = settings_.liveVoice(service);
    Playbook commands = parts_.commands;
    // The prompt is composed when the talk asks for it, so rules, model and voice come from the
    // settings of that moment, while the commands are the copy taken here. If the controller is
    // gone, a prompt without rules or worker is returned.
    LiveTalk::System system = [self, service, commands](const QStringList& earlier) {
        if (!self)
            return LivePrompt::system(QString(), commands.text(), true, QString(), earlier);
        const Settings& s = self->settings_;
        // The model's id serves as the name when no entry in the list matches it.
        QString worker = s.model();
        for (const BrainModel& m : models(s.brain))
            if (m.id == s.model()) {
                worker = m.title;
                break;
            }
        const bool woman = LiveServices::women(service).contains(s.liveVoice(service));
        return LivePrompt::system(s.rules, commands.text(), woman, worker, earlier);
    };
    std::shared_ptr<LiveTalk> talk = parts_.live(service, key, voice, system);
    // Stored before the start, so that turnOff can stop a talk that is still opening.
    talk_ = talk;
    sentPicture_.reset();
    // The callbacks have to be in place before start, or early events of the talk would find no
    // handler.
    connectTalk(talk, service);
    const int session = ++session_;
    std::shared_ptr<Conductor> conductor = conductor_;
    Log* log = parts_.log;
    switching_ = Job<>::start([self, talk, session, conductor, log](Cancel cancel) -> QCoro::Task<void> {
        // The warm-up ends with the live start: turned off or failed, it shows nothing.
        const ChildJob warming(cancel, [conductor](Cancel own) -> QCoro::Task<void> { co_await conductor->warm(own); });
        std::exception_ptr failed;
        try {
            co_await talk->start(true);
        } catch (...) {
            failed = std::current_exception();
        }
        // All four tests are needed: the controller may be gone, the job cancelled, the talk
        // replaced or the session overtaken while the connection was opening.
        const bool current = self && !cancel.cancelled() && self->talk_ == talk && self->session_ == session;
        if (!current) {
            // turnOff may have stopped the talk before its start finished, so it is stopped here
            // once more.
            talk->stop();
            co_return;
        }
        if (failed) {
            // A failed start ends its talk too, so that no socket or microphone stays open.
            talk->stop();
            self->talk_.reset();
            const QString text = describe(failed);
            conductor->setPhase(Conductor::Phase::off);
            conductor->setMessage(text);
            self->onAnswer(text, false);
            log->add(QStringLiteral("live start failed: ") + text);
            co_return;
        }
        conductor->startListening();
        // Comes after startListening because it is an extra: its own failures are logged and leave
        // the talk running.
        co_await self->hearEarly(talk, session);
        co_await warming.wait();
    });
}

QCoro::Task<void> Controller::hearEarly(std::shared_ptr<LiveTalk> talk, int session) {
    if (!hearsHere_)
        co_return;
    QPointer<Controller> self(this);
    Log* log = parts_.log;
    if (!recognizer_ || recognizerKind_ != RecognizerKind::parakeet) {
        // This replaces the kept recogniser whatever the settings name. recognizerKind_ must
        // change with it, since turnOn compares that to decide on rebuilding.
        recognizer_ = makeRecognizer(RecognizerKind::parakeet);
        recognizerKind_ = RecognizerKind::parakeet;
    }
    std::shared_ptr<Recognizer> recognizer = recognizer_;
    try {
        co_await recognizer->prepare();
    } catch (...) {
        // Uses the local log pointer, as the controller may have gone during prepare and parts_
        // with it.
        log->add(QStringLiteral("early hearing is off: ") + describe(std::current_exception()));
        co_return;
    }
    if (!self || self->talk_ != talk)
        co_return;
    // Finished phrases are the live model's to hear; the conductor only overhears.
    conductor_->recognise = {};
    ears_->partials = true; // the live talk overhears the phrase so far
    earsBy_ = session;
    std::exception_ptr failed;
    try {
        // startUp passes true here. In this mode the samples come from the live talk, through the
        // handler set at the end.
        co_await ears_->start(false);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    // The talk ended while the listener was starting. It is closed only if no newer session has
    // claimed it.
    if (self->talk_ != talk) {
        if (self->earsBy_ == session) {
            self->ears_->stop();
            self->earsBy_ = 0;
        }
        co_return;
    }
    if (failed) {
        // The handler from connectTalk stays in force, so the records still receive the samples.
        earsBy_ = 0;
        log->add(QStringLiteral("early hearing is off: ") + describe(failed));
        co_return;
    }
    Ears* ears = ears_.get();
    Records* records = parts_.records;
    // On the capture thread: both take samples from any thread.
    talk->setOnSamples([ears, records](const std::vector<float>& samples) {
        ears->hear(samples);
        records->hear(samples);
    });
}

void Controller::overhear(const Samples& samples) {
    // One recognition runs at a time. Partial phrases that arrive meanwhile are dropped, not
    // queued, so the text can't fall behind the speech.
    if (overhearing_ || !recognizer_)
        return;
    overhearing_ = true;
    QPointer<Controller> self(this);
    std::shared_ptr<Recognizer> recognizer = recognizer_;
    std::shared_ptr<Conductor> conductor = conductor_;
    Job<>::start([self, recognizer, conductor, samples](Cancel) -> QCoro::Task<void> {
        std::optional<QString> text;
        try {
            text = co_await recognizer->text(samples);
        } catch (...) {
            // The next partial phrase tries again.
        }
        if (!self)
            co_return;
        // The text counts only while a live talk exists. A failed recognition leaves it empty but
        // still reaches the line that clears overhearing_; otherwise no later phrase would be
        // tried.
        if (text && self->talk_)
            conductor->overhear(*text);
        self->overhearing_ = false;
    });
}

void Controller::connectTalk(const std::shared_ptr<LiveTalk>& talk, LiveService service) {
    // The callbacks can outlast the controller, so they hold it weakly and test it before use,
    // while the conductor and mac are shared.
    QPointer<Controller> self(this);
    std::shared_ptr<Conductor> conductor = conductor_;
    Log* log = parts_.log;
    Records* records = parts_.records;
    std::shared_ptr<Mac> mac = mac_;
    talk->log = [log](const QString& line) { log->add(line); };
    talk->setSpeaks(settings_.liveSpeaks);
    talk->onLevel = [self, conductor](float level) {
        if (self)
            self->pulse_.hear(level, conductor->phase() == Conductor::Phase::hearing);
    };
    talk->onTokens = [self, service](const Tokens& tokens) {
        if (self)
            self->took(tokens, tokensLabel(service));
    };
    talk->onVoice = [conductor, records, mac](bool on) {
        conductor->voice(on);
        records->voice(on);
        // The front application is noted as the voice begins, not when it ends; with none, the
        // name is left empty.
        if (on) {
            const auto front = mac->frontApp();
            records->add(QStringLiteral("front: ") + (front ? front->name : QString()));
        }
    };
    talk->setOnSamples([records](const std::vector<float>& samples) { records->hear(samples); });
    talk->onHeard = [conductor, log](const QString& text, bool final) {
        // Only final text enters the log and the conversation, or each partial version would be
        // kept as a separate utterance. The display and overhearing take both.
        if (final) {
            log->add(QStringLiteral("heard: ") + text);
            conductor->said(QStringLiteral("owner"), text);
        }
        conductor->setHeard(text);
        conductor->overhear(text);
    };
    talk->onSaid = [self, conductor, log](const QString& text, bool final) {
        if (final) {
            log->add(QStringLiteral("said: ") + text);
            conductor->said(QStringLiteral("Tuvela"), text);
        }
        conductor->answered();
        // Length is judged on the conductor's whole answer, not on this piece, so a short last
        // piece of a long answer isn't shown by itself.
        if (self && !conductor->hasBoard() && !isLong(conductor->answer()))
            self->onAnswer(text, false);
    };
    const Wishes wishes = parts_.wishes;
    // Name and arguments are taken by value because the coroutine suspends and needs its own
    // copies. The returned line is the result of the call.
    talk->onCall = [self, conductor, wishes](QString name, LiveTalk::Arguments arguments) -> QCoro::Task<QString> {
        auto argument = [&arguments](const char* key) {
            auto it = arguments.find(QString::fromLatin1(key));
            // A missing argument reads as empty. So "remember" without a rule, or "write" without
            // a text, matches no branch and ends in handOver.
            return it == arguments.end() ? QString() : it->second;
        };
        const QString rule = argument("rule");
        const QString text = argument("text");
        if (name == QLatin1String("remember") && !rule.isEmpty()) {
            if (!self)
                co_return QStringLiteral("failed: switched off");
            self->remember(rule);
            conductor->answered();
            co_return QStringLiteral("ok, kept; it holds from now on");
        }
        if (name == QLatin1String("forget")) {
            conductor->answered();
            co_return self ? self->forget(rule) : QString();
        }
        if (name == QLatin1String("write") && !text.isEmpty()) {
            // "write" and "send" share atOnce: one passes the text, the other passes nullopt for
            // no text.
            QString line = co_await conductor->atOnce(text);
            co_return line;
        }
        if (name == QLatin1String("send")) {
            QString line = co_await conductor->atOnce(std::nullopt);
            co_return line;
        }
        if (name == QLatin1String("wish") && !text.isEmpty()) {
            conductor->answered();
            co_return wishes.add(text);
        }
        if (name == QLatin1String("rest")) {
            conductor->answered();
            if (!self)
                co_return QStringLiteral("failed: switched off");
            self->rest();
            co_return QStringLiteral("ok");
        }
        if (name == QLatin1String("report")) {
            conductor->answered();
            if (!self)
                co_return QStringLiteral("failed");
            QString line = co_await self->report();
            co_return line;
        }
        if (name == QLatin1String("stop")) {
            conductor->stopWork(QStringLiteral("Зупинився"));
            co_return Conductor::nothing + QStringLiteral("stopped");
        }
        // Any name not handled above becomes a request for the conductor.
        QString line = co_await conductor->handOver(argument("request"));
        co_return line;
    };
    const Platform platform = mac->platform();
    talk->look = [self, platform]() -> QCoro::Task<std::optional<QByteArray>> {
        // Capturing runs on a worker thread so that it doesn't hold up the caller; the platform is
        // copied into the task for that reason.
        QFuture<std::optional<Shot>> taking = QtConcurrent::run([platform] { return pointerScreen(platform); });
        const std::optional<Shot> shot = co_await taking;
        if (!shot || !self || shot->jpeg.isEmpty())
            co_return std::nullopt;
        // Compared with the last picture sent, not the last one taken, so small changes add up. A
        // share of 0.0015 is held back, and once the total reaches 0.002 the picture goes out.
        if (self->sentPicture_ && shot->difference(*self->sentPicture_) < unchangedPicture)
            co_return std::nullopt;
        self->sentPicture_ = shot;
        co_return shot->jpeg;
    };
    talk->onConnect = [self] {
        // A new connection has seen no picture yet.
        if (self)
            self->sentPicture_.reset();
    };
    talk->onEnd = [self](const QString& message) {
        if (!self)
            return;
        // turnOff sets the conductor's message to its own text, so the reason for the end is told
        // after it.
        self->turnOff();
        self->tell(message);
    };
}

} // namespace tuvela
