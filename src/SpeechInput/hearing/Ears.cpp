#include "SpeechInput/hearing/Ears.h"

#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "SpeechInput/SpeechError.h"

#include <mutex>
#include <thread>

namespace tuvela {

// One run of the detection loop on its own thread.
struct Ears::Worker {
    std::thread thread;
    Feed<Samples> feed;
    Cancel cancel;

    void end() {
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

// The loop: batches from the stream through the cutter until the stream ends or is cancelled.
void detect(Stream<Samples> stream, std::shared_ptr<VoiceDetector> detector, Segmentation segmentation,
            PhraseCutter::Callbacks callbacks, std::shared_ptr<std::atomic<bool>> deaf, Cancel cancel) {
    PhraseCutter cutter(*detector, segmentation, std::move(callbacks));
    while (true) {
        std::optional<Samples> batch;
        try {
            batch = stream.take(cancel);
        } catch (...) {
            return;
        }
        if (!batch || cancel.cancelled())
            return;
        if (deaf->load()) {
            cutter.reset();
            continue;
        }
        cutter.take(*batch);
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

Ears::~Ears() { stop(); }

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
    auto detector = sharedDetector(makeDetector);
    auto [stream, feed] = Stream<Samples>::make();
    Segmentation segmentation;
    segmentation.minSilence = silence;
    PhraseCutter::Callbacks callbacks{onSpeechStart, onPartial, onPhrase, onLevel};
    auto worker = std::make_unique<Worker>();
    worker->feed = feed;
    std::shared_ptr<Core> core = core_;
    worker->thread = std::thread(detect, std::move(stream), detector, segmentation, std::move(callbacks), core->deaf,
                                 worker->cancel);
    {
        std::lock_guard guard(core_->lock);
        core_->feed = feed;
        core_->worker = std::move(worker);
    }
    if (!microphone)
        co_return;
    {
        std::lock_guard guard(core_->lock);
        core_->lastSound = core_->clock->now();
    }
    std::weak_ptr<Core> weak = core_;
    core_->microphone->open(sinkOf(weak));
    {
        auto note = onNote;
        auto error = onError;
        core_->microphone->onChanged = [weak, note, error] {
            if (auto core = weak.lock())
                reopen(core, QStringLiteral("it has changed"), note, error);
        };
    }
    Cancel watch;
    core_->watch = watch;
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
    auto detector = sharedDetector(makeDetector);
    auto [stream, feed] = Stream<Samples>::make();
    auto [doneStream, doneFeed] = Stream<bool>::make();
    Segmentation segmentation;
    segmentation.minSilence = silence;
    PhraseCutter::Callbacks callbacks{onSpeechStart, onPartial, onPhrase, onLevel};
    std::shared_ptr<Core> core = core_;
    std::thread loop([stream = std::move(stream), detector, segmentation, callbacks, core, doneFeed]() mutable {
        detect(std::move(stream), detector, segmentation, callbacks, core->deaf, never());
        auto done = doneFeed;
        done.finish();
    });
    loop.detach();
    const Instant began = core_->clock->now();
    const std::size_t piece = core_->timing.rehearsalPiece;
    bool cancelled = false;
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        const std::size_t end = std::min(samples.size(), at + piece);
        feed.yield(Samples(samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(end)));
        const auto due = std::chrono::duration<double>(double(at + piece) / Audio::rate);
        const auto elapsed = core_->clock->now() - began;
        const auto wait = std::chrono::duration_cast<Duration>(due - elapsed);
        if (wait.count() > 0) {
            const bool slept = co_await core_->clock->sleep(wait, cancel);
            if (!slept || cancel.cancelled()) {
                cancelled = true;
                break;
            }
        }
    }
    // Finished also on cancellation, so that the loop ends instead of waiting forever.
    feed.finish();
    co_await doneStream.next();
    if (cancelled)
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
