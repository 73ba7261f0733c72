#include "SpeechInput/hearing/Microphone.h"
#include "SpeechInput/SpeechError.h"

#include <QMediaDevices>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>

namespace tuvela {

namespace {

// The sound server's default input, read through the server's own client library: Qt's
// backend stays on a server that has gone, while each opening here is a connection of its own,
// so a microphone reopened after the server restarted hears the new one. The server hands over
// 16 kHz mono float, mixed down and resampled on its side. Qt's list of devices still tells of
// inputs that change.
class ServerMicrophone final : public Microphone {
public:
    ServerMicrophone() {
        QObject::connect(&devices_, &QMediaDevices::audioInputsChanged, &devices_, [this] {
            if (onChanged)
                onChanged();
        });
    }

    void open(std::function<void(Samples)> sink) override {
        close();
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = Audio::rate;
        spec.channels = 1;
        // The server hands over one piece at a time: 2,048 frames (0.128 s), so that the
        // detector hears speech start and end without waiting for a longer batch.
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = piece * sizeof(float);
        int error = 0;
        pa_simple* stream = pa_simple_new(nullptr, "Tuvela", PA_STREAM_RECORD, nullptr, "microphone", &spec, nullptr,
                                          &attributes, &error);
        if (!stream)
            throw SpeechError(SpeechError::Code::noMicrophone);
        stream_ = stream;
        running_ = std::make_shared<std::atomic<bool>>(true);
        reader_ = std::thread([stream, sink = std::move(sink), running = running_] {
            Samples buffer(piece);
            while (running->load()) {
                int failed = 0;
                if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(float), &failed) < 0)
                    return; // the server has gone: silence, which the listener's watch notices
                if (running->load())
                    sink(buffer);
            }
        });
    }

    void close() override {
        if (!stream_)
            return;
        *running_ = false;
        // A read waits at most one piece; then the stream goes with its connection.
        if (reader_.joinable())
            reader_.join();
        pa_simple_free(stream_);
        stream_ = nullptr;
    }

    ~ServerMicrophone() override { close(); }

private:
    static constexpr std::size_t piece = 2048;

    QMediaDevices devices_;
    pa_simple* stream_ = nullptr;
    std::shared_ptr<std::atomic<bool>> running_;
    std::thread reader_;
};

} // namespace

std::unique_ptr<Microphone> systemMicrophone() { return std::make_unique<ServerMicrophone>(); }

} // namespace tuvela
