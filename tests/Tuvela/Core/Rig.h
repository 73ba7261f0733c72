/*
 * Builds a complete Controller for a test and keeps a handle on what surrounds it. The constructor
 * makes the stores in a temporary folder; the test then sets fields such as stored settings or
 * scripted answers, and make() packs them into factories that the controller calls when it needs a
 * part. Those factories leave pointers and shared states in the rig, through which the test pushes
 * input in and reads back what happened. Time is a manual clock, so waiting means advancing it and
 * letting settle() or spinUntil() run the event loop. The destructor takes things down in a fixed
 * order, because the controller borrows the stores and its tasks may outlive it for a while.
 */
#pragma once

// The controller with fakes of every part it owns: the body on the in-memory desktop, overlays
// that only count, the real listener over a scripted detector and a fake microphone, the real
// voice over a fake system voice, recognisers and brains the test drives, and stores in a
// temporary folder.

#include "Hands/FakeWorkspace.h"
#include "Kernel/Stream.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Underway.h"
#include "Live/FakeGemini.h"
#include "Live/FakeSound.h"
#include "MacKit/fake/Stage.h"
#include "MemorySecrets.h"
#include "SpeechInput/hearing/ScriptedDetector.h"
#include "SpeechInput/SpeechError.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Records.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tuvela::test {

// Keeps the calls in order. A clear without an id is stored as an empty optional, so a test can
// tell it from the clearing of one drawing.
struct CountingMarks final : Marks {
    QList<Drawing> shown;
    QList<std::optional<int>> cleared;
    void show(const Drawing& drawing) override { shown << drawing; }
    void clear(std::optional<int> id) override { cleared << id; }
};

// Ends each move at once, without animation or delay, and answers with `arrives`; a test sets that
// to false to play a move that did not reach its target.
struct CountingPointer final : Pointing {
    QList<QPointF> moves;
    QList<PointerAct> acts;
    int hides = 0;
    bool arrives = true;
    QCoro::Task<bool> go(QPointF target) override {
        moves << target;
        co_return arrives;
    }
    void show(const PointerAct& act) override { acts << act; }
    void hide() override { ++hides; }
};

// A microphone whose state the test reads; samples are pushed through `sink`.
struct TestMicrophone final : Microphone {
    // Held apart from the microphone because the controller's side owns and may destroy that
    // object. The rig gives the same state to each new microphone, so the counts run on across
    // them.
    struct State {
        int opens = 0;
        int closes = 0;
        bool permitted = true;
        bool open = false;
        // Set only between open() and close(); a call at another time would throw, as the function
        // is empty.
        std::function<void(Samples)> sink;
    };
    explicit TestMicrophone(std::shared_ptr<State> state) : state(std::move(state)) {}
    bool permitted() override { return state->permitted; }
    void open(std::function<void(Samples)> sink) override {
        ++state->opens;
        state->open = true;
        state->sink = std::move(sink);
    }
    void close() override {
        ++state->closes;
        state->open = false;
        // Dropping the sink also releases whatever it captured, as a closed microphone should keep
        // no listener alive.
        state->sink = {};
    }
    std::shared_ptr<State> state;
};

// The system voice: remembers what it was asked to say; `finish` ends the utterance.
struct TestSpeech final : SystemSynthesizer {
    QStringList said;
    quint64 last = 0;
    bool talking = false;
    // A new utterance takes the place of the last one, so finish() reports the newest only. The
    // voice asked for is ignored.
    void speak(quint64 utterance, const QString& text, const QString&) override {
        said << text;
        last = utterance;
        talking = true;
    }
    bool speaking() const override { return talking; }
    // Ends the talking without calling onDone; a test that wants the end reported uses finish().
    void stop() override { talking = false; }
    // `talking` is cleared before the callback, since the callback may start the next utterance.
    // In the other order, that new utterance would be marked as over as soon as it began.
    void finish() {
        talking = false;
        onDone(last);
    }
};

// Any attempt to play sound data fails with an error, which leaves the system voice as the one
// that can be heard in a test.
struct SilentAudio final : AudioOut {
    std::unique_ptr<Playback> open(const QByteArray&) override { throw TuvelaError("no audio here"); }
};

