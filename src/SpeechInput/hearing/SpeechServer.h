#pragma once

#include "SpeechInput/hearing/Recognizer.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

namespace tuvela {

// Sends each finished phrase to an HTTP transcription service as a multipart WAV upload and
// reads the text from its JSON answer. Used on the main thread.
class SpeechServer final : public Recognizer {
public:
    SpeechServer(QString url, QString model, QString key, QString language);

    bool isLive() const override { return false; }
    QCoro::Task<void> prepare() override;
    QCoro::Task<QString> text(Samples samples) override;

    // The request and body of one upload (the boundary is fresh each time).
    struct Upload {
        QNetworkRequest request;
        QByteArray body;
        QByteArray boundary;
    };
    // None when `url` is not an address.
    std::optional<Upload> upload(const Samples& samples) const;

    static constexpr int timeoutMs = 30000;

private:
    QString url_;
    QString model_;
    QString key_;
    QString language_;
    QNetworkAccessManager* network_;
};

} // namespace tuvela
