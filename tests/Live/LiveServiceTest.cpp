/*
 * Checks the list of live voice services, their raw names and the titles, key pages and voices
 * that belong to them.
 */
#include "Live/LiveService.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(LiveService, RawValuesRoundTripAndNothingElseNamesAService) {
    EXPECT_EQ(LiveServices::all(), (QList<LiveService>{LiveService::gemini, LiveService::openai}));
    for (const LiveService service : LiveServices::all())
        EXPECT_EQ(LiveServices::from(LiveServices::rawValue(service)), service);
    // The match is exact: a capital letter or a leading space is enough for no service, and the
    // input is not trimmed.
    for (const char* raw : {"mac", "Gemini", "", " openai"})
        EXPECT_EQ(LiveServices::from(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(LiveService, TitlesKeyPagesAndDefaultVoices) {
    EXPECT_EQ(LiveServices::title(LiveService::gemini), "Gemini Live");
    EXPECT_EQ(LiveServices::title(LiveService::openai), "ChatGPT Live");
    EXPECT_TRUE(LiveServices::keysPage(LiveService::gemini).startsWith("https://"));
    EXPECT_TRUE(LiveServices::keysPage(LiveService::gemini).endsWith("/apikey"));
    EXPECT_TRUE(LiveServices::keysPage(LiveService::openai).endsWith("/api-keys"));
    // For women just the first voice is pinned, so later ones may change; the OpenAI men's list is
    // compared whole, order included.
    EXPECT_EQ(LiveServices::women(LiveService::gemini).first(), "Kore");
    EXPECT_EQ(LiveServices::women(LiveService::openai).first(), "marin");
    EXPECT_EQ(LiveServices::men(LiveService::openai), (QStringList{"cedar", "ash", "verse"}));
}

} // namespace
} // namespace tuvela
