#include "Owner.h"
#include "Tuvela/SettingsWindow/Model/StandIns.h"

#include "Tuvela/SettingsWindow/AccessPage.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/Model/HostCheck.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

ui::HostLine* line(ui::AccessPage* page, const QString& host) {
    return static_cast<ui::HostLine*>(page->hosts->row(host));
}

QString answerOf(ui::AccessPage* page, const QString& host) {
    ui::HostLine* row = line(page, host);
    return row && row->answer->isVisibleTo(page) ? row->answer->text() : QString();
}

QString whyOf(ui::AccessPage* page, const QString& host) {
    ui::HostLine* row = line(page, host);
    return row && row->why->isVisibleTo(page) ? row->why->text() : QString();
}

using AccessPageStandIns = test::StandIns;

// The real ssh command line against a stand-in ssh that answers by the host it is given: all
// rows are checked at once, each answer shows as it comes with the cause under the row, the
// silent and the hung host do not answer.
TEST_F(AccessPageStandIns, EveryHostIsCheckedAtOnceOverTheRealCommandLine) {
    const QString ssh = install("ssh", "while [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\n"
                                       "[ \"$1\" = \"--\" ] || exit 9\n"
                                       "case \"$2\" in\n"
                                       "  studio) echo ok ;;\n"
                                       "  banner) echo 'Everything ok today' ;;\n"
                                       "  quiet) exit 0 ;;\n"
                                       "  stranger) echo 'root@stranger: Permission denied (publickey).' >&2; exit 255 ;;\n"
                                       "  hung) /usr/bin/touch \"$DIR/hung\"; exec /bin/sleep 60 ;;\n"
                                       "esac\n");
    test::Owner owner;
    owner.settings.hosts = "studio banner quiet stranger hung";
    auto clock = owner.clock;
    owner.hostCheck = [ssh, clock](QString host, Cancel cancel) {
        return HostCheck::run(std::move(host), std::move(cancel), {ssh, 12}, clock);
    };
    SettingsWindow window(owner.links());
    window.select(SettingsTab::access);
    ui::AccessPage* page = window.access();
    EXPECT_FALSE(page->isChecking()) << "nothing runs before the tab is shown";
    window.show();
    ASSERT_TRUE(test::spinUntil([&] {
        return answerOf(page, "studio") == "відповідає" && answerOf(page, "banner") == "не відповідає" &&
               answerOf(page, "quiet") == "не відповідає" && answerOf(page, "stranger") == "не відповідає" &&
               exists("hung");
    }, 15000));
    EXPECT_EQ(whyOf(page, "studio"), "");
    EXPECT_EQ(whyOf(page, "stranger"), "Комп'ютер stranger не прийняв ключ ssh: додай свій ключ у ~/.ssh/authorized_keys там");
    EXPECT_EQ(whyOf(page, "quiet"), HostCheck::told({{}, {}, 0}, "quiet").trouble);
    EXPECT_EQ(answerOf(page, "hung"), "") << "no answer yet";
    EXPECT_TRUE(page->isChecking());
    // 12 s pass on the check's clock: the hung one gives up (the 2 s poll ticks meanwhile).
    clock->advance(12s);
    ASSERT_TRUE(test::spinUntil([&] { return answerOf(page, "hung") == "не відповідає"; }, 15000));
    EXPECT_EQ(whyOf(page, "hung"), HostCheck::told({{}, {}, SIGTERM, true}, "hung").trouble);
    EXPECT_FALSE(page->isChecking());
}

TEST(AccessPage, HostsAreAddedRenamedAndRemovedAndBadNamesRefused) {
    test::Owner owner;
    owner.settings.hosts = "a, b";
    owner.settings.folders = {"a:/notes", "/here"};
    owner.settings.brainHost = "a";
    SettingsWindow window(owner.links());
    window.select(SettingsTab::access);
    window.show();
    ui::AccessPage* page = window.access();
    EXPECT_EQ(page->hosts->keys(), QStringList({"a", "b"}));

    // Refused: the settings stay, the typed text stays, and the reason shows.
    test::type(page->add->edit(), "c -oProxyCommand=x");
    QTest::keyClick(page->add->edit(), Qt::Key_Return);
    EXPECT_TRUE(owner.writes.isEmpty());
    EXPECT_EQ(page->add->edit()->text(), "c -oProxyCommand=x");
    EXPECT_TRUE(page->refused->isVisibleTo(page));
    EXPECT_TRUE(page->refused->text().contains("-oProxyCommand=x"));

    page->add->edit()->setText("a c");
    QTest::keyClick(page->add->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.settings.hosts, "a b c");
    EXPECT_EQ(page->add->edit()->text(), "");
    EXPECT_FALSE(page->refused->isVisibleTo(page));
    EXPECT_EQ(page->hosts->keys(), QStringList({"a", "b", "c"}));

    ui::LazyField* name = line(page, "a")->name;
    name->edit()->setText("host:22");
    QTest::keyClick(name->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.settings.hosts, "a b c");
    EXPECT_TRUE(page->refused->isVisibleTo(page));
    EXPECT_EQ(name->edit()->text(), "host:22");

    name->edit()->setText(" stu,dio ");
    QTest::mouseClick(name->saveButton(), Qt::LeftButton);
    EXPECT_EQ(owner.settings.hosts, "studio b c");
    EXPECT_EQ(owner.settings.folders, QStringList({"studio:/notes", "/here"}));
    EXPECT_EQ(owner.settings.brainHost, "studio");
    QCoreApplication::processEvents();
    EXPECT_EQ(page->hosts->keys(), QStringList({"studio", "b", "c"}));

    QTest::mouseClick(line(page, "studio")->remove, Qt::LeftButton);
    EXPECT_EQ(owner.settings.hosts, "b c");
    EXPECT_EQ(owner.settings.folders, QStringList({"/here"}));
    EXPECT_EQ(owner.settings.brainHost, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(page->hosts->keys(), QStringList({"b", "c"}));
}

TEST(AccessPage, ANewRowIsCheckedAndAnswersOutliveTheRow) {
    test::Owner owner;
    owner.settings.hosts = "a";
    QStringList asked;
    owner.hostCheck = [&](QString host, Cancel) -> QCoro::Task<HostAnswer> {
        asked << host;
        co_return HostAnswer{host == "a", {}};
    };
    SettingsWindow window(owner.links());
    window.select(SettingsTab::access);
    window.show();
    EXPECT_EQ(asked, QStringList({"a"}));
    EXPECT_EQ(answerOf(window.access(), "a"), "відповідає");
    owner.settings.hosts = "a b";
    window.refresh();
    EXPECT_EQ(asked, QStringList({"a", "b"}));
    EXPECT_EQ(answerOf(window.access(), "b"), "не відповідає");
    // Shown again: every row is checked again.
    window.select(SettingsTab::talk);
    window.select(SettingsTab::access);
    EXPECT_EQ(asked, QStringList({"a", "b", "a", "b"}));
}

} // namespace
} // namespace tuvela
