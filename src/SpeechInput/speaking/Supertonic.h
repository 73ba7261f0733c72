#pragma once

#include "SpeechInput/ModelFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QNetworkAccessManager;

namespace tuvela {

// A loaded voice style of the on-device voice; what it holds is the engine's.
struct SupertonicStyle {
    QString voice; // F1 ... M5
    QByteArray data;
};

// The engine that runs the on-device voice.
class SupertonicEngine {
public:
    virtual ~SupertonicEngine() = default;
    // Loads the synthesis models of the folder (may throw).
    virtual void load(const QString& folder) = 0;
    virtual std::shared_ptr<const SupertonicStyle> style(const QString& voice, const QString& file) = 0;
    // Mono samples at 44,100 Hz.
    virtual std::vector<float> synthesize(const QString& text, const QString& language, const SupertonicStyle& style,
                                          int steps, float speed, float silence) = 0;
    // Frees what `load` took; called once, never during another call.
    virtual void release() = 0;
};

// The toolkit's synthesizer; one that says the voice is unavailable when the toolkit is missing.
std::unique_ptr<SupertonicEngine> sherpaSupertonicEngine();

// Where the on-device voice comes from and where it is kept: its files, each pinned by size and
// SHA-256 (the synthesis models, the text tables and one style file holding all ten voices), and
// the empty marker "ready", written last.
struct SupertonicModel {
    QUrl hub;           // the folder address the files are fetched from (a setting)
    QString folder;     // $XDG_DATA_HOME/Tuvela/Supertonic
    QString variant = QStringLiteral("ane-int6");
    QList<ModelFile> files;
    QString style = QStringLiteral("voice.bin"); // the styles of all ten voices, one of `files`

    static SupertonicModel standard();
    static const QStringList& voices(); // F1 ... F5, M1 ... M5
};

// The on-device neural voice. Calls into the engine run one at a time off the main thread; the
// models are loaded once, the styles once per voice name.
class Supertonic {
public:
    explicit Supertonic(SupertonicModel model = SupertonicModel::standard(),
                        std::function<std::unique_ptr<SupertonicEngine>()> makeEngine = {},
                        QNetworkAccessManager* network = nullptr);

    static Supertonic& shared();
    // The download size the settings show: the pinned files' total in millions of bytes.
    static constexpr int megabytes = 145;
    static constexpr int sampleRate = 44100;

    bool isHere() const;
    // Progress from 0 to 1 (on the main thread). Fails with the first failing step.
    QCoro::Task<void> install(std::function<void(double)> progress);
    QCoro::Task<void> remove();
    QCoro::Task<void> prepare();
    QCoro::Task<QByteArray> sample(QString text, QString voice);
    // WAV bytes of the text spoken with the voice (a name of the supertonic kind; others speak F1).
    QCoro::Task<QByteArray> read(QString text, QString voice, QString language);

private:
    struct State {
        std::mutex lock; // one engine call at a time
        std::function<std::unique_ptr<SupertonicEngine>()> makeEngine;
        std::shared_ptr<SupertonicEngine> manager;
        QHash<QString, std::shared_ptr<const SupertonicStyle>> styles;
    };

    SupertonicModel model_;
    QNetworkAccessManager* network_;
    std::shared_ptr<State> state_;
};

} // namespace tuvela
