#pragma once

#include "Live/LiveWire.h"

#include <QUrl>

#include <optional>

namespace tuvela {

// The OpenAI realtime dialect. It paces responses: never asks for one while one runs, holding at
// most one request back until `due`; and it remembers the item of the audio last received, for
// truncation at a barge-in.
class OpenAIWire final : public Wire {
public:
    static QUrl builtInEndpoint();
    explicit OpenAIWire(std::optional<QUrl> url = std::nullopt);

    const QUrl& url() const { return url_; }
    bool answering() const { return answering_; }
    const WireMessages& waiting() const { return waiting_; }

    double rate() const override { return 24000; }
    // The key travels in the Authorization header.
    QNetworkRequest request(const QString& key) const override;
    WireMessages hello(const QString& system, const std::vector<LiveTool>& tools, const QString& voice,
                       const std::optional<QString>& resume) override;
    WireMessage sound(const QByteArray& pcm) override;
    WireMessage picture(const QByteArray& jpeg) override;
    WireMessages result(const QString& id, const QString& name, const QString& text) override;
    WireMessages tell(const QString& text) override;
    WireMessages cut(int afterMs) override;
    std::vector<LiveEvent> read(const nlohmann::json& message) override;
    WireMessages due() override;

private:
    WireMessages answered(WireMessage item);

    QUrl url_;
    bool answering_ = false;
    WireMessages waiting_;
    std::optional<QString> item_;
};

} // namespace tuvela
