#include "SpeechInput/Sherpa.h"

#include "Kernel/Places.h"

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
    if (!set.isEmpty())
        return deps(set);
    // An installed program uses only what it carries: its source tree may be gone or moved.
    if (auto bundle = runningInstall())
        return installed(*bundle);
    return deps(QString::fromUtf8(TUVELA_SPEECH_DEPS_DEFAULT));
}

SherpaPlace SherpaPlace::deps(const QString& folder) {
    const QDir dir(folder);
    return {dir.filePath("node_modules/sherpa-onnx-linux-x64/libsherpa-onnx-c-api.so"), dir.filePath("silero_vad.onnx")};
}

SherpaPlace SherpaPlace::installed(const QString& bundle) {
    const QDir dir(bundle + QStringLiteral("/lib/speech"));
    return {dir.filePath("libsherpa-onnx-c-api.so"), dir.filePath("silero_vad.onnx")};
}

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

namespace {
struct Shared {
    std::shared_ptr<const SherpaApi> api;
    QString file, why;
};
const Shared& loaded() {
    static std::once_flag once;
    static Shared shared;
    std::call_once(once, [] {
        shared.file = SherpaPlace::standard().library();
        shared.api = Sherpa::load(shared.file, &shared.why);
    });
    return shared;
}
} // namespace

std::shared_ptr<const SherpaApi> Sherpa::shared() { return loaded().api; }

QString Sherpa::status() {
    const Shared& shared = loaded();
    if (shared.api)
        return QStringLiteral("speech toolkit %1 from %2").arg(QString::fromLatin1(version), shared.file);
    return QStringLiteral("speech toolkit: none, ") + shared.why;
}

} // namespace tuvela
