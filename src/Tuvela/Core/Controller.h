#pragma once

#include "Assistant/Conductor.h"
#include "Kernel/Job.h"
#include "Kernel/Tokens.h"
#include "Live/LiveService.h"
#include "MacKit/Shot.h"
#include "People/People.h"
#include "SpeechInput/hearing/Recognizer.h"
#include "SpeechInput/speaking/VoiceKind.h"
#include "Tuvela/Core/Parts.h"
#include "Tuvela/Core/Pulse.h"
#include "Tuvela/Core/Settings.h"
#include "Usage/Usage.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class LiveTalk;

// The hub of the application: owns every part, holds the owner's settings, fills every callback
// slot of the parts below it and switches listening on and off. Lives on the main thread.
//
// The windows read its published state (the getters below) and redraw on `changed`; the face
// also redraws on the pulse's `changed`, which comes after every change of the conductor. They
// write the settings with `setSettings` (a whole copy with one field changed) and call the
// actions; the owner of the windows fills `onAnswer`, `onUnready` and `onHotKey`.
class Controller final : public QObject {
    Q_OBJECT
public:
    // `home` holds "people.json" and "usage.json"; it is not created here.
    Controller(QString home, ControllerParts parts);
    ~Controller() override;

    // --- published state ---
    const Settings& settings() const { return settings_; }
    // Saved at once and acted on; a value equal to the current one changes nothing.
    void setSettings(Settings value);
    bool hearsHere() const { return hearsHere_; }
    bool speaksHere() const { return speaksHere_; }
    // Progress (0 to 1) of each running install: "parakeet", "supertonic".
    const QMap<QString, double>& installing() const { return installing_; }
    // What the last install of each name failed with, until it is started again.
    const QMap<QString, QString>& installFailures() const { return installFailures_; }
    const QString& voiceNote() const { return voiceNote_; }
    void clearVoiceNote();
    const QString& recordsNote() const { return recordsNote_; }
    bool reporting() const { return reporting_; }
    bool updating() const { return updating_; }
    const QString& updateNote() const { return updateNote_; }
    // The chosen talk mode, or `mac` when none is chosen and the on-device model is here.
    std::optional<Talk> chosenTalk() const;
    // The chosen talk mode can start now (its key is kept, its recogniser is here); says nothing.
    bool canTalk() const;
    // The hot key of the settings is ours; false while another program holds it.
    bool hotKeyHeld() const { return hotKeyHeld_; }
    void setHotKeyHeld(bool held);
    VoiceChoice voiceChoice() const;
    static QString version();

    // --- the parts the windows read ---
    Conductor& conductor() { return *conductor_; }
    Pulse& pulse() { return pulse_; }
    Updater& updater() { return *updater_; }
    Usage& usage() { return *usage_; }
    People& people() { return *people_; }
    Voice& voice() { return *voice_; }
    Mac& mac() { return *mac_; }
    const Permissions& permissions() const { return parts_.permissions; }
    // What it was made with (the keychain, the program checks, the notebooks, the clock).
    const ControllerParts& parts() const { return parts_; }
    // The owner's wishes to the makers (the wish petal writes there).
    const Wishes& wishes() const { return parts_.wishes; }
    // A live conversation runs.
    bool isTalking() const { return bool(talk_); }
    // The running live conversation and the kept recogniser, if any.
    const LiveTalk* talk() const { return talk_.get(); }
    const Recognizer* recognizer() const { return recognizer_.get(); }

    // --- filled by the owner of the windows ---
    // Every answer and notice to show; `stays` for a board.
    std::function<void(const QString& text, bool stays)> onAnswer = [](const QString&, bool) {};
    // No talk mode is ready: the settings window opens on its talk tab.
    std::function<void()> onUnready = [] {};
    // The hot-key setting changed.
    std::function<void()> onHotKey = [] {};

    // --- listening ---
    void turnOn();
    void turnOff();

    // --- actions ---
    void remember(const QString& rule);
    QString forget(const QString& words);
    QCoro::Task<QString> report();
    QCoro::Task<void> sendReport();
    void rest();
    // A live talk stops speaking at once, then the current work stops with the note "Зупинився";
    // listening stays on.
    void stopWork();
    QCoro::Task<void> update();
    void markWrong();
    QCoro::Task<void> readContacts(bool ask);
    void startRecords();
    QCoro::Task<void> chooseQuickModel();
    void installParakeet();
    void installSupertonic();
    void removeSupertonic();
    void keyChanged();
    // Books one answer's tokens under the model.
    void took(const Tokens& tokens, const QString& model);
    // Sets the conductor's message, announces it and shows it.
    void tell(const QString& text);
    // Everything off, the brain ended (waited for, boundedly), then the event loop ends.
    QCoro::Task<void> quit();

    // The facts of the makers' report, in order, with the permissions' answers.
    QList<std::pair<QString, QString>> facts(const Permissions::States& granted) const;

signals:
    // After every change of the published state, and when the updater changed.
    void changed();

private:
    void wireConductor();
    void wireMac();
    void wireRest();
    void wireListener();
    void wireNotices();
    std::shared_ptr<Brain> makeBrain();
    void frontChanged(std::int64_t pid);

    void settingsChanged(const Settings& old);
    void restart();
    bool ready(std::optional<Talk> talk);
    QCoro::Task<void> startUp(int session, std::shared_ptr<Recognizer> recognizer, Cancel cancel);
    void startFailed(int session, std::exception_ptr error);
    void startTalk(LiveService service);
    void connectTalk(const std::shared_ptr<LiveTalk>& talk, LiveService service);
    QCoro::Task<void> hearEarly(std::shared_ptr<LiveTalk> talk, int session);
    void overhear(const Samples& samples);
    std::shared_ptr<Recognizer> makeRecognizer(RecognizerKind kind);
    void install(const QString& name, OnDevice::Install work, std::function<void()> done);
    void progress(const QString& name, double fraction);
    void note(const QString& text);
    void setUpdateNote(const QString& text);
    bool isOn() const { return conductor_->phase() != Conductor::Phase::off; }

    QString home_;
    ControllerParts parts_;
    Settings settings_;
    std::shared_ptr<Mac> mac_;
    std::shared_ptr<Marks> marks_;
    std::shared_ptr<Pointing> pointer_;
    Pulse pulse_;
    QString commands_;
    std::shared_ptr<QObject> watchingContacts_;
    std::shared_ptr<Updater> updater_;
    std::unique_ptr<Ears> ears_;
    std::unique_ptr<Voice> voice_;
    std::shared_ptr<Recognizer> recognizer_;
    std::optional<RecognizerKind> recognizerKind_;
    std::shared_ptr<Job<>> switching_;
    // Each turn-on starts a session; only the current one may touch the listener.
    int session_ = 0;
    int earsBy_ = 0;
    QString shownAnswer_;
    std::shared_ptr<LiveTalk> talk_;
    // The last picture the live talk was given; none at each new connection.
    std::optional<Shot> sentPicture_;
    // One early recognition of a live talk runs.
    bool overhearing_ = false;
    QString recordsNote_;
    bool reporting_ = false;
    QMap<QString, double> installing_;
    QMap<QString, QString> installFailures_;
    bool hearsHere_ = false;
    bool speaksHere_ = false;
    QString voiceNote_;
    bool updating_ = false;
    QString updateNote_;
    bool hotKeyHeld_ = true;
    std::unique_ptr<People> people_;
    std::unique_ptr<Usage> usage_;
    std::unique_ptr<Chats> chats_;
    std::shared_ptr<Conductor> conductor_;
    std::unique_ptr<FrontWatch> front_;
};

} // namespace tuvela
