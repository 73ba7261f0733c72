/*
 * Plays WAV clips and espeak-ng speech through a shared SoundOut. Both open a stream with begin()
 * and write samples under its number, and SoundOut ignores writes for a number that is no longer
 * current. A clip is queued whole by its caller, while a text travels as a job to one engine
 * thread, whose callback resamples and writes it piece by piece. The end of a text comes back
 * through the stream's drained callback, and cancelling goes through an atomic shared between the
 * Espeak instance and its jobs.
 */
#include "SpeechInput/speaking/Speakers.h"

#include "Kernel/Resampler.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"
#include "SpeechInput/speaking/Wav.h"

#include <espeak-ng/speak_lib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tuvela {

namespace {

class WavPlayback final : public Playback {
public:
    WavPlayback(std::shared_ptr<SoundOut> out, std::vector<std::int16_t> samples)
        : out_(std::move(out)), samples_(std::move(samples)) {}
    ~WavPlayback() override { stop(); }

    bool play() override {
        if (!out_->working())
            return false;
        stream_ = out_->begin();
        if (!out_->working())
            return false;
        // The whole clip is queued in one go, so the stream can be closed right after; it ends
        // once the queue has been heard.
        out_->write(stream_, samples_.data(), samples_.size());
        out_->close(stream_);
        return true;
    }
    bool playing() const override { return stream_ && out_->playing(stream_); }
    void stop() override {
        // SoundOut::stop() silences whatever plays, so it is called only while this clip's stream
        // is the current one.
        if (stream_ && out_->playing(stream_))
            out_->stop();
        stream_ = 0;
    }
    Duration duration() const override {
        // 48000 samples at 24000 a second give 2000000 microseconds, two seconds.
        return std::chrono::microseconds(qint64(samples_.size()) * 1000000 / SoundOut::rate);
    }

private:
    std::shared_ptr<SoundOut> out_;
    std::vector<std::int16_t> samples_;
    quint64 stream_ = 0;
};

// What the synthesis callback writes into: set by the worker around each synthesis.
struct Synthesis {
    // The pointers borrow from the job and the worker's stack, so they hold for one synthesis
    // only.
    SoundOut* out = nullptr;
    quint64 stream = 0;
    quint64 utterance = 0;
    const std::atomic<quint64>* cancelled = nullptr;
    Resampler* resampler = nullptr;
    std::vector<std::int16_t> buffer;
};
thread_local Synthesis* synthesis = nullptr;

// Runs inside espeak_Synth on the engine thread. Returning 0 lets the synthesis go on, 1 aborts
// it.
int onSamples(short* samples, int count, espeak_EVENT*) {
    Synthesis* s = synthesis;
    if (!s)
        return 1;
    if (s->cancelled->load() >= s->utterance)
        return 1; // stopped: give up the rest
    if (samples && count > 0) {
        s->buffer.clear();
        s->resampler->push(samples, std::size_t(count), s->buffer);
        s->out->write(s->stream, s->buffer.data(), s->buffer.size());
    }
    return 0;
}

} // namespace

std::unique_ptr<Playback> WavOut::open(const QByteArray& wav) {
    std::optional<std::vector<std::int16_t>> samples = wavSamples(wav, SoundOut::rate);
    if (!samples)
        throw TuvelaError(QStringLiteral("звук у незнайомому форматі"));
    return std::make_unique<WavPlayback>(out_, std::move(*samples));
}

namespace {

// The one espeak-ng engine: a thread that works off every instance's texts in turn.
class Engine {
public:
    // The shared pointers keep the output and the cancel mark alive when the Espeak instance goes
    // before its job is done.
    struct Job {
        std::shared_ptr<SoundOut> out;
        std::shared_ptr<std::atomic<quint64>> cancelled;
        quint64 utterance = 0;
        quint64 stream = 0;
        QByteArray text;
        QByteArray voice;
    };

    static Engine& shared() {
        // Never destroyed: espeak-ng hangs when shut down while its thread waits.
        static Engine* engine = new Engine();
        return *engine;
    }

    void add(Job job) {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

private:
    Engine() { std::thread([this] { work(); }).detach(); }

    void work() {
        // Gives the engine's sample rate, or a negative number on failure, which the check on
        // sourceRate below catches.
        const int sourceRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
        espeak_SetSynthCallback(onSamples);
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // After stop() on utterance 5, queued jobs 4 and 5 are skipped and 6 is spoken. This
            // needs utterance numbers that rise and start above 0.
            if (job.cancelled->load() >= job.utterance)
                continue;
            if (sourceRate > 0) {
                Resampler resampler(sourceRate, SoundOut::rate, Resampler::Sample::int16);
                Synthesis s{job.out.get(), job.stream, job.utterance, job.cancelled.get(), &resampler, {}};
                synthesis = &s;
                espeak_SetVoiceByName(job.voice.constData());
                // The size counts the terminating zero. In synchronous mode the call returns after
                // the last callback, so the locals behind `s` outlive their use.
                espeak_Synth(job.text.constData(), std::size_t(job.text.size()) + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8, nullptr, nullptr);
                synthesis = nullptr;
                // What the filter still holds: the last milliseconds of the utterance.
                if (job.cancelled->load() < job.utterance) {
                    s.buffer.clear();
                    resampler.flush(s.buffer);
                    job.out->write(job.stream, s.buffer.data(), s.buffer.size());
                }
            }
            // Without espeak-ng the stream closes empty: the end is told and the queue goes on.
            job.out->close(job.stream);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
};

} // namespace

Espeak::Espeak(std::shared_ptr<SoundOut> out) : out_(std::move(out)) {}

// The highest possible number covers every utterance, so the engine drops all this instance still
// has queued.
Espeak::~Espeak() { *cancelled_ = ~quint64(0); }

QByteArray Espeak::voiceFor(const QString& locale) {
    if (locale == QLatin1String("ru-RU"))
        return "ru";
    if (locale == QLatin1String("en-US"))
        return "en-us";
    return "uk";
}

void Espeak::speak(quint64 utterance, const QString& text, const QString& locale) {
    if (current_)
        stop();
    current_ = utterance;
    const std::weak_ptr<int> life = life_;
    stream_ = out_->begin([this, life, utterance] {
        if (life.lock())
            finished(utterance);
    });
    Engine::shared().add({out_, cancelled_, utterance, stream_, text.toUtf8(), voiceFor(locale)});
}

bool Espeak::speaking() const { return current_ != 0; }

void Espeak::stop() {
    if (!current_)
        return;
    // SoundOut::stop() discards the drained callback, so finished() will not run for this
    // utterance and stop() reports it itself.
    const quint64 utterance = current_;
    *cancelled_ = utterance;
    out_->stop();
    // Cleared before the report, so a handler that asks speaking() gets false and may start the
    // next text.
    current_ = 0;
    if (onDone)
        onDone(utterance);
}

void Espeak::finished(quint64 utterance) {
    if (current_ != utterance)
        return;
    current_ = 0;
    if (onDone)
        onDone(utterance);
}

} // namespace tuvela
