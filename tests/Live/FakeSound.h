#pragma once

#include "Kernel/TuvelaError.h"
#include "Live/LiveAudio.h"
#include "Live/PlaybackClock.h"
#include "Live/Sound.h"

#include <QByteArrayList>

namespace tuvela::test {

// Duplex audio in memory: what the model says is kept, the playback clock runs on the test's
// clock, and the test plays the microphone with `capture`.
class FakeSound final : public Sound {
public:
    struct Record {
        double startedAt = 0;   // the rate of the last start, 0 before any
        int starts = 0;
        int stops = 0;
        bool running = false;
        QByteArrayList said;
        int hushes = 0;
        std::optional<QString> failWith;
    };

    FakeSound(std::shared_ptr<Clock> clock, std::shared_ptr<Record> record)
        : clock_(std::move(clock)), record_(std::move(record)) {}

    void start(double rate) override {
        if (record_->failWith)
            throw TuvelaError(*record_->failWith);
        record_->startedAt = rate;
        ++record_->starts;
        record_->running = true;
    }
    void say(const QByteArray& pcm) override {
        if (!record_->running)
            return;
        record_->said.append(pcm);
        const auto samples = reader_.samples(pcm);
        if (!samples.empty())
            clock_.queued(double(samples.size()) / 24000.0);
    }
    std::optional<int> hush() override {
        ++record_->hushes;
        reader_.reset();
        return clock_.hush();
    }
    bool playing() const override { return clock_.playing(); }
    void stop() override {
        ++record_->stops;
        record_->running = false;
        clock_.reset();
    }

    // One microphone chunk, as the capture thread would hand it out.
    void capture(const QByteArray& pcm, float level) { onSound(pcm, level); }

private:
    PlaybackClock clock_;
    std::shared_ptr<Record> record_;
    LiveAudio::PcmReader reader_;
};

} // namespace tuvela::test
