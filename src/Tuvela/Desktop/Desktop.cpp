#include "Tuvela/Desktop/Desktop.h"

#include "Hands/Programs.h"
#include "Live/ServerSound.h"
#include "MacKit/overlays/MarksOverlay.h"
#include "MacKit/Platform.h"
#include "MacKit/overlays/Pointer.h"
#include "MacKit/linux/AtspiSystem.h"
#include "SpeechInput/speaking/CloudVoice.h"
#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/SoundOut.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "Tuvela/Core/Defaults.h"
#include "SpeechInput/hearing/AppleSpeech.h"
#include "SpeechInput/hearing/SpeechServer.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Records.h"
#include "Updates/Bundle.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>

namespace tuvela::Desktop {

namespace {

class OverlayMarks final : public Marks {
public:
    explicit OverlayMarks(std::shared_ptr<Clock> clock) : overlay_(std::move(clock)) {
        overlay_.onExpire = [this] { onExpire(); };
    }
    void show(const Drawing& drawing) override { overlay_.show(drawing); }
    void clear(std::optional<int> id) override { overlay_.clear(id); }

private:
    MarksOverlay overlay_;
};

class VisiblePointer final : public Pointing {
public:
    explicit VisiblePointer(std::shared_ptr<Clock> clock) : pointer_(std::move(clock)) {}
    QCoro::Task<bool> go(QPointF target) override {
        const bool arrived = co_await pointer_.go(target);
        co_return arrived;
    }
    void show(const PointerAct& act) override { pointer_.show(act); }
    void hide() override { pointer_.hide(); }

private:
    Pointer pointer_;
};

} // namespace

ControllerParts parts(UpdaterConfig release) {
    ControllerParts p;
    std::shared_ptr<Clock> clock = p.clock;
    p.defaults = &Defaults::shared();
    p.keychain = &Keychain::shared();
    p.log = &Log::shared();
    p.records = &Records::shared();
    p.commands = Playbook::shared();
    p.ways = WaysFile::shared();
    p.wishes = Wishes::shared();
    p.permissions = Permissions::desktop();

    p.onDevice.hearsHere = [] { return Parakeet::isHere(); };
    p.onDevice.speaksHere = [] { return Supertonic::shared().isHere(); };
    p.onDevice.installHearing = [](std::function<void(double)> progress) {
        return Parakeet::install(ParakeetModel::standard(), std::move(progress));
    };
    p.onDevice.installVoice = [](std::function<void(double)> progress) {
        return Supertonic::shared().install(std::move(progress));
    };
    p.onDevice.removeVoice = [] { return Supertonic::shared().remove(); };
    p.onDevice.prepareVoice = [] { return Supertonic::shared().prepare(); };

    p.mac = [clock] {
        Platform platform = Platform::linux();
        return std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(),
                                     Programs::desktop(platform.windows, clock), clock);
    };
    p.marks = [clock]() -> std::unique_ptr<Marks> { return std::make_unique<OverlayMarks>(clock); };
    p.pointer = [clock]() -> std::unique_ptr<Pointing> { return std::make_unique<VisiblePointer>(clock); };
    p.updater = [clock, release](UpdaterStore store) {
        UpdaterConfig config = release;
        const QUrl site(store.read(QStringLiteral("releaseSite")), QUrl::StrictMode);
        if (site.isValid() && !site.isRelative() && !site.host().isEmpty())
            config.site = site;
        return std::make_shared<Updater>(config, std::move(store), clock, Bundle::running());
    };
    p.ears = [clock] { return std::make_unique<Ears>(clock); };
    p.voice = [clock] {
        auto out = std::make_shared<SoundOut>();
        auto cloud = std::make_shared<CloudVoice>(clock);
        Voice::Sound sound = [cloud](QString text, VoiceChoice choice, Cancel cancel) -> QCoro::Task<QByteArray> {
            if (choice.kind == VoiceKind::supertonic) {
                QByteArray wav = co_await Supertonic::shared().read(text, choice.name, choice.language);
                co_return wav;
            }
            QByteArray wav = co_await cloud->sound(text, choice, cancel);
            co_return wav;
        };
        return std::make_unique<Voice>(std::make_shared<Espeak>(out), std::make_shared<WavOut>(out), sound, clock);
    };
    p.chats = [] { return std::make_unique<Chats>(); };
    p.front = [] { return FrontWatch::x11(); };
    p.recognizer = [](RecognizerKind kind, const Settings& settings, const QString& key) -> std::shared_ptr<Recognizer> {
        switch (kind) {
        case RecognizerKind::parakeet: return std::make_shared<Parakeet>();
        case RecognizerKind::apple: return std::make_shared<AppleSpeech>(settings.language);
        case RecognizerKind::server:
            return std::make_shared<SpeechServer>(settings.serverURL, settings.serverModel, key, settings.language);
        }
        return std::make_shared<Parakeet>();
    };
    p.live = [clock](LiveService service, QString key, QString voice, LiveTalk::System system) {
        return LiveTalk::make(LiveServices::wire(service), std::move(key), std::move(voice), std::move(system),
                              std::make_unique<ServerSound>(clock), clock);
    };
    p.microphone = [] {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        return device.isNull() ? QString() : device.description();
    };
    p.quit = [] { QCoreApplication::quit(); };
    return p;
}

} // namespace tuvela::Desktop
