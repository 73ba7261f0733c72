#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace tuvela {

// Mono streams on the desktop's sound server (PulseAudio, or PipeWire's pulse server) through the
// server's own client library. Each stream is a connection of its own, so one opened after the
// server restarted reaches the new server; Qt Multimedia's backend stays on a server that has
// gone.
struct ServerStream {
    enum class Sample { float32, int16 };
    const char* role = "sound"; // the stream's name as the server lists it
    int rate = 16000;
    Sample sample = Sample::float32;
    std::string device; // the server's default when empty

    std::size_t frameBytes() const { return sample == Sample::float32 ? 4 : 2; }
};

// Reads pieces of a fixed number of float frames on a thread of its own.
class ServerCapture {
public:
    // Called on the capture thread: one piece, and, once, that the server went away.
    using Piece = std::function<void(const std::vector<float>&)>;

    // Null when the server or the device cannot be reached.
    static std::unique_ptr<ServerCapture> open(const ServerStream& stream, std::size_t frames, Piece piece,
                                               std::function<void()> ended = {});
    ~ServerCapture();
    ServerCapture(const ServerCapture&) = delete;
    ServerCapture& operator=(const ServerCapture&) = delete;

private:
    explicit ServerCapture(pa_simple* stream) : stream_(stream) {}

    pa_simple* stream_;
    std::atomic<bool> running_{true};
    std::thread reader_;
};

// Plays what is written, in order, on a thread of its own that hands it to the server. A
// connection that breaks while playing is made again once; when that fails too, what comes is
// dropped and `broken` tells it.
class ServerPlayback {
public:
    // Null when the server or the device cannot be reached. `room` is how many frames `room()`
    // lets wait here before the server takes them (0: as many as come).
    static std::unique_ptr<ServerPlayback> open(const ServerStream& stream, std::size_t room = 0);
    ~ServerPlayback();
    ServerPlayback(const ServerPlayback&) = delete;
    ServerPlayback& operator=(const ServerPlayback&) = delete;

    // Whole frames only; any thread.
    void write(const char* bytes, std::size_t count);
    // Frames that may still be written without waiting here beyond `room`.
    std::size_t room() const;
    // Drops everything written and not yet heard, what the server holds included.
    void drop();
    // Held back until `play`: a paused stream takes samples but hands none over.
    void pause();
    void play();
    bool broken() const { return broken_; }
    // When the last sound written (silence aside) will have been heard; the distant past when
    // nothing is left to hear or it is not known.
    std::chrono::steady_clock::time_point heardBy() const;

private:
    ServerPlayback(const ServerStream& stream, pa_simple* connection, std::size_t room);
    void run();

    ServerStream format_;
    std::size_t room_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    QByteArray queue_;
    bool paused_ = false;
    bool flush_ = false;
    bool quit_ = false;
    // Frames counted from the stream's start: written, ending in sound, handed to the server,
    // and dropped up to.
    std::size_t appended_ = 0;
    std::size_t loudEnd_ = 0;
    std::size_t sent_ = 0;
    std::size_t dropped_ = 0;
    std::chrono::steady_clock::time_point sentAt_;
    std::chrono::microseconds latency_{0};
    std::atomic<bool> broken_{false};
    pa_simple* connection_; // the writer thread's once it runs
    std::thread writer_;
};

} // namespace tuvela
