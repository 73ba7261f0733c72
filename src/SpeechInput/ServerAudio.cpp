#include "SpeechInput/ServerAudio.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

#include <pthread.h>

namespace tuvela {

namespace {

pa_simple* connect(const ServerStream& stream, pa_stream_direction_t direction, const pa_buffer_attr& attributes) {
    pa_sample_spec spec{};
    spec.format = stream.sample == ServerStream::Sample::float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(stream.rate);
    spec.channels = 1;
    int error = 0;
    return pa_simple_new(nullptr, "Tuvela", direction, stream.device.empty() ? nullptr : stream.device.c_str(),
                         stream.role, &spec, nullptr, &attributes, &error);
}

// A tenth of a second held by the server and 10 ms pieces: the first sound starts after one
// piece, and a drop silences within a tenth.
constexpr int heldMs = 100;
constexpr int pieceMs = 10;

pa_buffer_attr playbackAttributes(const ServerStream& stream) {
    const auto perMs = std::uint32_t(stream.rate / 1000 * int(stream.frameBytes()));
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = perMs * heldMs;
    attributes.prebuf = perMs * pieceMs;
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);
    return attributes;
}

} // namespace

std::unique_ptr<ServerCapture> ServerCapture::open(const ServerStream& stream, std::size_t frames, Piece piece,
                                                   std::function<void()> ended) {
    // The server hands over one piece at a time, so nothing waits for a longer batch.
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(frames * sizeof(float));
    ServerStream floats = stream;
    floats.sample = ServerStream::Sample::float32;
    pa_simple* connection = connect(floats, PA_STREAM_RECORD, attributes);
    if (!connection)
        return nullptr;
    std::unique_ptr<ServerCapture> capture(new ServerCapture(connection));
    capture->reader_ = std::thread([self = capture.get(), frames, piece = std::move(piece), ended = std::move(ended)] {
        pthread_setname_np(pthread_self(), "capture");
        std::vector<float> buffer(frames);
        while (self->running_.load()) {
            int error = 0;
            if (pa_simple_read(self->stream_, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
                if (self->running_.load() && ended)
                    ended();
                return;
            }
            if (self->running_.load())
                piece(buffer);
        }
    });
    return capture;
}

ServerCapture::~ServerCapture() {
    running_ = false;
    // A read waits at most one piece; then the stream goes with its connection.
    if (reader_.joinable())
        reader_.join();
    pa_simple_free(stream_);
}

std::unique_ptr<ServerPlayback> ServerPlayback::open(const ServerStream& stream, std::size_t room) {
    pa_simple* connection = connect(stream, PA_STREAM_PLAYBACK, playbackAttributes(stream));
    if (!connection)
        return nullptr;
    return std::unique_ptr<ServerPlayback>(new ServerPlayback(stream, connection, room));
}

ServerPlayback::ServerPlayback(const ServerStream& stream, pa_simple* connection, std::size_t room)
    : format_(stream), room_(room), connection_(connection) {
    writer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "playback");
        run();
    });
}

ServerPlayback::~ServerPlayback() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    writer_.join();
    if (connection_)
        pa_simple_free(connection_);
}

void ServerPlayback::write(const char* bytes, std::size_t count) {
    const std::size_t frame = format_.frameBytes();
    count -= count % frame;
    if (count == 0 || broken_)
        return;
    // The last frame that is not silence: the end of a sound is heard once it has played.
    std::size_t loud = count;
    while (loud > 0 && bytes[loud - 1] == 0)
        --loud;
    {
        std::lock_guard guard(lock_);
        if (loud > 0)
            loudEnd_ = appended_ + (loud + frame - 1) / frame;
        appended_ += count / frame;
        queue_.append(bytes, qsizetype(count));
    }
    wake_.notify_all();
}

std::chrono::steady_clock::time_point ServerPlayback::heardBy() const {
    std::lock_guard guard(lock_);
    if (broken_ || loudEnd_ <= dropped_)
        return {};
    const auto base = sent_ > dropped_ ? sentAt_ + latency_ : std::chrono::steady_clock::now();
    const auto ahead = std::int64_t(loudEnd_) - std::int64_t(std::max(sent_, dropped_));
    return base + std::chrono::microseconds(ahead * 1000000 / format_.rate);
}

std::size_t ServerPlayback::room() const {
    std::lock_guard guard(lock_);
    const std::size_t waiting = std::size_t(queue_.size()) / format_.frameBytes();
    return waiting >= room_ ? 0 : room_ - waiting;
}

void ServerPlayback::drop() {
    {
        std::lock_guard guard(lock_);
        queue_.clear();
        dropped_ = appended_;
        sent_ = appended_;
        flush_ = true;
    }
    wake_.notify_all();
}

void ServerPlayback::pause() {
    std::lock_guard guard(lock_);
    paused_ = true;
}

void ServerPlayback::play() {
    {
        std::lock_guard guard(lock_);
        paused_ = false;
    }
    wake_.notify_all();
}

// The only thread that speaks to the connection once it runs.
void ServerPlayback::run() {
    const std::size_t piece = std::size_t(format_.rate / 1000 * pieceMs) * format_.frameBytes();
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return quit_ || flush_ || (!paused_ && !queue_.isEmpty()); });
        if (quit_)
            return;
        if (flush_) {
            flush_ = false;
            guard.unlock();
            int error = 0;
            if (connection_)
                pa_simple_flush(connection_, &error);
            guard.lock();
            continue;
        }
        const QByteArray chunk = queue_.left(qsizetype(std::min(piece, std::size_t(queue_.size()))));
        queue_.remove(0, chunk.size());
        guard.unlock();
        int error = 0;
        bool sent = connection_ && pa_simple_write(connection_, chunk.constData(), std::size_t(chunk.size()), &error) >= 0;
        if (!sent) {
            // The server went away or restarted: one new connection, then give up on this one.
            if (connection_)
                pa_simple_free(connection_);
            connection_ = connect(format_, PA_STREAM_PLAYBACK, playbackAttributes(format_));
            sent = connection_ && pa_simple_write(connection_, chunk.constData(), std::size_t(chunk.size()), &error) >= 0;
            if (!sent) {
                if (connection_)
                    pa_simple_free(connection_);
                connection_ = nullptr;
                broken_ = true;
            }
        }
        // When what was sent is heard, for `heardBy`.
        pa_usec_t latency = 0;
        if (sent)
            latency = pa_simple_get_latency(connection_, &error);
        const auto at = std::chrono::steady_clock::now();
        guard.lock();
        if (sent) {
            sent_ += std::size_t(chunk.size()) / format_.frameBytes();
            sentAt_ = at;
            latency_ = std::chrono::microseconds(latency == pa_usec_t(-1) ? 0 : latency);
        }
        if (broken_)
            queue_.clear();
    }
}

} // namespace tuvela
