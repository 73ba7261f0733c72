#pragma once

#include "Live/LiveWire.h"

#include <QUrl>

#include <optional>

namespace tuvela {

// The Gemini Live dialect: one setup message, then realtime input; keeps no state between calls.
class GeminiWire final : public Wire {
public:
    static QUrl builtInEndpoint();
    explicit GeminiWire(std::optional<QUrl> url = std::nullopt);

    const QUrl& url() const { return url_; }

    double rate() const override { return 16000; }
    // The key travels as the only query item of the address.
    QNetworkRequest request(const QString& key) const override;
    WireMessages hello(const QString& system, const std::vector<LiveTool>& tools, const QString& voice,
                       const std::optional<QString>& resume) override;
    WireMessage sound(const QByteArray& pcm) override;
    WireMessage picture(const QByteArray& jpeg) override;
    WireMessages result(const QString& id, const QString& name, const QString& text) override;
    WireMessages tell(const QString& text) override;
    WireMessages cut(int) override { return {}; }
    std::vector<LiveEvent> read(const nlohmann::json& message) override;
    WireMessages due() override { return {}; }

private:
    QUrl url_;
};

} // namespace tuvela
