/*
 * Checks how a settings value is read from JSON, written back, queried and stored. Decoding begins
 * with the defaults and takes over only values it can read, so the tests compare the result with a
 * default-built value or with one changed by hand. The queries that follow look up the stored maps
 * by the raw name of a kind and fall back when an entry is absent or does not fit. The last tests
 * go through a file shared with other flags, and through the hot key and talk names.
 */
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tuvela {
namespace {

// Malformed bytes make nlohmann throw here, so a broken encoding fails the calling test instead of
// giving an empty object.
nlohmann::json parsed(const QByteArray& bytes) { return nlohmann::json::parse(bytes.begin(), bytes.end()); }

TEST(Settings, NothingStoredGivesEveryDefaultAndEighteenKeys) {
    const Settings settings = Settings::decode({});
    EXPECT_EQ(settings, Settings{});
    EXPECT_EQ(settings.brain, BrainKind::codex);
    EXPECT_FALSE(settings.talk);
    EXPECT_FALSE(settings.records);
    EXPECT_TRUE(settings.liveSpeaks);
    EXPECT_EQ(settings.language, "uk");
    EXPECT_TRUE(settings.serverURL.startsWith("https://"));
    EXPECT_TRUE(settings.serverURL.endsWith("/v1/audio/transcriptions"));
    EXPECT_EQ(settings.azureRegion, "westeurope");
    EXPECT_EQ(settings.hotKey, HotKey::optionShift);

    // An optional that is not set is left out rather than written as null: of the 20 fields set in
    // the round trip below, talk and records are absent here, which leaves 18.
    const auto object = parsed(settings.encode());
    EXPECT_EQ(object.size(), 18u);
    EXPECT_FALSE(object.contains("talk"));
    EXPECT_FALSE(object.contains("records"));
    // Text that is no JSON and JSON that is no object end the same way, in plain defaults and
    // without an exception.
    EXPECT_EQ(Settings::decode("not json"), Settings{});
    EXPECT_EQ(Settings::decode("[1,2]"), Settings{});
}

// A key lost in encode or decode shows only when its value here differs from the default, so a new
// field needs its own line with such a value.
TEST(Settings, EveryFieldRoundTrips) {
    Settings settings;
    settings.brain = BrainKind::openrouter;
    settings.models = {{"openrouter", "maker/own"}, {"codex", "gpt-6-luna"}};
    settings.efforts = {{"codex", Effort::xhigh}};
    settings.talk = Talk::openai;
    settings.liveVoices = {{"openai", "ash"}};
    settings.liveSpeaks = false;
    settings.brainHost = "studio";
    settings.recognizer = RecognizerKind::server;
    settings.language = "en";
    settings.serverURL = "https://speech.example/v1/audio/transcriptions";
    settings.serverModel = "whisper";
    settings.speak = true;
    settings.voiceKind = VoiceKind::azure;
    settings.voiceNames = {{"azure", "Ava"}};
    settings.azureRegion = "northeurope";
    settings.folders = {"/notes", "studio:/srv/notes"};
    settings.hosts = "studio, box";
    settings.rules = "one\ntwo";
    settings.hotKey = HotKey::commandShift;
    settings.records = "records@box";
    EXPECT_EQ(Settings::decode(settings.encode()), settings);
}

// Each key decodes on its own: a bad value keeps that field's default, the others still read.
TEST(Settings, OneBadValueKeepsOnlyItsOwnDefault) {
    // Most rows pair a bad value with a good neighbour, to show that decoding goes on after the
    // failure. The JSON text doubles as the failure message.
    struct Case {
        const char* json;
        std::function<bool(const Settings&)> holds;
    };
    // Lists and maps are taken whole or not at all: the entry "max" also discards the good "high"
    // for codex, and the 3 discards "/a". A number is no boolean, so speak stays false on 1. For
    // records an empty string counts as a set value, while null leaves it unset.
    const Case cases[] = {
        {R"({"brain":"Codex","hosts":"a"})", [](const Settings& s) { return s.brain == BrainKind::codex && s.hosts == "a"; }},
        {R"({"hotKey":"alt","rules":"r"})", [](const Settings& s) { return s.hotKey == HotKey::optionShift && s.rules == "r"; }},
        // A stored choice stays as stored, even the one that is no longer the default.
        {R"({"hotKey":"option"})", [](const Settings& s) { return s.hotKey == HotKey::option; }},
        {R"({"efforts":{"codex":"high","claude":"max"},"speak":true})",
         [](const Settings& s) { return s.efforts.isEmpty() && s.speak; }},
        {R"({"folders":["/a",3],"language":"ru"})", [](const Settings& s) { return s.folders.isEmpty() && s.language == "ru"; }},
        {R"({"models":{"codex":1},"brain":"claude"})",
         [](const Settings& s) { return s.models.isEmpty() && s.brain == BrainKind::claude; }},
        {R"({"liveSpeaks":"no","speak":1,"brainHost":null})",
         [](const Settings& s) { return s.liveSpeaks && !s.speak && s.brainHost.isEmpty(); }},
        {R"({"talk":null,"records":null})", [](const Settings& s) { return !s.talk && !s.records; }},
        {R"({"talk":"mac","records":""})", [](const Settings& s) { return s.talk == Talk::mac && s.records == QString(); }},
        {R"({"recognizer":"Apple","voiceKind":"google"})",
         [](const Settings& s) { return s.recognizer == RecognizerKind::parakeet && s.voiceKind == VoiceKind::google; }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(Settings::decode(c.json))) << c.json;
}

TEST(Settings, OlderRecordsAreUpgraded) {
    const Settings old = Settings::decode(R"({"brain":"claude","hosts":"server","knowledge":"server:/notes"})");
    Settings expected;
    expected.brain = BrainKind::claude;
    expected.hosts = "server";
    expected.folders = {"server:/notes"};
    EXPECT_EQ(old, expected);

    // The old knowledge key counts only when folders is absent. A folders key that is empty or of
    // the wrong type still wins, and an empty knowledge adds no folder.
    EXPECT_TRUE(Settings::decode(R"({"knowledge":"server:/notes","folders":[]})").folders.isEmpty());
    EXPECT_TRUE(Settings::decode(R"({"knowledge":"server:/notes","folders":"x"})").folders.isEmpty());
    EXPECT_TRUE(Settings::decode(R"({"knowledge":""})").folders.isEmpty());

    // The effort ending is cut from the gemini name, but the codex name keeps its "-low".
    const Settings models = Settings::decode(R"({"models":{"gemini":"gemini-4-neon-low","codex":"gpt-6-luna-low"}})");
    EXPECT_EQ(models.models.value("gemini"), "gemini-4-neon");
    EXPECT_EQ(models.models.value("codex"), "gpt-6-luna-low");
    // The upgrade goes one way: the old key is read but not written again.
    EXPECT_FALSE(parsed(old.encode()).contains("knowledge"));
}

TEST(Settings, ModelAndEffortFallBackToWhatTheKindOffers) {
    Settings s;
    s.brain = BrainKind::openrouter;
    s.models = {{"openrouter", "maker/own"}, {"codex", "gpt-7"}};
    EXPECT_EQ(s.model(), "maker/own");
    // For openrouter a name of the maker/model form is accepted without being a known one; without
    // the slash it falls back. Codex is stricter: "gpt-7" gives way to the default, "gpt-6-luna"
    // is kept.
    s.models["openrouter"] = "no-slash";
    EXPECT_EQ(s.model(), "anthropic/claude-haiku-5.5");
    s.brain = BrainKind::codex;
    EXPECT_EQ(s.model(), "gpt-6.1-terra");
    s.models["codex"] = "gpt-6-luna";
    EXPECT_EQ(s.model(), "gpt-6-luna");

    s.brain = BrainKind::gemini;
    s.models["gemini"] = "gemini-4-carbon";
    s.efforts["gemini"] = Effort::xhigh;
    // An effort that gemini does not offer is not treated like an absent one: xhigh becomes high,
    // while no entry at all gives low.
    EXPECT_EQ(s.effort(), Effort::high);
    s.efforts.remove("gemini");
    EXPECT_EQ(s.effort(), Effort::low);
    s.efforts["gemini"] = Effort::medium;
    EXPECT_EQ(s.effort(), Effort::medium);
}

TEST(Settings, EffectiveHostAndHostList) {
    // These stand in for the check whether a brain is installed on this computer. An empty host
    // means this computer.
    const auto missing = [](BrainKind) { return false; };
    const auto present = [](BrainKind) { return true; };
    Settings s;
    s.hosts = "studio, box";
    EXPECT_EQ(s.effectiveHost(missing), "studio");
    EXPECT_EQ(s.effectiveHost(present), "");
    // A host chosen by hand wins even when the brain is installed here; the first listed host is
    // only the fallback for a missing one.
    s.brainHost = "mini";
    EXPECT_EQ(s.effectiveHost(present), "mini");
    s.brain = BrainKind::openrouter;
    // Openrouter ignores both the missing program and the chosen "mini".
    EXPECT_EQ(s.effectiveHost(missing), "");
    s.brain = BrainKind::claude;
    s.brainHost.clear();
    s.hosts.clear();
    EXPECT_EQ(s.effectiveHost(missing), "");

    // Commas and spaces separate and empty pieces vanish, but a tab is part of the name, so the
    // last entry is "\td".
    s.hosts = ",, a,b  c ,\td,";
    EXPECT_EQ(s.hostList(), (QStringList{"a", "b", "c", "\td"}));
}

TEST(Settings, VoicesFallBackToTheFirstOffered) {
    Settings s;
    EXPECT_EQ(s.voiceName(VoiceKind::system), "");
    // Which voices are offered depends on the language: Svetlana is refused under the default "uk"
    // and gives Polina, then is accepted under "ru".
    s.voiceNames = {{"azure", "Svetlana"}, {"google", "Puck"}};
    EXPECT_EQ(s.voiceName(VoiceKind::azure), "Polina");
    s.language = "ru";
    EXPECT_EQ(s.voiceName(VoiceKind::azure), "Svetlana");
    EXPECT_EQ(s.voiceName(VoiceKind::google), "Puck");
    EXPECT_EQ(s.voiceName(VoiceKind::supertonic), "F1");

    EXPECT_EQ(s.liveVoice(LiveService::gemini), "Kore");
    // Kore is a gemini voice, so storing it for openai falls back to marin.
    s.liveVoices = {{"gemini", "Puck"}, {"openai", "Kore"}};
    EXPECT_EQ(s.liveVoice(LiveService::gemini), "Puck");
    EXPECT_EQ(s.liveVoice(LiveService::openai), "marin");
}

TEST(Settings, RenamingAndRemovingAComputer) {
    Settings base;
    base.hosts = "server, box";
    base.folders = {"server:/notes", "/local", "serverless:/x", "box:/y"};
    base.brainHost = "server";
    base.records = "server";

    Settings removed = base;
    // A name that is blank after trimming removes the computer, with its folders, its place as
    // brain host and its records. "serverless:/x" stays, because the whole name before the colon
    // must match.
    removed.rename("server", "  ");
    EXPECT_EQ(removed.hosts, "box");
    EXPECT_EQ(removed.folders, (QStringList{"/local", "serverless:/x", "box:/y"}));
    EXPECT_EQ(removed.brainHost, "");
    EXPECT_FALSE(removed.records);

    Settings merged = base;
    // Renaming to a name already in the list merges the two, so box appears once.
    merged.rename("server", "box");
    EXPECT_EQ(merged.hosts, "box");
    EXPECT_EQ(merged.folders, (QStringList{"box:/notes", "/local", "serverless:/x", "box:/y"}));
    EXPECT_EQ(merged.brainHost, "box");
    EXPECT_EQ(merged.records, "box");

    Settings renamed = base;
    // Commas and outer spaces are dropped from the new name, since they would split it in the host
    // list: " stu,dio " becomes "studio". The list is written back with spaces.
    renamed.rename("server", " stu,dio ");
    EXPECT_EQ(renamed.hosts, "studio box");
    EXPECT_EQ(renamed.folders.first(), "studio:/notes");

    Settings same = base;
    // Once cleaned this is the old name, so nothing may change, not even the comma in hosts.
    same.rename("server", " ser,ver ");
    EXPECT_EQ(same, base);
}

TEST(Settings, SavedAtomicallyBesideOtherDefaults) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Tuvela/defaults.json");
    Defaults defaults(file);
    EXPECT_EQ(Settings::load(defaults), Settings{});
    // Written before the settings, so that a save which replaced the whole file instead of merging
    // into it would lose this flag.
    ASSERT_TRUE(defaults.setFlag("quickModel", true));

    Settings s;
    s.talk = Talk::gemini;
    s.records = "me@box";
    ASSERT_TRUE(s.save(defaults));
    EXPECT_FALSE(QFile::exists(file + ".tmp"));

    // A second object has to read the file, so the values cannot come from the first one's memory.
    Defaults again(file);
    EXPECT_EQ(Settings::load(again), s);
    EXPECT_EQ(again.flag("quickModel"), true);
    EXPECT_EQ(again.flag("missing"), std::nullopt);
}

TEST(HotKey, LabelsAndModifiers) {
    EXPECT_EQ(HotKeys::label(HotKey::option), "Alt+Пробіл");
    EXPECT_EQ(HotKeys::label(HotKey::commandShift), "Super+Shift+Пробіл");
    EXPECT_EQ(HotKeys::modifiers(HotKey::optionShift), HotKeys::modifiers(HotKey::option) | 1u);
    // Raw names are what gets stored, so each key must be found again from its own.
    for (const HotKey key : HotKeys::all())
        EXPECT_EQ(HotKeys::from(HotKeys::rawValue(key)), key);
    EXPECT_EQ(Talks::from("Mac"), std::nullopt);
    EXPECT_EQ(Talks::service(Talk::openai), LiveService::openai);
}

} // namespace
} // namespace tuvela