// A recogniser whose `prepare` the test may hold and fail.
struct TestRecognizer final : Recognizer {
    RecognizerKind kind;
    bool live;
    // While true, prepare() waits at `gate`. It is read at the start of prepare(), so setting it
    // back later does not free a call that already waits; release() does.
    bool hold = false;
    std::optional<QString> failure;
    QString heard = QStringLiteral("котра година");
    int prepares = 0;
    int texts = 0;
    std::optional<Feed<int>> gate;

    TestRecognizer(RecognizerKind kind, bool live) : kind(kind), live(live) {}
    bool isLive() const override { return live; }
    // Counted before the wait, so a test can see that preparing has begun while it is still held.
    // `failure` is looked at after the wait, so it may be set or cleared up to the moment of
    // release.
    QCoro::Task<void> prepare() override {
        ++prepares;
        if (hold) {
            auto made = Stream<int>::make();
            Stream<int> stream = std::move(made.first);
            gate = made.second;
            (void)co_await stream.next(never());
        }
        if (failure)
            throw TuvelaError(*failure);
    }
    // The gate is emptied before the feed yields, so that a gate set by code woken here is not
    // wiped out. Without a waiting prepare() the call does nothing and is not remembered for a
    // later one.
    void release() {
        if (gate) {
            auto feed = *gate;
            gate.reset();
            feed.yield(1);
        }
    }
    // Gives `heard` whatever the samples were; `texts` tells how often it was asked.
    QCoro::Task<QString> text(Samples) override {
        ++texts;
        co_return QString(heard);
    }
};

// A brain that answers each turn with the next scripted text and reports its tokens.
struct TestBrain final : Brain {
    // The brain's own copy, used from the front. Once it is empty, turns are answered with a plain
    // "done", so a test need script only the answers it cares about.
    std::deque<QString> answers;
    QStringList texts;
    // Does nothing until a real sink is set, so turn() can call it without checking.
    TokenSink sink = [](const Tokens&) {};
    Tokens spends{10, 2, 5};
    // True from the start, even before start() has run, and false for good after stop().
    bool alive = true;
    int stops = 0;

    // Set by the rig: the start waits for `release` and then fails with `startFails`.
    bool holdStart = false;
    std::optional<QString> startFails;
    std::optional<Feed<int>> gate;

    bool isAlive() const override { return alive; }
    // Waits first and fails afterwards, so a test can hold a start, look at the state in between,
    // and then let it succeed or fail.
    QCoro::Task<void> start() override {
        if (holdStart) {
            auto [stream, feed] = Stream<int>::make();
            gate = feed;
            (void)co_await stream.next(never());
        }
        if (startFails)
            throw TuvelaError(*startFails);
    }
    void release() {
        if (gate) {
            auto feed = *gate;
            gate.reset();
            feed.yield(1);
        }
    }
    // Not a coroutine: the whole answer is fed and the stream finished before it is returned, so
    // the reader finds everything waiting, and the tokens are reported before the caller has the
    // stream. With `answers` holding only "a", the first turn yields "a" and a newline, the second
    // the default "done" line.
    Chunks turn(const QString& text, const std::optional<QByteArray>&) override {
        texts << text;
        auto [stream, feed] = Chunks::make();
        const QString answer = answers.empty() ? QStringLiteral("done \"Готово\"") : answers.front();
        if (!answers.empty())
            answers.pop_front();
        feed.yield(answer + QLatin1Char('\n'));
        feed.finish();
        sink(spends);
        // The explicit move is needed because a name from a structured binding is not moved by a
        // plain return.
        return std::move(stream);
    }
    // Nothing to break off: a turn is already complete when turn() returns.
    void cancel() override {}
    void stop() override {
        ++stops;
        alive = false;
    }
    TokenSink onTokens() const override { return sink; }
    void setOnTokens(TokenSink s) override { sink = std::move(s); }
};

