/*
 * Works out what has been played from queued durations and the clock, without asking the audio
 * device; one mutex guards the run's begin, end and length.
 */
#include "Live/PlaybackClock.h"

#include <algorithm>
#include <chrono>

namespace tuvela {

void PlaybackClock::queued(double seconds) {
    const auto added = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    std::lock_guard guard(lock_);
    const Instant now = clock_->now();
    // Audio that arrives after the run ran out opens a new run, so a silent gap is not counted as
    // played.
    if (!ends_ || now >= *ends_) {
        begins_ = now;
        length_ = Duration::zero();
        ends_ = now;
    }
    *ends_ += added;
    length_ += added;
}

bool PlaybackClock::playing() const {
    std::lock_guard guard(lock_);
    return ends_ && clock_->now() < *ends_;
}

std::optional<int> PlaybackClock::hush() {
    std::lock_guard guard(lock_);
    const Instant now = clock_->now();
    const bool wasPlaying = ends_ && now < *ends_;
    ends_.reset();
    if (!wasPlaying)
        return std::nullopt;
    // With 2 s queued and a hush 0.5 s after the run began, this gives 500.
    const Duration played = std::min(length_, Duration(now - begins_));
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(played).count());
}

void PlaybackClock::reset() {
    std::lock_guard guard(lock_);
    ends_.reset();
}

double PlaybackClock::remaining() const {
    std::lock_guard guard(lock_);
    const Instant now = clock_->now();
    if (!ends_ || now >= *ends_)
        return 0;
    return std::chrono::duration<double>(*ends_ - now).count();
}

} // namespace tuvela
