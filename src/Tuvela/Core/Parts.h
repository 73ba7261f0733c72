#pragma once

#include "Assistant/BrainKind.h"
#include "AssistantContracts/Brain.h"
#include "Assistant/Conductor.h"
#include "Chats/Chats.h"
#include "Hands/Mac.h"
#include "Live/LiveService.h"
#include "Live/LiveTalk.h"
#include "Kernel/Clock.h"
#include "MacKit/FrontWatch.h"
#include "People/AddressBook.h"
#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/hearing/Recognizer.h"
#include "SpeechInput/hearing/RecognizerKind.h"
#include "SpeechInput/speaking/Voice.h"
#include "Tuvela/Core/Notebooks.h"
#include "Tuvela/Core/Overlays.h"
#include "Tuvela/Core/Permissions.h"
#include "Updates/Updater.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tuvela {

class Defaults;
class Keychain;
class Log;
class Records;
struct Settings;

// What a brain is made from, as the settings and the notebook give it.
struct BrainOrder {
    BrainKind kind = BrainKind::codex;
    QString model;
    Effort effort = Effort::low;
    QString host;
    QString key;
    QString system;
};

// The two on-device models: the recogniser's and the voice's.
struct OnDevice {
    std::function<bool()> hearsHere = [] { return false; };
    std::function<bool()> speaksHere = [] { return false; };
    using Install = std::function<QCoro::Task<void>(std::function<void(double)> progress)>;
    Install installHearing;
    Install installVoice;
    std::function<QCoro::Task<void>()> removeVoice;
    std::function<QCoro::Task<void>()> prepareVoice;
};

struct ControllerTiming {
    // How long quitting waits for the brain's program to end before the loop ends anyway.
    Duration brainEnds = std::chrono::seconds(6);
    Duration brainLook = std::chrono::milliseconds(20);
};

// Everything the controller owns or uses, chosen in one place: the real parts of this desktop
// (Tuvela/Desktop) or fakes for tests. The makers are called once each, in the controller's own
// order of construction; the stores must outlive the controller.
struct ControllerParts {
    std::shared_ptr<Clock> clock = Clock::system();

    Defaults* defaults = nullptr;
    Keychain* keychain = nullptr;
    Log* log = nullptr;
    Records* records = nullptr;
    Playbook commands;
    WaysFile ways;
    Wishes wishes;
    AddressBook contacts;
    Permissions permissions{{}};
    OnDevice onDevice;

    std::function<std::shared_ptr<Mac>()> mac;
    std::function<std::unique_ptr<Marks>()> marks;
    std::function<std::unique_ptr<Pointing>()> pointer;
    std::function<std::shared_ptr<Updater>(UpdaterStore store)> updater;
    std::function<std::unique_ptr<Ears>()> ears;
    std::function<std::unique_ptr<Voice>()> voice;
    std::function<std::unique_ptr<Chats>()> chats;
    std::function<std::unique_ptr<FrontWatch>()> front;

    // A recogniser of a kind for the settings (the speech server's key given).
    std::function<std::shared_ptr<Recognizer>(RecognizerKind kind, const Settings& settings, const QString& key)>
        recognizer;
    // A live conversation with a service, not started.
    std::function<std::shared_ptr<LiveTalk>(LiveService service, QString key, QString voice, LiveTalk::System system)>
        live;
    // A new brain, not started; throws TuvelaError.
    std::function<std::shared_ptr<Brain>(const BrainOrder& order)> brain = [](const BrainOrder& o) {
        return make(o.kind, o.model, o.effort, o.host, o.key, o.system);
    };
    // Whether a kind's agent program is installed here, and whether the owner is signed in to it.
    std::function<bool(BrainKind)> installed = [](BrainKind kind) { return isInstalled(kind); };
    std::function<QCoro::Task<bool>(BrainKind)> signedIn = [](BrainKind kind) { return isSignedIn(kind); };
    // The name of the sound server's default input, empty without one.
    std::function<QString()> microphone = [] { return QString(); };
    // Ends the application's event loop.
    std::function<void()> quit = [] {};

    ConductorTimings conductorTiming;
    ControllerTiming timing;
};

} // namespace tuvela
