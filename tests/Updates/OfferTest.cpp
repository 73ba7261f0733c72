#include "Updates/Offer.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QByteArray manifest(const QString& version, const QString& name, const QString& sha = QString(64, u'a'),
                    const QString& size = "100", const QString& extra = {}) {
    return QStringLiteral(R"({"version":"%1","name":"%2","size":%3,"sha256":"%4","notes":"n"%5})")
        .arg(version, name, size, sha, extra)
        .toUtf8();
}

TEST(Offer, GoodAndBadManifests) {
    struct Case {
        QByteArray bytes;
        bool good;
    };
    const Case cases[] = {
        {manifest("1.2.3", "Tuvela-1.2.3.tgz"), true},
        {manifest("01.02.03", "Tuvela-01.02.03.tgz"), true},
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(64, u'A')), true}, // refused later, at install
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(64, u'a'), "100", R"(,"extra":true)"), true},
        {R"({"notes":"n","sha256":")" + QByteArray(64, 'b') + R"(","size":1,"name":"Tuvela-2.0.0.tgz","version":"2.0.0"})",
         true},
        {manifest("1.2.3", "Tuvela-1.2.3.zip"), false},
        {manifest("1.2.3", "tuvela-1.2.3.tgz"), false},
        {manifest("1.2.3", "Tuvela-1.2.4.tgz"), false},
        {manifest("01.02.03", "Tuvela-1.2.3.tgz"), false},
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(63, u'a')), false},
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(65, u'a')), false},
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(64, u'a'), "\"100\""), false},
        {manifest("1.2.3", "Tuvela-1.2.3.tgz", QString(64, u'a'), "null"), false},
        {R"({"version":"1.2.3","name":"Tuvela-1.2.3.tgz","size":1,"sha256":")" + QByteArray(64, 'a') + R"("})", false},
        {"not json", false},
        {"[]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offer::fromJson(c.bytes).has_value(), c.good) << c.bytes.toStdString();
    for (QString bad : {"1.2", "1.2.3.4", "1..3", "1.2.", "1.2.x", " 1.2.3", "1.2.-1", "1.2.3 ", "+-1.2.3", "1.2.٣"})
        EXPECT_FALSE(Offer::fromJson(manifest(bad, "Tuvela-" + bad + ".tgz")).has_value()) << bad.toStdString();
}

TEST(Offer, VersionsCompareAsThreeNumbers) {
    auto offer = [](const QString& v) { return *Offer::fromJson(manifest(v, "Tuvela-" + v + ".tgz")); };
    EXPECT_TRUE(offer("1.10.0").isNewer("1.9.9"));
    EXPECT_TRUE(offer("2.0.0").isNewer("1.99.99"));
    EXPECT_FALSE(offer("1.2.3").isNewer("1.2.3"));
    EXPECT_FALSE(offer("01.02.03").isNewer("1.2.3"));
    EXPECT_TRUE(offer("1.2.4").isNewer("-0.+2.3"));
    EXPECT_FALSE(offer("9.9.9").isNewer("1.2")); // a running version that is not one is never older
    EXPECT_EQ(Offer::numbers("01.02.03"), (std::array<std::int64_t, 3>{1, 2, 3}));
    EXPECT_FALSE(Offer::numbers("99999999999999999999.0.0").has_value());
}

} // namespace
} // namespace tuvela
