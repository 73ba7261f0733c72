#pragma once

// A phrase spoken by espeak-ng and what the ears made of it, for the tests of real hearing.

#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/hearing/SileroDetector.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tuvela {

// A Ukrainian phrase spoken by espeak-ng, at 16 kHz; empty when espeak-ng is missing.
inline Samples spoken(const QString& text) {
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
        return {};
    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "uk", "--stdout", text});
    espeak.waitForFinished(20000);
    const QByteArray wav = espeak.readAllStandardOutput();
    const qsizetype data = wav.indexOf("data");
    if (wav.size() < 44 || data < 0)
        return {};
    auto u32 = [&](qsizetype at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(wav[at + i]);
        return v;
    };
    const double rate = u32(24);
    std::vector<float> in;
    for (qsizetype at = data + 8; at + 1 < wav.size(); at += 2)
        in.push_back(float(std::int16_t(std::uint8_t(wav[at]) | (std::uint8_t(wav[at + 1]) << 8))) / 32768.0f);
    Samples out;
    for (double t = 0; t < double(in.size() - 1); t += rate / Audio::rate) {
        const auto i = std::size_t(t);
        out.push_back(float(in[i] + (in[i + 1] - in[i]) * (t - double(i))));
    }
    return out;
}

inline Samples withSilence(const Samples& phrase, double before, double after) {
    Samples all(std::size_t(before * Audio::rate), 0.0f);
    all.insert(all.end(), phrase.begin(), phrase.end());
    all.insert(all.end(), std::size_t(after * Audio::rate), 0.0f);
    return all;
}

struct Heard {
    std::atomic<int> starts{0};
    std::atomic<int> partials{0};
    std::atomic<int> levels{0}; // every chunk measured
    std::mutex lock;
    std::vector<std::size_t> phrases;

    void attach(Ears& ears) {
        ears.onSpeechStart = [this] { ++starts; };
        ears.onPartial = [this](const Samples&, bool) { ++partials; };
        ears.onLevel = [this](float) { ++levels; };
        ears.onPhrase = [this](const Samples& s) {
            std::lock_guard guard(lock);
            phrases.push_back(s.size());
        };
    }
    std::vector<std::size_t> got() {
        std::lock_guard guard(lock);
        return phrases;
    }
};

inline const QString phraseText = QStringLiteral("Доброго ранку, увімкни, будь ласка, світло на кухні");

inline bool detectorHere(QString* why) {
    try {
        SileroDetector::shared();
        return true;
    } catch (const std::exception& e) {
        *why = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace tuvela
