#pragma once

#include "Kernel/Clock.h"

#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

// The clock of queued playback: audio is assumed to play back to back from the start of the
// current run. Steady time, so a change of the wall clock never gates the microphone.
class PlaybackClock {
public:
    explicit PlaybackClock(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    // `seconds` more audio was queued.
    void queued(double seconds);
    bool playing() const;
    // Ends the run: the milliseconds of it played so far, none when nothing was playing.
    std::optional<int> hush();
    // Forgets the run (the player was closed).
    void reset();

    // Seconds from now until the queued audio ends (0 when nothing plays).
    double remaining() const;

private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex lock_;
    std::optional<Instant> ends_;
    Instant begins_{};
    Duration length_{};
};

} // namespace tuvela
