#include "SpeechInput/hearing/Ears.h"

#include "Kernel/Stream.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "SpeechInput/SpeechError.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tuvela {

namespace {

// The one thread, for the program's life, on which every detection state is made, fed and
// freed, in the order the jobs came. A detector's model sessions are large: made and freed on a
// new thread per start, each thread's allocator pool kept a stale copy of them.
class HearingThread {
public:
    static HearingThread& shared() {
        // Never destroyed: the thread may still wait for work while the process ends.
        static auto* one = new HearingThread();
        return *one;
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_one();
    }

private:
    HearingThread() {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "hearing"); // as the program's profile shows it
            loop();
        }).detach();
    }

    void loop() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                job();
            } catch (...) {
                // A job that fails ends alone, never the thread.
            }
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace

// One run of the detection: a listening start or a rehearsal. Its cutter lives on the hearing
// thread alone; batches reach it as jobs there.
struct Ears::Run {
    std::unique_ptr<PhraseCutter> cutter;
    std::shared_ptr<VoiceDetector> detector;
    std::exception_ptr error; // the detector or its first state could not be made
    // False once this run has stopped: batches and callbacks still queued for it are dropped.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> deaf;
    std::function<void(const QString&)> note;
    bool failing = false; // the log has heard of the current detection failure

    // On the hearing thread. A batch whose detection fails (a reset that cannot be made) is
    // dropped and listening goes on; the log hears of it once.
    void take(const Samples& batch) {
        if (!*live || !cutter)
            return;
        try {
            if (deaf->load())
                cutter->reset();
            else
                cutter->take(batch);
            failing = false;
        } catch (...) {
            if (!failing && note)
                note(QStringLiteral("the voice detection failed: ") + describe(std::current_exception()));
            failing = true;
        }
    }

    // Sends a batch to the hearing thread; any thread.
    static void feed(const std::shared_ptr<Run>& run, Samples batch) {
        HearingThread::shared().post([run, batch = std::move(batch)] { run->take(batch); });
    }

    // Stops the run: nothing more of it is delivered, and its state is freed where it was made.
    static void end(const std::shared_ptr<Run>& run) {
        *run->live = false;
        HearingThread::shared().post([run] {
            run->cutter.reset();
            run->detector.reset();
        });
    }
};

struct Ears::Core {
    std::shared_ptr<Clock> clock;
    EarsTiming timing;
    // Shared with the hearing thread's jobs, which may outlive a listener that stops from a callback.
    std::shared_ptr<std::atomic<bool>> deaf = std::make_shared<std::atomic<bool>>(false);
    // False once the listener has gone: nothing is delivered to its owner after that, and a
    // rehearsal under way ends.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
    Cancel gone;
    // Counts starts and stops (main thread): a start whose number is no longer the newest was
    // stopped or overtaken while it waited, and sets up nothing more.
    std::atomic<std::uint64_t> generation = 0;

    std::mutex lock; // guards run, lastSound, microphone
    std::shared_ptr<Run> run;
    Instant lastSound;
    std::unique_ptr<Microphone> microphone;
    std::optional<Cancel> watch;

    void send(Samples samples) {
        std::shared_ptr<Run> to;
        {
            std::lock_guard guard(lock);
            to = run;
        }
        if (to)
            Run::feed(to, std::move(samples));
    }
};

