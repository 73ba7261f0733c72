#pragma once

#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <optional>

namespace tuvela {

// How the owner talks: a live service, or this computer's recogniser and voice.
struct TalkView {
    CardGrid talks;

    // Only while a live service is the chosen talk.
    struct Live {
        LiveService service = LiveService::gemini;
        QString account;
        QString keysPage;
        Picker<QString> voice;
        bool speaks = true;
        bool operator==(const Live&) const = default;
    };
    std::optional<Live> live;

    // The next two only while talking on this computer.
    struct Hearing {
        CardGrid recognizers;
        std::optional<InstallRow> install;
        bool server = false; // the address, model and key rows of the speech server
        QString serverURL;
        QString serverModel;
        Picker<QString> language;
        bool operator==(const Hearing&) const = default;
    };
    std::optional<Hearing> hearing;

    struct Speaking {
        bool speak = false;
        // The rest only while answers are spoken.
        std::optional<CardGrid> kinds;
        std::optional<InstallRow> install;
        std::optional<QString> account; // the cloud voice's key
        QString keysPage;
        std::optional<QString> region; // Azure only
        bool voiceRow = false;
        std::optional<Picker<QString>> names; // none for the system voice
        QString note;                         // the voice's last trouble, in orange
        bool operator==(const Speaking&) const = default;
    };
    std::optional<Speaking> speaking;

    bool operator==(const TalkView&) const = default;
};

namespace TalkTab {

inline const QString sample = QStringLiteral("Привіт, я Тувела. Скажи, що відкрити, кому написати чи що знайти.");

// The settings' talk mode; when unset, this computer while its recogniser is installed.
std::optional<Talk> chosen(const Settings& settings, const Facts& facts);
// The state of the "this computer" card.
CardState macHears(const Settings& settings, const Facts& facts);
TalkView view(const Settings& settings, const Facts& facts);
// "marin" shows as "Marin".
QString capitalised(const QString& name);

Settings pickTalk(Settings settings, Talk talk);
Settings pickLiveVoice(Settings settings, LiveService service, const QString& name);
Settings pickRecognizer(Settings settings, RecognizerKind kind);
Settings pickVoiceKind(Settings settings, VoiceKind kind);
Settings pickVoiceName(Settings settings, VoiceKind kind, const QString& id);

} // namespace TalkTab

} // namespace tuvela