// Use it in this order: construct, set the fields that shape the parts, call make(), then act.
// `dir` is declared first so that it is destroyed last, after the stores that have their files in
// it. The factories capture `this`, so a rig must stay where it was made.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<Keychain> keychain;
    std::unique_ptr<Log> log;
    std::unique_ptr<Records> records;
    fake::Stage stage;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<ScriptedDetector> detector = std::make_shared<ScriptedDetector>();
    std::shared_ptr<TestMicrophone::State> microphone = std::make_shared<TestMicrophone::State>();
    std::shared_ptr<TestSpeech> speech = std::make_shared<TestSpeech>();
    // Made when the first live talk is asked for and then reused, so it is null in tests without
    // one.
    std::unique_ptr<FakeGemini> live;
    std::shared_ptr<FakeSound::Record> sound = std::make_shared<FakeSound::Record>();
    FakeSound* liveSound = nullptr; // the newest live talk's

    // Borrowed pointers: the controller's side owns the objects. Both are null until the matching
    // factory has run, and each points to the newest object made.
    CountingMarks* marks = nullptr;
    CountingPointer* pointer = nullptr;
    // The callback handed to the front watch; calling it plays a change of the front program.
    // Empty until the watch has been started.
    std::function<void(std::int64_t)> front;
    QList<std::shared_ptr<TestRecognizer>> recognizers;
    // Set before a recogniser is made: how it behaves.
    bool holdPrepare = false;
    std::optional<QString> prepareFails;
    // orders[i] is what brains[i] was made from, as the two lists grow together.
    QList<BrainOrder> orders;
    QList<std::shared_ptr<TestBrain>> brains;
    // Copied into each brain when it is made; to change the answers of a running brain, edit the
    // brain's own queue.
    std::deque<QString> brainAnswers;
    bool holdBrain = false; // a brain's start waits for its `release`
    std::optional<QString> brainFails;
    // Read through a function at each question, so this and `voiceHere` may be switched while the
    // controller runs.
    bool modelHere = true;
    bool voiceHere = false;
    OnDevice onDevice;
    // Copied into the parts by make(), so a test that wants another updater replaces it before
    // that.
    std::function<std::shared_ptr<Updater>(UpdaterStore)> updater;
    QSet<BrainKind> installed{BrainKind::codex};
    QSet<BrainKind> signedIn;
    int quits = 0;
    bool screenAllowed = false; // the one permission the owner may not have given

    std::unique_ptr<Controller> controller;
    // Weak, so that the rig does not keep the body alive and a test can see when the controller's
    // side has let it go.
    std::weak_ptr<Mac> body;
    QList<std::pair<QString, bool>> answers;
    int unready = 0;
    int hotKeys = 0;
    int coresBefore = 0;

    Rig() {
        // Counted before this rig makes its own recorder, so the destructor can wait for that one
        // to go without being held up by others already there.
        coresBefore = Records::cores();
        defaults = std::make_unique<Defaults>(path("config/defaults.json"));
        keychain = std::make_unique<Keychain>(secrets);
        log = std::make_unique<Log>(path("state/Tuvela.log"), clock);
        // In place of ssh stands a program that just fails, so a test that switches recording on
        // sends nothing anywhere.
        records = std::make_unique<Records>(path("records"), QStringLiteral("/bin/false"), clock);
        // One display of 1366 by 768 with its corner at 0, 0, and no pointer position until a test
        // sets one.
        stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1366, 768)}});
        stage.desktop->setPointer(std::nullopt);
        onDevice.hearsHere = [this] { return modelHere; };
        onDevice.speaksHere = [this] { return voiceHere; };
        // The site is an address on this computer itself, so a check for updates does not go out
        // to the network.
        updater = [this](UpdaterStore store) {
            UpdaterConfig config;
            config.site = QUrl(QStringLiteral("http://127.0.0.1:9/release/"));
            return std::make_shared<Updater>(config, std::move(store), clock, std::nullopt);
        };
    }
    ~Rig() {
        // The controller has to go first: it was given plain pointers to the defaults, keychain,
        // log and records.
        controller.reset();
        // What the controller's end woke runs to its end, as in the program, and so does the
        // body's work that a task of the controller still awaits (a pause on this clock included).
        settle();
        spinUntil([this] {
            if (Underway::count() == 0)
                return true;
            // A task paused on the manual clock would wait forever, so time is moved for it in
            // steps of 10 ms; a pause of 50 ms ends after five steps. Without sleepers the clock
            // stays still and real work gets time to finish.
            if (clock->sleepers() > 0)
                clock->advance(std::chrono::milliseconds(10));
            return false;
        }, 30000);
        settle();
        // The recorder's core goes once its thread has ended.
        records.reset();
        // "At most" rather than "equal", because a core from before this rig may also end
        // meanwhile and bring the count below the starting one.
        spinUntil([this] { return Records::cores() <= coresBefore; }, 30000);
        if (log)
            log->read();
    }

    // Joins the name to the temporary folder and creates nothing.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Stored settings the controller starts with.
    void store(const Settings& settings) { settings.save(*defaults); }

    // The first is always given; the second reads `screenAllowed` at each question, so it can be
    // granted halfway through a test. Asking for either does nothing. The list is copied by
    // make().
    QList<Permission> permissions{{QStringLiteral("Мікрофон"), [] { return true; }, [] {}},
                                  {QStringLiteral("Бачити екран"), [this] { return screenAllowed; }, [] {}}};

    // Fills in the parts and creates the controller. Flags and lists read through `this` still
    // have effect afterwards, while what is copied here, such as `permissions`, `onDevice` and
    // `updater`, has to be set before.
    void make() {
        ControllerParts p;
        p.clock = clock;
        p.defaults = defaults.get();
        p.keychain = keychain.get();
        p.log = log.get();
        p.records = records.get();
        p.commands = Playbook{path("notes/Команди.md")};
        p.ways = WaysFile{path("notes/Способи.md")};
        p.wishes.url = path("notes/Побажання.md");
        p.contacts = AddressBook(path("contacts"));
        p.permissions = Permissions(permissions);
        p.onDevice = onDevice;
        // A body made later works on the same stage and workspace, so the desktop a test has set
        // up carries over to it.
        p.mac = [this] {
            auto made = std::make_shared<Mac>(stage.platform(), stage.ax, workspace, clock, MacTiming{}, QStringList());
            body = made;
            return made;
        };
        p.marks = [this]() -> std::unique_ptr<Marks> {
            auto made = std::make_unique<CountingMarks>();
            marks = made.get();
            return made;
        };
        p.pointer = [this]() -> std::unique_ptr<Pointing> {
            auto made = std::make_unique<CountingPointer>();
            pointer = made.get();
            return made;
        };
        p.updater = updater;
        // The lambdas hold their own shared pointers to the detector and the microphone's state,
        // so they work without reaching back into the rig. The test keeps the same objects and can
        // script and read them.
        p.ears = [this] {
            auto ears = std::make_unique<Ears>(clock);
            auto detector = this->detector;
            auto state = microphone;
            ears->makeDetector = [detector] { return detector; };
            ears->makeMicrophone = [state] { return std::make_unique<TestMicrophone>(state); };
            return ears;
        };
        // The cloud function contains no co_await or co_return, so it is an ordinary function: its
        // error leaves at the call itself, not when the task is awaited.
        p.voice = [this] {
            return std::make_unique<Voice>(
                speech, std::make_shared<SilentAudio>(),
                [](QString, VoiceChoice, Cancel) -> QCoro::Task<QByteArray> { throw TuvelaError("no cloud here"); },
                clock);
        };
        p.chats = [this] {
            Chats::Places places;
            places.home = path("home");
            places.claudeSessions = path("home/no-sessions");
            return std::make_unique<Chats>(places);
        };
        p.front = [this] {
            struct Watch final : FrontWatch {
                Rig* rig;
                explicit Watch(Rig* r) : rig(r) {}
                void start(std::function<void(std::int64_t)> changed) override { rig->front = std::move(changed); }
            };
            return std::make_unique<Watch>(this);
        };
        // Only parakeet counts as a live recogniser here. The object stays in `recognizers` as
        // well, so a test can release it or read its counts later.
        p.recognizer = [this](RecognizerKind kind, const Settings&, const QString&) -> std::shared_ptr<Recognizer> {
            auto made = std::make_shared<TestRecognizer>(kind, kind == RecognizerKind::parakeet);
            made->hold = holdPrepare;
            made->failure = prepareFails;
            recognizers << made;
            return made;
        };
        p.brain = [this](const BrainOrder& order) -> std::shared_ptr<Brain> {
            orders << order;
            auto made = std::make_shared<TestBrain>();
            made->answers = brainAnswers;
            made->holdStart = holdBrain;
            made->startFails = brainFails;
            brains << made;
            return made;
        };
        p.live = [this](LiveService service, QString key, QString voice, LiveTalk::System system) {
            // The server is started once. Its two replies cover both kinds of opening message, one
            // answering "session.update" and the other "setup", so either service can connect.
            if (!live) {
                live = std::make_unique<FakeGemini>();
                live->start();
                live->answers = {{QStringLiteral("\"session.update\""), QStringLiteral(R"({"type":"session.updated"})")},
                                 {QStringLiteral("setup"), QStringLiteral(R"({"setupComplete":{}})")}};
            }
            auto made = std::make_unique<FakeSound>(clock, sound);
            // The plain pointer is taken before the object is moved into the talk and is good only
            // as long as that talk lives. What is to be read afterwards belongs in `sound`, which
            // is shared by successive talks.
            liveSound = made.get();
            return LiveTalk::make(LiveServices::wire(service, QUrl(live->address())), key, voice, system,
                                  std::move(made), clock);
        };
        p.installed = [this](BrainKind kind) { return installed.contains(kind); };
        p.signedIn = [this](BrainKind kind) -> QCoro::Task<bool> { co_return signedIn.contains(kind); };
        p.quit = [this] { ++quits; };
        // The callbacks below are attached after construction, so anything reported from within
        // the constructor would not show up in the lists and counts.
        controller = std::make_unique<Controller>(path("home"), std::move(p));
        controller->onAnswer = [this](const QString& text, bool stays) { answers.append({text, stays}); };
        controller->onUnready = [this] { ++unready; };
        controller->onHotKey = [this] { ++hotKeys; };
    }

    // This and the two below need make() to have run, as the controller is null before it.
    Controller& c() { return *controller; }
    Conductor& conductor() { return controller->conductor(); }
    Conductor::Phase phase() { return controller->conductor().phase(); }

    // Listening on this computer with a server recogniser (or the model), up to "Слухаю".
    void listen() {
        // A failed ASSERT leaves only this method, not the test that called it, so the steps after
        // it still run.
        controller->turnOn();
        ASSERT_TRUE(spinUntil([&] { return phase() == Conductor::Phase::listening; })) << "phase " << int(phase());
    }
    // Until the pool runs nothing and the main thread has nothing queued, three looks in a row:
    // what the last step set off (a scan, a key read, a task's resumption) has come to its end.
    void settle() {
        // One busy look sets the count back to zero, because a job that ends in the pool may queue
        // an event here, and that event may start another job. The wait of at most 1 ms gives the
        // pool time without blocking the main thread's events. There is no overall limit: a job
        // that does not end keeps this loop going.
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int quiet = 0; quiet < 3;) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (pool->activeThreadCount() == 0) {
                ++quiet;
            } else {
                quiet = 0;
                pool->waitForDone(1);
            }
        }
    }

    // Drops what stands before the first space of each line, so tests compare the message without
    // its leading field: "x a b" becomes "a b".
    QStringList logLines() {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(log->read()).split(u'\n', Qt::SkipEmptyParts))
            lines << line.section(u' ', 1);
        return lines;
    }
    void setKey(const QString& account, const QString& key) { keychain->setWaiting(account, key); }
    // Edits a copy and hands it over whole, so several changes in one `edit` reach the controller
    // as a single setSettings() call.
    void change(const std::function<void(Settings&)>& edit) {
        Settings next = controller->settings();
        edit(next);
        controller->setSettings(next);
    }
    // A missing file gives an empty string, just as an empty file does.
    QString readFile(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace tuvela::test