namespace {

std::shared_ptr<VoiceDetector> sharedDetector(const std::function<std::shared_ptr<VoiceDetector>()>& make) {
    return make ? make() : SileroDetector::shared();
}

// The cutter's callbacks, delivered on the main thread where the owner lives; none of them runs
// once any of `guards` is false (the run has stopped, the listener has gone).
PhraseCutter::Callbacks onMainThread(const PhraseCutter::Callbacks& callbacks,
                                     std::vector<std::shared_ptr<std::atomic<bool>>> guards) {
    auto allowed = [guards] {
        for (const auto& guard : guards)
            if (!guard->load())
                return false;
        return true;
    };
    PhraseCutter::Callbacks delivered;
    if (auto call = callbacks.onSpeechStart)
        delivered.onSpeechStart = [call, allowed] {
            onMain([call, allowed] {
                if (allowed())
                    call();
            });
        };
    if (auto call = callbacks.onPartial)
        delivered.onPartial = [call, allowed](const Samples& samples, bool paused) {
            onMain([call, allowed, samples, paused] {
                if (allowed())
                    call(samples, paused);
            });
        };
    if (auto call = callbacks.onPhrase)
        delivered.onPhrase = [call, allowed](const Samples& samples) {
            onMain([call, allowed, samples] {
                if (allowed())
                    call(samples);
            });
        };
    if (auto call = callbacks.onLevel)
        delivered.onLevel = [call, allowed](float level) {
            onMain([call, allowed, level] {
                if (allowed())
                    call(level);
            });
        };
    return delivered;
}

// Makes the run's detector and a fresh cutter over it on the hearing thread (the detector may
// have to load its model), and comes back when they are there; a failure is left in the run.
QCoro::Task<void> prepare(std::shared_ptr<Ears::Run> run, std::function<std::shared_ptr<VoiceDetector>()> make,
                          Segmentation segmentation, PhraseCutter::Callbacks callbacks) {
    auto [made, done] = Stream<bool>::make();
    HearingThread::shared().post([run, make, segmentation, callbacks, done = done]() mutable {
        try {
            run->detector = sharedDetector(make);
            run->cutter = std::make_unique<PhraseCutter>(*run->detector, segmentation, callbacks);
        } catch (...) {
            run->error = std::current_exception();
        }
        done.finish();
    });
    (void)co_await made.next();
}

std::function<void(Samples)> sinkOf(std::weak_ptr<Ears::Core> weak) {
    return [weak](Samples samples) {
        if (auto core = weak.lock()) {
            {
                std::lock_guard guard(core->lock);
                core->lastSound = core->clock->now();
            }
            core->send(std::move(samples));
        }
    };
}

} // namespace

// Opens the microphone again (main thread). Each failed try is told: the watch tries again.
void Ears::reopen(const std::shared_ptr<Core>& core, const QString& reason,
                  const std::function<void(const QString&)>& note, const std::function<void(const QString&)>& error) {
    Microphone* device = nullptr;
    {
        std::lock_guard guard(core->lock);
        if (!core->run)
            return;
        device = core->microphone.get();
        core->lastSound = core->clock->now();
    }
    if (!device)
        return;
    try {
        device->close();
        device->open(sinkOf(core));
        note(QStringLiteral("the microphone is opened again: ") + reason);
    } catch (...) {
        const QString why = describe(std::current_exception());
        note(QStringLiteral("the microphone does not open: ") + why);
        error(QStringLiteral("Мікрофон: ") + why);
    }
}

Ears::Ears(std::shared_ptr<Clock> clock, EarsTiming timing) : core_(std::make_shared<Core>()) {
    core_->clock = std::move(clock);
    core_->timing = timing;
    core_->lastSound = core_->clock->now();
}

Ears::~Ears() {
    *core_->open = false;
    core_->gone.cancel();
    stop();
}

void Ears::setDeaf(bool deaf) { *core_->deaf = deaf; }
bool Ears::deaf() const { return *core_->deaf; }

bool Ears::listening() const {
    std::lock_guard guard(core_->lock);
    return core_->run != nullptr;
}

