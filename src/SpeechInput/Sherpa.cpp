#include "SpeechInput/Sherpa.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <mutex>

#ifndef TUVELA_SPEECH_DEPS_DEFAULT
#define TUVELA_SPEECH_DEPS_DEFAULT ""
#endif

namespace tuvela {

SherpaPlace SherpaPlace::standard() {
    const QString set = qEnvironmentVariable("TUVELA_SPEECH_DEPS");
    return {set.isEmpty() ? QString::fromUtf8(TUVELA_SPEECH_DEPS_DEFAULT) : set};
}

QString SherpaPlace::library() const {
    return QDir(folder).filePath("node_modules/sherpa-onnx-linux-x64/libsherpa-onnx-c-api.so");
}

QString SherpaPlace::vadModel() const { return QDir(folder).filePath("silero_vad.onnx"); }

std::shared_ptr<const SherpaApi> Sherpa::load(const QString& path, QString* why) {
    auto fail = [why](QString reason) -> std::shared_ptr<const SherpaApi> {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    if (path.isEmpty() || !QFile::exists(path))
        return fail(QStringLiteral("no speech toolkit at ") + path);
    // Kept open for the life of the process: the handles it gives out outlive any owner.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QString::fromLocal8Bit(dlerror()));
    auto api = std::make_shared<SherpaApi>();
    QString missing;
    auto resolve = [&](auto& slot, const char* name) {
        const QByteArray symbol = QByteArray("SherpaOnnx") + name;
        void* found = dlsym(handle, symbol.constData());
        if (!found && missing.isEmpty())
            missing = QString::fromLatin1(symbol);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(found);
    };
#define TUVELA_RESOLVE(name) resolve(api->name, #name)
    TUVELA_RESOLVE(GetVersionStr);
    TUVELA_RESOLVE(CreateVoiceActivityDetector);
    TUVELA_RESOLVE(DestroyVoiceActivityDetector);
    TUVELA_RESOLVE(VoiceActivityDetectorAcceptWaveform);
    TUVELA_RESOLVE(VoiceActivityDetectorEmpty);
    TUVELA_RESOLVE(VoiceActivityDetectorDetected);
    TUVELA_RESOLVE(VoiceActivityDetectorPop);
    TUVELA_RESOLVE(VoiceActivityDetectorClear);
    TUVELA_RESOLVE(VoiceActivityDetectorReset);
    TUVELA_RESOLVE(CreateOfflineRecognizer);
    TUVELA_RESOLVE(DestroyOfflineRecognizer);
    TUVELA_RESOLVE(CreateOfflineStream);
    TUVELA_RESOLVE(DestroyOfflineStream);
    TUVELA_RESOLVE(AcceptWaveformOffline);
    TUVELA_RESOLVE(DecodeOfflineStream);
    TUVELA_RESOLVE(GetOfflineStreamResult);
    TUVELA_RESOLVE(DestroyOfflineRecognizerResult);
    TUVELA_RESOLVE(CreateOfflineTts);
    TUVELA_RESOLVE(DestroyOfflineTts);
    TUVELA_RESOLVE(OfflineTtsNumSpeakers);
    TUVELA_RESOLVE(OfflineTtsGenerateWithConfig);
    TUVELA_RESOLVE(DestroyOfflineTtsGeneratedAudio);
#undef TUVELA_RESOLVE
    if (!missing.isEmpty())
        return fail(QStringLiteral("the speech toolkit lacks ") + missing);
    // The structures above are this version's; another one may lay them out differently.
    if (QByteArray(api->GetVersionStr()) != version)
        return fail(QStringLiteral("the speech toolkit is version ") + QString::fromLatin1(api->GetVersionStr()));
    return api;
}

std::shared_ptr<const SherpaApi> Sherpa::shared() {
    static std::once_flag once;
    static std::shared_ptr<const SherpaApi> api;
    std::call_once(once, [] { api = load(SherpaPlace::standard().library()); });
    return api;
}

} // namespace tuvela
