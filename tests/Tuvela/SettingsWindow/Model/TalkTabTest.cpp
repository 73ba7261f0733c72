#include "Printers.h"
#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "Tuvela/SettingsWindow/Model/TalkTab.h"

#include <gtest/gtest.h>

#include <functional>

namespace tuvela {
namespace {

const CardState needsKey = CardState::needs("потрібен ключ");
const CardState needsAddress = CardState::needs("потрібна адреса");

struct Case {
    const char* name;
    std::function<void(Settings&, Facts&)> given;
    std::function<void(const TalkView&)> expect;
};

const QList<Case> cases{
    {"nothing chosen and no recogniser: no card chosen, only the cards",
     [](Settings&, Facts&) {},
     [](const TalkView& v) {
         EXPECT_FALSE(v.talks.chosen);
         EXPECT_EQ(v.talks.columns, 3);
         EXPECT_FALSE(v.live);
         EXPECT_FALSE(v.hearing);
         EXPECT_FALSE(v.speaking);
         ASSERT_EQ(v.talks.cards.size(), 3);
         EXPECT_EQ(v.talks.cards[0].title, "Gemini Live");
         EXPECT_EQ(v.talks.cards[1].title, "ChatGPT Live");
         EXPECT_EQ(v.talks.cards[2].title, "На цьому комп'ютері");
         EXPECT_EQ(v.talks.cards[2].state, CardState::needs("треба завантажити"));
     }},
    {"the recogniser installed: this computer is chosen and both sections show",
     [](Settings&, Facts& f) { f.hearsHere = true; },
     [](const TalkView& v) {
         EXPECT_EQ(v.talks.chosen, "mac");
         ASSERT_TRUE(v.hearing);
         ASSERT_TRUE(v.speaking);
         EXPECT_EQ(v.talks.cards[2].state, CardState::ready());
         EXPECT_EQ(v.hearing->recognizers.cards[0].state, CardState::ready());
         EXPECT_FALSE(v.hearing->install);
     }},
    {"Gemini Live without a key: key row, four and four voices, the speaking switch",
     [](Settings& s, Facts&) { s.talk = Talk::gemini; },
     [](const TalkView& v) {
         EXPECT_EQ(v.talks.chosen, "gemini");
         EXPECT_EQ(v.talks.cards[0].state, needsKey);
         ASSERT_TRUE(v.live);
         EXPECT_EQ(v.live->account, "gemini");
         EXPECT_TRUE(v.live->keysPage.startsWith("https://"));
         EXPECT_TRUE(v.live->speaks);
         EXPECT_EQ(v.live->voice.titles(),
                   QStringList({"Kore", "Aoede", "Leda", "Zephyr", "Charon", "Puck", "Orus", "Fenrir"}));
         EXPECT_EQ(v.live->voice.options[3].group, "Жіночі");
         EXPECT_EQ(v.live->voice.options[4].group, "Чоловічі");
         EXPECT_EQ(v.live->voice.value(), "Kore");
         EXPECT_FALSE(v.hearing);
     }},
    {"a stored key makes the live card ready",
     [](Settings& s, Facts& f) {
         s.talk = Talk::gemini;
         f.keys["gemini"] = "AIza-stored";
     },
     [](const TalkView& v) { EXPECT_EQ(v.talks.cards[0].state, CardState::ready()); }},
    {"ChatGPT Live shows its voices capitalised and stands for them as listed",
     [](Settings& s, Facts&) {
         s.talk = Talk::openai;
         s.liveVoices["openai"] = "ash";
         s.liveSpeaks = false;
     },
     [](const TalkView& v) {
         ASSERT_TRUE(v.live);
         EXPECT_EQ(v.live->voice.titles(), QStringList({"Marin", "Coral", "Sage", "Cedar", "Ash", "Verse"}));
         EXPECT_EQ(v.live->voice.value(), "ash");
         EXPECT_EQ(v.live->voice.selected, 4);
         EXPECT_FALSE(v.live->speaks);
     }},
    {"the server with an empty address needs it on both cards",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.recognizer = RecognizerKind::server;
         s.serverURL = "";
     },
     [](const TalkView& v) {
         ASSERT_TRUE(v.hearing);
         EXPECT_EQ(v.hearing->recognizers.cards[2].state, needsAddress);
         EXPECT_EQ(v.talks.cards[2].state, needsAddress);
         EXPECT_TRUE(v.hearing->server);
         EXPECT_EQ(v.hearing->recognizers.chosen, "server");
     }},
    {"with an address the server card's line is blank and this computer is ready",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.recognizer = RecognizerKind::server;
         s.serverURL = "https://speech.example/v1/audio/transcriptions";
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.hearing->recognizers.cards[2].state, CardState::unknown());
         EXPECT_EQ(v.talks.cards[2].state, CardState::ready());
         EXPECT_EQ(v.hearing->serverURL, "https://speech.example/v1/audio/transcriptions");
     }},
    {"the system recogniser does not exist here and says so",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.recognizer = RecognizerKind::apple;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.hearing->recognizers.cards[1].state, CardState::needs("недоступно на цьому комп'ютері"));
         EXPECT_EQ(v.talks.cards[2].state, CardState::needs("недоступно на цьому комп'ютері"));
     }},
    {"the recogniser missing: its install row, with the running progress",
     [](Settings& s, Facts& f) {
         s.talk = Talk::mac;
         f.installing["parakeet"] = 0.42;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.hearing->recognizers.cards[0].state, CardState::needs(QString("завантажити, %1 МБ").arg(Parakeet::megabytes)));
         ASSERT_TRUE(v.hearing->install);
         EXPECT_EQ(v.hearing->install->title, "Розпізнавання мови");
         EXPECT_EQ(v.hearing->install->percent, "42 %");
         EXPECT_FALSE(v.hearing->install->removable);
         EXPECT_EQ(v.hearing->language.titles(), QStringList({"Українська", "Російська", "Англійська"}));
         EXPECT_EQ(v.hearing->language.value(), "uk");
     }},
    {"speaking off: the section is the switch alone",
     [](Settings& s, Facts&) { s.talk = Talk::mac; },
     [](const TalkView& v) {
         ASSERT_TRUE(v.speaking);
         EXPECT_FALSE(v.speaking->speak);
         EXPECT_FALSE(v.speaking->kinds);
         EXPECT_FALSE(v.speaking->voiceRow);
     }},
    {"the system voice: its row without a picker, and no note",
     [](Settings& s, Facts& f) {
         s.talk = Talk::mac;
         s.speak = true;
         f.voiceNote = "щось не так";
     },
     [](const TalkView& v) {
         ASSERT_TRUE(v.speaking->kinds);
         EXPECT_EQ(v.speaking->kinds->columns, 2);
         EXPECT_EQ(v.speaking->kinds->chosen, "system");
         EXPECT_EQ(v.speaking->kinds->cards[0].title, "Голос системи");
         EXPECT_TRUE(v.speaking->voiceRow);
         EXPECT_FALSE(v.speaking->names);
         EXPECT_FALSE(v.speaking->account);
         EXPECT_EQ(v.speaking->note, "");
     }},
    {"Azure without a key: the key row and the region, no voice row",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::azure;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->kinds->cards[3].state, needsKey);
         EXPECT_EQ(v.speaking->account, "voice-azure");
         EXPECT_TRUE(v.speaking->keysPage.startsWith("https://"));
         EXPECT_EQ(v.speaking->region, "westeurope");
         EXPECT_FALSE(v.speaking->voiceRow);
     }},
    {"Azure with a key: the voices of the language",
     [](Settings& s, Facts& f) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::azure;
         f.keys["voice-azure"] = "azure-key";
         f.voiceNote = "Azure: потрібен ключ";
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->kinds->cards[3].state, CardState::ready());
         ASSERT_TRUE(v.speaking->voiceRow);
         ASSERT_TRUE(v.speaking->names);
         EXPECT_EQ(v.speaking->names->titles(), QStringList({"Поліна", "Остап"}));
         EXPECT_EQ(v.speaking->note, "Azure: потрібен ключ");
     }},
    {"another language: other Azure voices, a stored voice not among them falls back to the first",
     [](Settings& s, Facts& f) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::azure;
         s.voiceNames["azure"] = "Ostap";
         s.language = "en";
         f.keys["voice-azure"] = "azure-key";
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->names->titles(), QStringList({"Ava", "Andrew"}));
         EXPECT_EQ(v.speaking->names->value(), "Ava");
     }},
    {"Google: key row without a region",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::google;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->account, "voice-google");
         EXPECT_FALSE(v.speaking->region);
         EXPECT_FALSE(v.speaking->voiceRow);
     }},
    {"Supertonic not installed: its offer, no voice row",
     [](Settings& s, Facts&) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::supertonic;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->kinds->cards[1].state, CardState::needs(QString("завантажити, %1 МБ").arg(Supertonic::megabytes)));
         ASSERT_TRUE(v.speaking->install);
         EXPECT_EQ(v.speaking->install->shows, InstallRow::Shows::offer);
         EXPECT_TRUE(v.speaking->install->removable);
         EXPECT_FALSE(v.speaking->voiceRow);
     }},
    {"Supertonic installed: installed and removable, ten voices in two groups",
     [](Settings& s, Facts& f) {
         s.talk = Talk::mac;
         s.speak = true;
         s.voiceKind = VoiceKind::supertonic;
         s.voiceNames["supertonic"] = "M2";
         f.speaksHere = true;
     },
     [](const TalkView& v) {
         EXPECT_EQ(v.speaking->install->shows, InstallRow::Shows::installed);
         ASSERT_TRUE(v.speaking->names);
         EXPECT_EQ(v.speaking->names->options.size(), 10);
         EXPECT_EQ(v.speaking->names->options[0].title, "Жіночий 1");
         EXPECT_EQ(v.speaking->names->options[5].group, "Чоловічі");
         EXPECT_EQ(v.speaking->names->value(), "M2");
     }},
};