QCoro::Task<void> Ears::start(bool microphone) {
    // Only copies are used once the start has waited: the listener may be stopped or gone by then.
    std::shared_ptr<Core> core = core_;
    const std::uint64_t mine = ++core->generation;
    auto current = [core, mine] { return *core->open && core->generation == mine; };
    std::unique_ptr<Microphone> device;
    if (microphone) {
        if (!makeMicrophone)
            makeMicrophone = &systemMicrophone;
        device = makeMicrophone();
        if (!device->permitted())
            throw SpeechError(SpeechError::Code::noMicrophonePermission);
        if (!current())
            throw Cancelled();
    }
    auto run = std::make_shared<Run>();
    run->deaf = core->deaf;
    run->note = [note = onNote, live = run->live, open = core->open](const QString& line) {
        onMain([note, live, open, line] {
            if (*live && *open)
                note(line);
        });
    };
    Segmentation segmentation;
    segmentation.minSilence = silence;
    const PhraseCutter::Callbacks callbacks = onMainThread(heard(), {run->live, core->open});
    const auto note = onNote;
    const auto error = onError;
    // The detector and its first state are made before anything listens: a detector that cannot
    // be made fails the start.
    co_await prepare(run, makeDetector, segmentation, callbacks);
    if (!current()) {
        Run::end(run);
        throw Cancelled();
    }
    if (run->error) {
        Run::end(run);
        std::rethrow_exception(run->error);
    }
    std::shared_ptr<Run> previous;
    {
        std::lock_guard guard(core->lock);
        previous = std::exchange(core->run, run);
        core->lastSound = core->clock->now();
    }
    // A start over a running one replaces it.
    if (previous)
        Run::end(previous);
    if (!device)
        co_return;
    std::weak_ptr<Core> weak = core;
    try {
        device->open(sinkOf(weak));
    } catch (...) {
        // Listening stays set up: the caller stops it.
        if (current()) {
            std::lock_guard guard(core->lock);
            core->microphone = std::move(device);
        }
        throw;
    }
    if (!current()) {
        // Stopped while the device opened.
        device->close();
        throw Cancelled();
    }
    device->onChanged = [weak, note, error] {
        if (auto core = weak.lock())
            reopen(core, QStringLiteral("it has changed"), note, error);
    };
    {
        std::lock_guard guard(core->lock);
        core->microphone = std::move(device);
    }
    Cancel watch;
    core->watch = watch;
    // The watch holds the listener weakly; it ends with `stop`.
    [](std::weak_ptr<Core> weak, Cancel cancel, std::function<void(const QString&)> note,
       std::function<void(const QString&)> error) -> QCoro::Task<void> {
        while (true) {
            std::shared_ptr<Clock> clock;
            Duration period;
            {
                auto core = weak.lock();
                if (!core)
                    co_return;
                clock = core->clock;
                period = core->timing.watch;
            }
            const bool slept = co_await clock->sleep(period, cancel);
            if (!slept || cancel.cancelled())
                co_return;
            auto core = weak.lock();
            if (!core)
                co_return;
            bool dead = false;
            {
                std::lock_guard guard(core->lock);
                if (!core->run)
                    co_return;
                dead = core->clock->now() - core->lastSound > core->timing.deadAfter;
            }
            if (!dead)
                continue;
            reopen(core, QStringLiteral("no sound came from it"), note, error);
        }
    }(weak, watch, note, error);
}

void Ears::hear(Samples samples) { core_->send(std::move(samples)); }

PhraseCutter::Callbacks Ears::heard() const {
    return {onSpeechStart, partials ? onPartial : nullptr, onPhrase, onLevel};
}

QCoro::Task<void> Ears::rehearse(Samples samples, Cancel cancel) {
    // Only copies are used from here on: the listener may go while this runs, and its going ends it.
    std::shared_ptr<Core> core = core_;
    Segmentation segmentation;
    segmentation.minSilence = silence;
    auto run = std::make_shared<Run>();
    run->deaf = core->deaf;
    const PhraseCutter::Callbacks callbacks = onMainThread(heard(), {core->open});
    co_await prepare(run, makeDetector, segmentation, callbacks);
    if (run->error) {
        Run::end(run);
        std::rethrow_exception(run->error);
    }
    Cancel stopped;
    const auto byCaller = cancel.onCancel([stopped]() mutable { stopped.cancel(); });
    const auto byGoing = core->gone.onCancel([stopped]() mutable { stopped.cancel(); });
    const Instant began = core->clock->now();
    const std::size_t piece = core->timing.rehearsalPiece;
    bool cancelled = false;
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t end = std::min(samples.size(), at + piece);
        Run::feed(run, Samples(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(end)));
        const auto due = std::chrono::duration<double>(double(at + piece) / Audio::rate);
        const auto elapsed = core->clock->now() - began;
        const auto wait = std::chrono::duration_cast<Duration>(due - elapsed);
        if (wait.count() > 0) {
            const bool slept = co_await core->clock->sleep(wait, stopped);
            if (!slept || stopped.cancelled()) {
                cancelled = true;
                break;
            }
        }
    }
    // Ended only once the hearing thread has taken every piece sent, cancelled or not.
    auto [doneStream, doneFeed] = Stream<bool>::make();
    HearingThread::shared().post([done = doneFeed]() mutable { done.finish(); });
    (void)co_await doneStream.next();
    Run::end(run);
    cancel.drop(byCaller);
    core->gone.drop(byGoing);
    if (cancelled || !*core->open)
        throw Cancelled();
}

void Ears::stop() {
    std::optional<Cancel> watch;
    std::unique_ptr<Microphone> microphone;
    std::shared_ptr<Run> run;
    {
        std::lock_guard guard(core_->lock);
        ++core_->generation;
        watch = std::exchange(core_->watch, std::nullopt);
        microphone = std::move(core_->microphone);
        run = std::exchange(core_->run, nullptr);
    }
    if (watch)
        watch->cancel();
    if (microphone)
        microphone->close();
    if (run)
        Run::end(run);
}

} // namespace tuvela
