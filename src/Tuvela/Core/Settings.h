#pragma once

#include "Live/LiveService.h"
#include "SpeechInput/hearing/RecognizerKind.h"
#include "SpeechInput/speaking/VoiceKind.h"
#include "Assistant/BrainKind.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tuvela {

class Defaults;

// How the owner talks to the assistant: a live service, or listening on this computer.
enum class Talk { gemini, openai, mac };

namespace Talks {
const QList<Talk>& all();
QString rawValue(Talk talk);
std::optional<Talk> from(const QString& raw);
// The live service a talk mode names; none for `mac`.
std::optional<LiveService> service(Talk talk);
} // namespace Talks

// The modifiers of the global hot key; the key itself is always Space.
enum class HotKey { option, control, commandShift, optionShift };

namespace HotKeys {
const QList<HotKey>& all();
QString rawValue(HotKey key);
std::optional<HotKey> from(const QString& raw);
// The X11 modifier mask to grab Space with (Mod1 is Alt, Mod4 Super).
unsigned modifiers(HotKey key);
QString label(HotKey key);
// What the menu and the general tab say while another program holds the combination.
QString taken(HotKey key);
} // namespace HotKeys

// Every persisted choice of the owner. Stored as one JSON object under "settings" in the user
// defaults; API keys are never part of it.
struct Settings {
    BrainKind brain = BrainKind::codex;
    QMap<QString, QString> models;
    QMap<QString, Effort> efforts;
    std::optional<Talk> talk;
    QMap<QString, QString> liveVoices;
    bool liveSpeaks = true;
    QString brainHost;
    RecognizerKind recognizer = RecognizerKind::parakeet;
    QString language = QStringLiteral("uk");
    QString serverURL = QStringLiteral("https://api.openai.com/v1/audio/transcriptions");
    QString serverModel = QStringLiteral("gpt-4o-mini-transcribe");
    bool speak = false;
    VoiceKind voiceKind = VoiceKind::system;
    QMap<QString, QString> voiceNames;
    QString azureRegion = QStringLiteral("westeurope");
    QStringList folders;
    QString hosts;
    QString rules;
    // Alt+Space opens the window menu of the usual window managers: a default of it fails on the
    // first start.
    HotKey hotKey = HotKey::optionShift;
    std::optional<QString> records;

    bool operator==(const Settings&) const = default;

    // Each key on its own: a missing or unreadable value keeps its default. Data that is not a
    // JSON object gives the defaults.
    static Settings decode(const QByteArray& json);
    QByteArray encode() const;

    static Settings load(const Defaults& defaults);
    bool save(Defaults& defaults) const;

    // The effective model id of the chosen brain.
    QString model() const;
    Effort effort() const;
    // The computer the brain's agent program runs on; empty for this one. `installed` tells
    // whether a kind's program is here.
    QString effectiveHost(const std::function<bool(BrainKind)>& installed = static_cast<bool (*)(BrainKind)>(isInstalled)) const;
    QStringList hostList() const;
    QString voiceName(VoiceKind kind) const;
    QString liveVoice(LiveService service) const;
    // Renames one computer everywhere the record names it, or removes it when the new name is
    // empty.
    void rename(const QString& old, const QString& text);
};

} // namespace tuvela
