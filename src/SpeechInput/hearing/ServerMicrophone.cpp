#include "SpeechInput/hearing/Microphone.h"
#include "SpeechInput/ServerAudio.h"
#include "SpeechInput/SpeechError.h"

#include <QMediaDevices>

namespace tuvela {

namespace {

// The sound server's default input, a connection of its own per opening, so a microphone
// reopened after the server restarted hears the new one. The server hands over 16 kHz mono
// float, mixed down and resampled on its side. Qt's list of devices still tells of inputs that
// change.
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
        ServerStream stream;
        stream.role = "microphone";
        stream.rate = Audio::rate;
        // 2,048 frames (0.128 s) a piece: two make one detector chunk, so the chunk that ends a
        // phrase is complete as its last piece comes; shorter pieces woke the program four times
        // as often for no earlier phrase. A server gone is silence, which the listener's watch
        // notices.
        capture_ = ServerCapture::open(stream, piece, [sink = std::move(sink)](const std::vector<float>& samples) {
            sink(samples);
        });
        if (!capture_)
            throw SpeechError(SpeechError::Code::noMicrophone);
    }

    void close() override { capture_.reset(); }

    ~ServerMicrophone() override { close(); }

private:
    static constexpr std::size_t piece = 2048;

    QMediaDevices devices_;
    std::unique_ptr<ServerCapture> capture_;
};

} // namespace

std::unique_ptr<Microphone> systemMicrophone() { return std::make_unique<ServerMicrophone>(); }

} // namespace tuvela
