#include "SpeechInput/hearing/RecognizerKind.h"
#include "SpeechInput/speaking/VoiceKind.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(Kinds, OnlyExactRawValuesName) {
    for (const RecognizerKind kind : RecognizerKinds::all())
        EXPECT_EQ(RecognizerKinds::from(RecognizerKinds::rawValue(kind)), kind);
    EXPECT_EQ(RecognizerKinds::from("Apple"), std::nullopt);
    EXPECT_EQ(RecognizerKinds::from("apple"), RecognizerKind::apple);
    for (const VoiceKind kind : VoiceKinds::all())
        EXPECT_EQ(VoiceKinds::from(VoiceKinds::rawValue(kind)), kind);
    EXPECT_EQ(VoiceKinds::from("Google"), std::nullopt);
}

TEST(Kinds, VoicesOfEachKindAndLanguage) {
    const struct {
        VoiceKind kind;
        const char* language;
        QStringList ids;
    } cases[] = {
        {VoiceKind::system, "uk", {}},
        {VoiceKind::azure, "uk", {"Polina", "Ostap"}},
        {VoiceKind::azure, "", {"Polina", "Ostap"}},
        {VoiceKind::azure, "de", {"Polina", "Ostap"}},
        {VoiceKind::azure, "ru", {"Svetlana", "Dmitry"}},
        {VoiceKind::azure, "en", {"Ava", "Andrew"}},
        {VoiceKind::google, "en", {"Kore", "Aoede", "Leda", "Zephyr", "Charon", "Puck", "Orus", "Fenrir"}},
        {VoiceKind::supertonic, "uk", {"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"}},
    };
    for (const auto& c : cases) {
        QStringList ids;
        for (const VoiceKinds::Name& name : VoiceKinds::names(c.kind, c.language))
            ids.append(name.id);
        EXPECT_EQ(ids, c.ids) << VoiceKinds::rawValue(c.kind).toStdString() << " " << c.language;
    }
    const auto supertonic = VoiceKinds::names(VoiceKind::supertonic, "uk");
    EXPECT_EQ(supertonic[5], (VoiceKinds::Name{"M1", "Чоловічий 1", false}));
    EXPECT_EQ(VoiceKinds::names(VoiceKind::azure, "ru")[0].title, "Світлана");
}

} // namespace
} // namespace tuvela
