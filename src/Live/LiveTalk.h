#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Kernel/Stream.h"
#include "Kernel/Tokens.h"
#include "Live/LiveWire.h"
#include "Live/Sound.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace tuvela {

// The waits of a live conversation.
struct LiveTiming {
    Duration opening = std::chrono::seconds(15);       // no ready by then: the start fails
    Duration retryStep = std::chrono::milliseconds(700); // the n-th retry in a row waits n steps
    Duration onset = std::chrono::milliseconds(120);   // loud this long: the owner speaks
    Duration gap = std::chrono::milliseconds(200);     // a quiet gap longer than this restarts the onset
    Duration silence = std::chrono::seconds(1);        // quiet this long: the owner stopped
};

// One live voice conversation with a realtime speech model over a WebSocket, in the dialect of
// its wire. Lives on the main thread; held by a shared pointer (its tasks hold it weakly or
// until they end). Serves one conversation: after `stop` it is never started again.
class LiveTalk : public std::enable_shared_from_this<LiveTalk> {
public:
    using Arguments = std::map<QString, QString>;
    using System = std::function<QString(const QStringList& earlier)>;

    static std::shared_ptr<LiveTalk> make(std::shared_ptr<Wire> wire, QString key, QString voice, System system,
                                          std::unique_ptr<Sound> sound, std::shared_ptr<Clock> clock,
                                          LiveTiming timing = {});
    ~LiveTalk();

    // Filled by the owner after construction.
    std::function<void(bool)> onVoice = [](bool) {};
    std::function<void(const QString&, bool)> onHeard = [](const QString&, bool) {};
    std::function<void(const QString&, bool)> onSaid = [](const QString&, bool) {};
    std::function<void(float)> onLevel = [](float) {};
    std::function<QCoro::Task<QString>(QString name, Arguments arguments)> onCall;   // unset: "failed"
    std::function<QCoro::Task<std::optional<QByteArray>>()> look;                   // unset: no picture
    std::function<void()> onConnect = [] {};
    std::function<void(const Tokens&)> onTokens = [](const Tokens&) {};
    std::function<void(const QString&)> onEnd = [](const QString&) {};
    std::function<void(const QString&)> log = [](const QString&) {};
    // Asked before the microphone opens; unset: allowed.
    std::function<QCoro::Task<bool>()> askMicrophone;

    // The microphone's 16 kHz samples, as the sound hands them out.
    void setOnSamples(Sound::Samples samples);

    // Connects and returns once the service is ready; throws TuvelaError, or Cancelled when
    // stopped meanwhile.
    QCoro::Task<void> start(bool microphone);
    void stop();
    // Barge-in: silences the model and tells the service how much of the answer was heard.
    void hush();
    bool speaks() const { return speaks_; }
    void setSpeaks(bool speaks);
    // A try of the duplex audio without any service.
    QString trySound();

    // What a new connection is told of the conversation so far.
    const QStringList& history() const { return talk_; }
    bool isReady() const { return ready_; }
    bool isClosed() const { return closed_; }

private:
    struct Connection;
    struct Heard {
        QByteArray pcm;
        float level = 0;
    };

    LiveTalk(std::shared_ptr<Wire> wire, QString key, QString voice, System system, std::unique_ptr<Sound> sound,
             std::shared_ptr<Clock> clock, LiveTiming timing);

    void connect();
    void send(const WireMessage& message, bool always = false);
    void sendAll(const WireMessages& messages, bool always = false);
    void received(int generation, const QByteArray& bytes);
    void closedBy(Connection* from);
    void lost(const QString& reason, const QString& error);
    void end(const QString& message);
    void opened(std::exception_ptr error);
    void take(const LiveEvent& event);
    void becameReady();
    void notice(float level);
    void began();
    void finishAnswer();
    void note(const QString& speaker, const QString& text);
    void say(const QString& line);
    bool current(int generation) const;

    static QCoro::Task<void> hearing(std::weak_ptr<LiveTalk> self, Stream<Heard> chunks, Cancel cancel);
    static QCoro::Task<void> opening(std::weak_ptr<LiveTalk> self, std::shared_ptr<Clock> clock, Duration after,
                                     Cancel cancel);
    static QCoro::Task<void> reconnect(std::shared_ptr<LiveTalk> self, Duration after);
    static QCoro::Task<void> looking(std::shared_ptr<LiveTalk> self);
    static QCoro::Task<void> calling(std::shared_ptr<LiveTalk> self, LiveEvent call, int generation);

    std::shared_ptr<Wire> wire_;
    QString key_;
    QString voice_;
    System system_;
    std::unique_ptr<Sound> sound_;
    std::shared_ptr<Clock> clock_;
    LiveTiming timing_;
    bool speaks_ = true;

    std::unique_ptr<Connection> socket_;
    int generation_ = 0;
    Cancel stopped_;            // fires once at `stop`
    Cancel hearingCancel_;
    bool ready_ = false;
    bool closed_ = false;
    bool wasReady_ = false;
    int failures_ = 0;
    std::deque<QByteArray> early_;
    QStringList late_;
    std::optional<QByteArray> picture_;
    std::optional<QString> resume_;
    QStringList talk_;
    QString answer_;
    QString asked_;
    std::optional<Feed<int>> opening_;
    Cancel openingTimer_;
    std::optional<Instant> loudSince_;
    std::optional<Instant> quietSince_;
    bool speaking_ = false;
    bool looking_ = false;
};

} // namespace tuvela