TEST(TalkTab, ViewFollowsTheSettingsAndFacts) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        Facts facts;
        c.given(settings, facts);
        c.expect(TalkTab::view(settings, facts));
    }
}

TEST(TalkTab, EditsChangeOneFieldEach) {
    const Settings base;
    EXPECT_EQ(TalkTab::pickTalk(base, Talk::openai).talk, Talk::openai);
    const Settings voiced = TalkTab::pickLiveVoice(base, LiveService::openai, "cedar");
    EXPECT_EQ(voiced.liveVoices, (QMap<QString, QString>{{"openai", "cedar"}}));
    EXPECT_EQ(voiced.liveVoice(LiveService::openai), "cedar");
    EXPECT_EQ(TalkTab::pickVoiceName(base, VoiceKind::google, "Puck").voiceName(VoiceKind::google), "Puck");
    Settings expected = base;
    expected.recognizer = RecognizerKind::server;
    EXPECT_EQ(TalkTab::pickRecognizer(base, RecognizerKind::server), expected);
}

TEST(TalkTab, CapitalisesEveryWord) {
    EXPECT_EQ(TalkTab::capitalised("marin"), "Marin");
    EXPECT_EQ(TalkTab::capitalised("VERSE"), "Verse");
    EXPECT_EQ(TalkTab::capitalised("two words"), "Two Words");
}

} // namespace
} // namespace tuvela
