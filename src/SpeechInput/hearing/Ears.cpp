#include "SpeechInput/hearing/Ears.h"

#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "SpeechInput/SpeechError.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <mutex>
#include <thread>

namespace tuvela {

// One run of the detection loop on its own thread.
struct Ears::Worker {
    std::thread thread;
    Feed<Samples> feed;
    Cancel cancel;
    // False once this run has stopped: its callbacks still queued for the main thread are dropped.
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);

    void end() {
        *live = false;
        feed.finish();
        cancel.cancel();
        if (!thread.joinable())
            return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
};

struct Ears::Core {
    std::shared_ptr<Clock> clock;
    EarsTiming timing;
    // Shared with the detection threads, which may outlive a listener that stops from a callback.
    std::shared_ptr<std::atomic<bool>> deaf = std::make_shared<std::atomic<bool>>(false);
    // False once the listener has gone: nothing is delivered to its owner after that, and a
    // rehearsal under way ends.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
    Cancel gone;

    std::mutex lock; // guards feed, lastSound, microphone
    std::optional<Feed<Samples>> feed;
    Instant lastSound;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<Worker> worker;
    std::optional<Cancel> watch;
    bool failing = false; // the owner has been told of the current microphone failure

    void send(Samples samples) {
        std::optional<Feed<Samples>> to;
        {
            std::lock_guard guard(lock);
            to = feed;
        }
        if (to)
            to->yield(std::move(samples));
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

// A detector and a fresh cutter over it, made on a thread of the pool (the detector may have to
// load its model); its failure is the caller's.
struct Detection {
    std::shared_ptr<VoiceDetector> detector;
    std::unique_ptr<PhraseCutter> cutter;
    std::exception_ptr error;
};

QCoro::Task<Detection> prepare(std::function<std::shared_ptr<VoiceDetector>()> make, Segmentation segmentation,
                               PhraseCutter::Callbacks callbacks) {
    QFuture<std::shared_ptr<Detection>> making = QtConcurrent::run([make, segmentation, callbacks] {
        auto made = std::make_shared<Detection>();
        try {
            made->detector = sharedDetector(make);
            made->cutter = std::make_unique<PhraseCutter>(*made->detector, segmentation, callbacks);
        } catch (...) {
            // Handed back whole: the pool would wrap it into an error of its own.
            made->error = std::current_exception();
        }
        return made;
    });
    std::shared_ptr<Detection> made = co_await making;
    if (made->error)
        std::rethrow_exception(made->error);
    Detection detection{made->detector, std::move(made->cutter), {}};
    co_return detection;
}

// The loop: batches from the stream through the cutter until the stream ends or is cancelled.
// Nothing thrown here leaves the thread: a batch whose detection fails (a reset that cannot be
// made) is dropped and listening goes on, and the log hears of it once.
void detect(Stream<Samples> stream, Detection detection, std::shared_ptr<std::atomic<bool>> deaf, Cancel cancel,
            std::function<void(const QString&)> note) {
    bool failing = false;
    try {
        while (true) {
            std::optional<Samples> batch;
            try {
                batch = stream.take(cancel);
            } catch (...) {
                return;
            }
            if (!batch || cancel.cancelled())
                return;
            try {
                if (deaf->load())
                    detection.cutter->reset();
                else
                    detection.cutter->take(*batch);
                failing = false;
            } catch (...) {
                if (!failing && note)
                    note(QStringLiteral("the voice detection failed: ") + describe(std::current_exception()));
                failing = true;
            }
        }
    } catch (...) {
        // A loop that cannot go on ends here, never the program.
    }
}

} // namespace

namespace {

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

// Opens the microphone again (main thread). The owner hears of a failure once, until it opens.
void Ears::reopen(const std::shared_ptr<Core>& core, const QString& reason,
                  const std::function<void(const QString&)>& note, const std::function<void(const QString&)>& error) {
    Microphone* device = nullptr;
    {
        std::lock_guard guard(core->lock);
        if (!core->feed)
            return;
        device = core->microphone.get();
        core->lastSound = core->clock->now();
    }
    if (!device)
        return;
    try {
        device->close();
        device->open(sinkOf(core));
        core->failing = false;
        note(QStringLiteral("the microphone is opened again: ") + reason);
    } catch (...) {
        const QString why = describe(std::current_exception());
        note(QStringLiteral("the microphone does not open: ") + why);
        if (!core->failing)
            error(QStringLiteral("Мікрофон: ") + why);
        core->failing = true;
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
    return core_->feed.has_value();
}

QCoro::Task<void> Ears::start(bool microphone) {
    if (microphone) {
        if (!makeMicrophone)
            makeMicrophone = &systemMicrophone;
        auto device = makeMicrophone();
        if (!device->permitted())
            throw SpeechError(SpeechError::Code::noMicrophonePermission);
        std::lock_guard guard(core_->lock);
        core_->microphone = std::move(device);
    }
    std::shared_ptr<Core> core = core_;
    auto worker = std::make_unique<Worker>();
    Segmentation segmentation;
    segmentation.minSilence = silence;
    const PhraseCutter::Callbacks callbacks =
        onMainThread({onSpeechStart, onPartial, onPhrase, onLevel}, {worker->live, core->open});
    // The detector and its first state are made before anything listens: a detector that cannot
    // be made fails the start.
    Detection detection = co_await prepare(makeDetector, segmentation, callbacks);
    if (!*core->open)
        throw Cancelled();
    std::function<void(const QString&)> note = [note = onNote, live = worker->live, open = core->open](const QString& line) {
        onMain([note, live, open, line] {
            if (*live && *open)
                note(line);
        });
    };
    auto [stream, feed] = Stream<Samples>::make();
    worker->feed = feed;
    worker->thread = std::thread(detect, std::move(stream), std::move(detection), core->deaf, worker->cancel, note);
    std::unique_ptr<Worker> previous;
    {
        std::lock_guard guard(core->lock);
        core->feed = feed;
        previous = std::exchange(core->worker, std::move(worker));
    }
    // A start over a running one replaces it: the old run ends here, outside the lock its thread
    // may want.
    if (previous)
        previous->end();
    if (!microphone)
        co_return;
    {
        std::lock_guard guard(core->lock);
        core->lastSound = core->clock->now();
    }
    std::weak_ptr<Core> weak = core;
    core->microphone->open(sinkOf(weak));
    {
        auto note = onNote;
        auto error = onError;
        core->microphone->onChanged = [weak, note, error] {
            if (auto core = weak.lock())
                reopen(core, QStringLiteral("it has changed"), note, error);
        };
    }
    Cancel watch;
    core->watch = watch;
    auto onNote_ = onNote;
    auto onError_ = onError;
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
                if (!core->feed)
                    co_return;
                dead = core->clock->now() - core->lastSound > core->timing.deadAfter;
            }
            if (!dead)
                continue;
            reopen(core, QStringLiteral("no sound came from it"), note, error);
        }
    }(weak, watch, onNote_, onError_);
}

void Ears::hear(Samples samples) { core_->send(std::move(samples)); }

QCoro::Task<void> Ears::rehearse(Samples samples, Cancel cancel) {
    // Only copies are used from here on: the listener may go while this runs, and its going ends it.
    std::shared_ptr<Core> core = core_;
    Segmentation segmentation;
    segmentation.minSilence = silence;
    const PhraseCutter::Callbacks callbacks = onMainThread({onSpeechStart, onPartial, onPhrase, onLevel}, {core->open});
    Detection detection = co_await prepare(makeDetector, segmentation, callbacks);
    Cancel stopped;
    const auto byCaller = cancel.onCancel([stopped]() mutable { stopped.cancel(); });
    const auto byGoing = core->gone.onCancel([stopped]() mutable { stopped.cancel(); });
    auto [stream, feed] = Stream<Samples>::make();
    auto [doneStream, doneFeed] = Stream<bool>::make();
    std::thread loop([stream = std::move(stream), detection = std::move(detection), deaf = core->deaf, doneFeed = doneFeed]() mutable {
        detect(std::move(stream), std::move(detection), deaf, never(), {});
        auto done = doneFeed;
        done.finish();
    });
    loop.detach();
    const Instant began = core->clock->now();
    const std::size_t piece = core->timing.rehearsalPiece;
    bool cancelled = false;
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t end = std::min(samples.size(), at + piece);
        feed.yield(Samples(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(end)));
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
    // Finished also on cancellation, so that the loop ends instead of waiting forever.
    feed.finish();
    co_await doneStream.next();
    cancel.drop(byCaller);
    core->gone.drop(byGoing);
    if (cancelled || !*core->open)
        throw Cancelled();
}

void Ears::stop() {
    std::optional<Cancel> watch;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard guard(core_->lock);
        watch = std::exchange(core_->watch, std::nullopt);
        microphone = std::move(core_->microphone);
        core_->feed.reset();
        worker = std::move(core_->worker);
    }
    if (watch)
        watch->cancel();
    if (microphone)
        microphone->close();
    if (worker)
        worker->end();
}

} // namespace tuvela
