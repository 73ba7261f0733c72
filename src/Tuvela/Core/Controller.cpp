#include "Tuvela/Core/Controller.h"

#include "Assistant/Prompt.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Ways.h"
#include "Kernel/Wake.h"
#include "Live/LiveTalk.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/NextStep.h"
#include "Tuvela/Core/Records.h"
#include "Updates/Bundle.h"

#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

namespace tuvela {

namespace {

const QString productName = QStringLiteral("Тувела");

// The updater's two remembered values, kept as JSON strings in the defaults.
UpdaterStore storeIn(Defaults* defaults) {
    return {[defaults](const QString& key) {
                const QByteArray json = defaults->value(key);
                const auto value = nlohmann::json::parse(json.toStdString(), nullptr, false);
                return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
            },
            [defaults](const QString& key, const QString& value) {
                defaults->setValue(key, QByteArray::fromStdString(nlohmann::json(value.toStdString()).dump()));
            }};
}

} // namespace

QString Controller::version() {
    // An installed program is the version its folder says (an update brings a new one); a build
    // tree is the project's.
    static const QString text = [] {
        if (auto bundle = Bundle::running())
            if (auto version = Bundle::version(*bundle))
                return *version;
        const QString built = QCoreApplication::applicationVersion();
        return built.isEmpty() ? QStringLiteral("?") : built;
    }();
    return text;
}

Controller::Controller(QString home, ControllerParts parts) : home_(std::move(home)), parts_(std::move(parts)) {
    Log* log = parts_.log;
    Records* records = parts_.records;
    // Every recorded line of the log also reaches the recorder; its own failure notes do not.
    log->setRecorder([records](const QString& line) { records->add(line); });
    records->log = [log](const QString& line) { log->add(line, false); };
    parts_.wishes.log = [log](const QString& line) { log->add(line); };
    parts_.wishes.clock = parts_.clock;

    settings_ = Settings::load(*parts_.defaults);
    mac_ = parts_.mac();
    marks_ = parts_.marks();
    pointer_ = parts_.pointer();
    updater_ = parts_.updater(storeIn(parts_.defaults));
    ears_ = parts_.ears();
    voice_ = parts_.voice();
    hearsHere_ = parts_.onDevice.hearsHere();
    speaksHere_ = parts_.onDevice.speaksHere();
    people_ = std::make_unique<People>(home_ + QStringLiteral("/people.json"));
    usage_ = std::make_unique<Usage>(home_ + QStringLiteral("/usage.json"));
    chats_ = parts_.chats();
    chats_->log = [log](const QString& line) { log->add(line); };
    conductor_ = std::make_shared<Conductor>(mac_, parts_.clock, parts_.conductorTiming);
    conductor_->setMessage(productName);
    // The catalogue and the keys are read now, off the main thread, so that the reads the
    // controller makes there later are answered at once from what is kept.
    (void)mac_->knownNames();
    for (const QString& account : Keychain::accounts())
        (void)parts_.keychain->keyNow(account);

    wireConductor();
    wireMac();
    wireRest();
    wireListener();
    wireNotices();
}

Controller::~Controller() {
    if (switching_)
        switching_->cancel();
    if (talk_)
        talk_->stop();
    ears_->stop();
    voice_->stop();
    conductor_->onChange = [] {};
    // The log was lent and may outlive the recorder it was lent with: what is logged after the
    // controller reaches the file only.
    parts_.log->setRecorder({});
    // A task still waiting on the body may hold it past the event loop's end: its worker must
    // not outlive the program's own teardown.
    mac_->stop();
    mac_->waitIdle(std::chrono::seconds(2));
}

void Controller::wireConductor() {
    QPointer<Controller> self(this);
    Conductor& c = *conductor_;
    std::shared_ptr<Mac> mac = mac_;
    Log* log = parts_.log;

    c.onChange = [self] {
        if (!self)
            return;
        self->pulse_.announce();
        const QString& answer = self->conductor_->answer();
        if (answer != self->shownAnswer_) {
            self->shownAnswer_ = answer;
            self->onAnswer(NextStep::added(answer), self->conductor_->hasBoard());
        }
    };
    // At once, on the main thread: the last scan's names, renewed off it when old.
    c.apps = [mac] { return mac->knownNames(); };
    c.categories = [mac] { return mac->knownCategories(); };
    c.openApp = [mac](QString name) { return mac->open(std::move(name)); };
    c.closeApp = [mac](QString name) { return mac->close(std::move(name)); };
    c.writeNow = [mac](QString text) { return mac->writeNow(std::move(text)); };
    c.sendNow = [mac] { return mac->sendNow(); };
    c.makeBrain = [self]() -> std::shared_ptr<Brain> {
        if (!self)
            throw Cancelled();
        return self->makeBrain();
    };
    Playbook commands = parts_.commands;
    c.isStale = [self, commands] { return self && self->commands_ != commands.text(); };
    c.isOwnCommand = [commands](const QString& phrase) { return commands.has(phrase); };
    c.rules = [self] { return self ? self->settings_.rules : QString(); };
    c.people = [self](const QString& text) -> std::optional<QString> {
        return self ? self->people_->hint(text) : std::nullopt;
    };
    c.speak = [self](const QString& text) {
        if (self && !self->talk_ && self->settings_.speak)
            self->voice_->say(text, self->voiceChoice());
    };
    // A request's task holds the conductor and may end after the controller: its last steps
    // then reach neither the voice, which went with the controller, nor the log it was lent.
    c.hush = [self] {
        if (self)
            self->voice_->stop();
    };
    c.log = [self, log](const QString& line) {
        if (self)
            log->add(line);
    };
    c.report = [self]() -> QCoro::Task<QString> {
        if (!self)
            co_return QStringLiteral("failed");
        QString line = co_await self->report();
        co_return line;
    };
    c.onRest = [self] {
        if (self)
            self->rest();
    };
    // A command is secret when it writes into a password field, as the body tells, or when what it
    // writes holds a key this process knows.
    c.isSecret = [mac](const Command& command) {
        if (mac->isSecret(command))
            return true;
        QString text;
        if (auto type = command.as<Command::Type>())
            text = type->text;
        else if (auto set = command.as<Command::Set>())
            text = set->text;
        else if (auto replace = command.as<Command::Replace>())
            text = replace->with;
        return !text.isEmpty() && Keychain::redact(text) != text;
    };
}

void Controller::wireMac() {
    QPointer<Controller> self(this);
    Mac& m = *mac_;
    // The body may call these from its own thread; the overlay is drawn on the main thread, if
    // it is still there by then.
    std::weak_ptr<Marks> marks = marks_;
    std::shared_ptr<Pointing> pointer = pointer_;

    m.findChats = [self](QString words) -> QCoro::Task<QString> {
        const QStringList hosts = self ? self->settings_.hostList() : QStringList();
        if (!self)
            co_return Chats::describe({});
        const Chats::Found found = co_await self->chats_->find(words, hosts);
        co_return Chats::describe(found);
    };
    m.chatLink = [self](QString handle) { return self ? self->chats_->link(handle) : QString(); };
    m.chatPlace = [self](QString handle) { return self ? self->chats_->placeOf(handle) : QString(); };
    m.showMark = [marks](Drawing drawing) {
        onMain([marks, drawing] {
            if (auto shown = marks.lock())
                shown->show(drawing);
        });
    };
    m.clearMarks = [marks](std::optional<int> id) {
        onMain([marks, id] {
            if (auto shown = marks.lock())
                shown->clear(id);
        });
    };
    m.glide = [pointer](QPointF at, PointerAct act) -> QCoro::Task<void> {
        const bool arrived = co_await pointer->go(at);
        if (arrived)
            pointer->show(act);
    };
    m.met = [self](QString said, QString name, QString app) -> QCoro::Task<void> {
        if (self)
            self->people_->remember(said, name, app, self->parts_.clock->wall());
        co_return;
    };
    Wishes wishes = parts_.wishes;
    m.wish = [wishes](QString text) -> QCoro::Task<QString> { co_return wishes.add(text); };
    m.rest = [self]() -> QCoro::Task<void> {
        if (self)
            self->rest();
        co_return;
    };
    m.report = conductor_->report;
    WaysFile ways = parts_.ways;
    m.ways = [ways](QString app) {
        QFile file(ways.url);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : WaysFile::start();
        return Ways::of(app, text);
    };
    m.learn = [ways](QString app, QString way) -> QCoro::Task<QString> { co_return ways.learn(app, way); };
    Playbook commands = parts_.commands;
    m.teach = [commands](QString words, QString steps) -> QCoro::Task<QString> {
        co_return commands.teach(words, steps);
    };
    m.remember = [self](QString rule) -> QCoro::Task<void> {
        if (self)
            self->remember(rule);
        co_return;
    };
    m.forget = [self](QString words) -> QCoro::Task<QString> {
        if (!self)
            co_return QString();
        QString line = self->forget(words);
        co_return line;
    };
}

void Controller::wireRest() {
    QPointer<Controller> self(this);
    std::shared_ptr<Mac> mac = mac_;
    marks_->onExpire = [mac] { mac->erase(); };
    // The body keeps the owner watch, so the watch holds the body weakly.
    std::weak_ptr<Mac> body = mac_;
    mac_->input().watchOwner(
        [body] {
            auto mac = body.lock();
            if (mac && mac->hasMarks())
                mac->erase();
        },
        [body] {
            if (auto mac = body.lock())
                mac->ownerClicked();
        });
    front_ = parts_.front();
    front_->start([self](std::int64_t pid) {
        if (self)
            self->frontChanged(pid);
    });
}

void Controller::frontChanged(std::int64_t pid) {
    if (pid != QCoreApplication::applicationPid())
        mac_->eraseOld(1.0);
}

void Controller::wireListener() {
    QPointer<Controller> self(this);
    Records* records = parts_.records;
    std::shared_ptr<Mac> mac = mac_;
    // The listener delivers these on the main thread already: no second hop, and the phrase
    // is handed on without a copy.
    ears_->onSpeechStart = [self, records, mac] {
        if (!self)
            return;
        self->conductor_->speechStarted();
        if (!self->talk_) {
            const auto front = mac->frontApp();
            records->add(QStringLiteral("front: ") + (front ? front->name : QString()));
        }
    };
    ears_->onPartial = [self](const Samples& samples, bool paused) {
        if (!self)
            return;
        if (self->talk_) {
            self->overhear(samples); // early hearing in a live talk
            return;
        }
        self->conductor_->partHeard(samples, paused);
    };
    ears_->onPhrase = [self, records](const Samples& samples) {
        if (!self || self->talk_)
            return;
        records->phrase(samples);
        self->conductor_->phraseEnded(samples);
    };
    ears_->onLevel = [self](float level) {
        if (self && !self->talk_)
            self->pulse_.hear(level, self->conductor_->phase() == Conductor::Phase::hearing);
    };
    ears_->onError = [self](const QString& text) {
        onMain([self, text] {
            if (self)
                self->tell(text);
        });
    };
}

void Controller::wireNotices() {
    QPointer<Controller> self(this);
    Log* log = parts_.log;
    updater_->log = [log](const QString& line) { log->add(line); };
    parts_.records->onState = [self](const QString& text) {
        onMain([self, text] {
            if (self && self->recordsNote_ != text) {
                self->recordsNote_ = text;
                emit self->changed();
            }
        });
    };
    updater_->onChange = [self] {
        if (self)
            emit self->changed();
    };
    Ears* ears = ears_.get();
    voice_->onChange = [ears, log](bool speaking) {
        ears->setDeaf(speaking);
        log->add(speaking ? QStringLiteral("speaks") : QStringLiteral("has spoken"));
    };
    voice_->onTrouble = [self](QString text) {
        if (self && self->voiceNote_ != text) {
            self->voiceNote_ = text;
            emit self->changed();
        }
    };
    voice_->onNote = [log](QString line) { log->add(line); };
    ears_->onNote = [log](const QString& line) { log->add(line); };
}

std::shared_ptr<Brain> Controller::makeBrain() {
    const Settings settings = settings_;
    const QString model = settings.model();
    commands_ = parts_.commands.text();
    BrainOrder order;
    order.kind = settings.brain;
    order.model = model;
    order.effort = settings.effort();
    order.host = settings.effectiveHost(parts_.installed);
    order.key = settings.brain == BrainKind::openrouter ? parts_.keychain->keyNow(QStringLiteral("openrouter")) : QString();
    order.system = Prompt::system(Records::computer(), settings.folders, settings.hostList(), commands_);
    std::shared_ptr<Brain> brain = parts_.brain(order);
    QPointer<Controller> self(this);
    std::weak_ptr<Brain> weak = brain;
    brain->setOnTokens([self, weak, model](const Tokens& tokens) {
        onMain([self, weak, model, tokens] {
            if (!self)
                return;
            self->took(tokens, model);
            if (auto made = weak.lock(); made && self)
                self->conductor_->used(tokens, made);
        });
    });
    return brain;
}

void Controller::took(const Tokens& tokens, const QString& model) {
    usage_->add(tokens, model, parts_.clock->wall());
    parts_.log->add(QStringLiteral("tokens: %1, input %2, cached %3, output %4")
                        .arg(model)
                        .arg(tokens.input)
                        .arg(tokens.cached)
                        .arg(tokens.output));
    emit changed();
}

VoiceChoice Controller::voiceChoice() const {
    VoiceChoice choice;
    choice.kind = settings_.voiceKind;
    if (choice.kind == VoiceKind::supertonic && !speaksHere_)
        choice.kind = VoiceKind::system;
    choice.name = settings_.voiceName(choice.kind);
    if (choice.kind == VoiceKind::google)
        choice.key = parts_.keychain->keyNow(QStringLiteral("voice-google"));
    else if (choice.kind == VoiceKind::azure)
        choice.key = parts_.keychain->keyNow(QStringLiteral("voice-azure"));
    choice.language = settings_.language;
    choice.region = settings_.azureRegion;
    return choice;
}

void Controller::tell(const QString& text) {
    conductor_->setMessage(text);
    conductor_->onChange();
    onAnswer(text, false);
}

void Controller::setHotKeyHeld(bool held) {
    if (held == hotKeyHeld_)
        return;
    hotKeyHeld_ = held;
    emit changed();
}

void Controller::clearVoiceNote() {
    if (voiceNote_.isEmpty())
        return;
    voiceNote_.clear();
    emit changed();
}

QCoro::Task<void> Controller::quit() {
    QPointer<Controller> self(this);
    std::shared_ptr<Brain> brain = conductor_->brain();
    turnOff();
    conductor_->resetBrain();
    // The brain's program gets its stop now; wait (boundedly) until it has ended, so that no
    // child outlives the program.
    auto clock = parts_.clock;
    const ControllerTiming timing = parts_.timing;
    const Instant until = clock->now() + timing.brainEnds;
    while (brain && brain->isAlive() && clock->now() < until)
        co_await clock->sleep(timing.brainLook);
    if (self)
        self->parts_.quit();
}

} // namespace tuvela
