#pragma once

#include "AssistantContracts/Brain.h"
#include "Kernel/Clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace tuvela {

struct KeyBrainTiming {
    // The exchange fails when the service sends nothing for this long; a slow but steady answer
    // may take as long as it needs.
    Duration idle = std::chrono::seconds(60);
};

// The brain that streams from the OpenRouter chat-completions service with the owner's key. It
// keeps the whole conversation and sends it again with every turn; only the newest request keeps
// its screenshot. The network runs on the thread that made the brain (the main thread);
// `turn`, `cancel` and `stop` may be called from any thread.
class KeyBrain final : public Brain {
public:
    // The service's address when the settings name no other.
    static QUrl service();
    // The chat-completions endpoint under a base address.
    static QUrl endpoint(const QUrl& base);

    // `effort` is the effort's text value ("low", "medium", "high" or "xhigh").
    KeyBrain(QString key, QString model, QString effort, QString system, QUrl base = service(),
             std::shared_ptr<Clock> clock = Clock::system(), KeyBrainTiming timing = {});
    ~KeyBrain() override;

    bool isAlive() const override;
    QCoro::Task<void> start() override;
    Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) override;
    void cancel() override;
    void stop() override;

    bool thousandths() const override;
    TokenSink onTokens() const override;
    void setOnTokens(TokenSink sink) override;
    void setOnLog(LogSink sink) override;

    QUrl url() const;
    // The system message as sent: the given text and the notes added to it.
    QString system() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace tuvela
