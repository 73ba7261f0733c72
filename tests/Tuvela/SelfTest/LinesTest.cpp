#include "Tuvela/SelfTest/HearingScenario.h"
#include "Tuvela/SelfTest/Lines.h"
#include "Tuvela/SelfTest/Meter.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(SelfTestLines, ACheckLineIsVerdictNameAndOneLineDetail) {
    struct Case {
        bool holds;
        QString detail;
        QString line;
    } cases[] = {
        {true, "", "PASS the name "},
        {false, "seen", "FAIL the name seen"},
        {true, "first\nsecond", "PASS the name first | second"},
        {true, QString(500, 'x'), "PASS the name " + QString(400, 'x')},
        // A letter with its combining accent is one character of the 400.
        {true, QString(399, 'x') + QStringLiteral("е\u0301z"), "PASS the name " + QString(399, 'x') + QStringLiteral("е\u0301")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines::check(c.holds, "the name", c.detail), c.line) << c.detail.left(20).toStdString();
}

TEST(SelfTestLines, SkipNamesTheScenarioAndItsReason) {
    EXPECT_EQ(Lines::skip("Chrome", ""), "SKIP Chrome");
    EXPECT_EQ(Lines::skip("hearing", "no sound"), "SKIP hearing: no sound");
}

TEST(SelfTestLines, OnlyARunThatCheckedSomethingAndFailedNothingPasses) {
    EXPECT_EQ(Lines::verdict(3, 0), "ALL PASS");
    EXPECT_EQ(Lines::verdict(3, 2), "FAILED: 2");
    EXPECT_EQ(Lines::verdict(0, 0), "FAILED: 1");
}

TEST(SelfTestLines, NumberReadsTheFirstMatchingLineThatBeginsWithDigits) {
    const QString state = "window\nAXTextArea text\n12 AXTextArea body\n13 AXTextArea other";
    EXPECT_EQ(Lines::number(state, "AXTextArea"), 12);
    EXPECT_EQ(Lines::number(state, "AXButton"), std::nullopt);
    // Arabic-Indic digits are numerals but not a number the body lists.
    EXPECT_EQ(Lines::number(QStringLiteral("\u0663 AXButton =\n7 AXButton ="), "AXButton"), 7);
    EXPECT_EQ(Lines::number("99999999999 AXButton", "AXButton"), std::nullopt);
}

TEST(SelfTestFolder, AMissingFolderIsMadeAndAnUnwritableOneIsReported) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("a/b");
    EXPECT_EQ(prepareFolder(fresh), std::nullopt);
    EXPECT_TRUE(QDir(fresh).exists());
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_NE(prepareFolder(dir.filePath("file/sub")), std::nullopt);
    EXPECT_NE(prepareFolder(""), std::nullopt);
}

TEST(LoadMeter, TheProcessTimeIsReadFromItsStatLine) {
    // utime 250 and stime 50 ticks at 100 a second; the name holds a space and a parenthesis.
    const QString stat = "4242 (X (vfb) S 1 4242 4242 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 1 0 100 0 0";
    EXPECT_EQ(Meter::statSeconds(stat, 100), 3.0);
    EXPECT_EQ(Meter::statSeconds("4242 (Xvfb) S 1", 100), std::nullopt);
    EXPECT_EQ(Meter::statSeconds("garbage", 100), std::nullopt);
}

TEST(LoadMeter, TheLineGivesOneDecimalForUsAndNoneForTheServer) {
    EXPECT_EQ(Meter::line("the face, silent", 0.04, 2.6), "LOAD the face, silent: 0.0 % of a core, the X server 3 %");
}

TEST(HearingVerdict, EveryWindowNeedsMoreThanHalfOfTheSecondBefore) {
    struct Case {
        int before;
        QList<int> windows;
        bool holds;
    } cases[] = {
        {4, {3, 3, 3, 3, 3, 3}, true},
        {4, {3, 3, 2, 3, 3, 3}, false},
        {1, {1, 1, 1, 1, 1, 1}, true},
        {4, {4, 0, 4, 4, 4, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hearsOn(c.before, c.windows), c.holds) << c.before;
}

} // namespace
} // namespace tuvela
