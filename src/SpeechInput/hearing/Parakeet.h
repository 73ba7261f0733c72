#pragma once

#include "SpeechInput/ModelFiles.h"
#include "SpeechInput/hearing/Recognizer.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;

namespace tuvela {

// Where the on-device model comes from and where it is kept.
struct ParakeetModel {
    QUrl hub;       // the folder address the files are fetched from (a setting)
    QString folder; // where they are kept
    QList<ModelFile> files;

    // The multilingual transducer (version 3, 8-bit encoder) at a pinned revision, kept in
    // $XDG_DATA_HOME/Tuvela/models.
    static ParakeetModel standard();
    QString path(const QString& name) const;
    // Every file is there with its full size (a download is renamed into place only once it
    // is complete and verified).
    bool isHere() const;
};

// The engine that runs the model; the real one is the speech toolkit's transducer.
class ParakeetEngine {
public:
    virtual ~ParakeetEngine() = default;
    virtual void load(const ParakeetModel& model) = 0;           // may throw
    virtual QString transcribe(const Samples& samples) = 0;      // may throw
};

std::unique_ptr<ParakeetEngine> sherpaParakeetEngine();

// The on-device recogniser. Its calls run one at a time off the main thread; the model is
// loaded at the first `prepare` and kept.
class Parakeet final : public Recognizer {
public:
    explicit Parakeet(ParakeetModel model = ParakeetModel::standard(),
                      std::function<std::unique_ptr<ParakeetEngine>()> makeEngine = &sherpaParakeetEngine);

    bool isLive() const override { return true; }
    QCoro::Task<void> prepare() override;
    QCoro::Task<QString> text(Samples samples) override;

    // The download size the settings show: the pinned files' total in millions of bytes.
    static constexpr int megabytes = 670;
    static constexpr std::size_t shortest = 24000; // shorter phrases are padded with zeros

    static bool isHere(const ParakeetModel& model = ParakeetModel::standard());
    // Fetches the missing files with progress (0...1, on the main thread); each file is
    // written under a temporary name, checked against its SHA-256 and only then renamed.
    // The model is then loaded once by an engine of `makeEngine` and dropped.
    static QCoro::Task<void> install(ParakeetModel model, std::function<void(double)> progress,
                                     QNetworkAccessManager* network = nullptr,
                                     std::function<std::unique_ptr<ParakeetEngine>()> makeEngine = &sherpaParakeetEngine);

    static Samples padded(Samples samples);

private:
    void prepareHere();

    struct State {
        std::mutex lock; // the actor: one call at a time
        ParakeetModel model;
        std::function<std::unique_ptr<ParakeetEngine>()> makeEngine;
        std::unique_ptr<ParakeetEngine> manager;
    };
    std::shared_ptr<State> state_;
};

} // namespace tuvela
