/*
 * Draws the settings window tab by tab into PNG files and checks on the way that no text is cut
 * off. The fixture fills an Owner with varied settings, facts and probe answers before a test
 * makes its window from them. One test saves each tab as seen and its whole column, measuring
 * labels and buttons. The other moves the keyboard focus to a control on each tab and saves the
 * window with its focus ring.
 */
#include "Owner.h"

#include "ProcessKit/Launch.h"
#include "Tuvela/SettingsWindow/Look.h"
#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Page.h"
#include "Tuvela/SettingsWindow/TalkPage.h"

#include <QDir>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// One picture of each tab with settings an owner might have, for looking at: the window as it
// is seen, and the whole of the tab's column.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(TUVELA_PICTURES);
        // Kept before the next line replaces the variable, so that TearDown can put it back for
        // the tests that follow in this process.
        home = qgetenv("HOME");
        ::setenv("HOME", "/home/olena", 1);
        owner.settings.talk = Talk::mac;
        owner.settings.recognizer = RecognizerKind::server;
        owner.settings.serverURL = "https://speech.example.ua/v1/audio/transcriptions";
        owner.settings.speak = true;
        owner.settings.voiceKind = VoiceKind::azure;
        owner.settings.brain = BrainKind::claude;
        owner.settings.hosts = "studio, nas.local";
        owner.settings.brainHost = "studio";
        // One path is long on purpose, to try the room a row has; two others name a host before
        // the colon, so local and remote folders appear together.
        owner.settings.folders = {"/home/olena/Нотатки", "/home/olena/Документи/Проєкти/Тувела/Записи/Наради з командою/2026/дуже-довга-назва-папки",
                                  "studio:/srv/wiki", "nas.local:/volume1/Архів"};
        owner.settings.rules = "- не відправляй, поки я не скажу «відправ»\n- пиши коротко";
        owner.settings.records = "studio";
        owner.settings.hotKey = HotKey::optionShift;
        owner.keys = {{"voice-azure", "azure-key-1234567890"}, {"speech-server", "sk-server-123"}};
        owner.facts.hearsHere = true;
        owner.facts.speaksHere = false;
        owner.facts.voiceNote = "Azure не відповів, читаю голосом системи";
        owner.facts.version = "1.4.2";
        // Newer than the version above it, so the tab has an update to speak of.
        owner.facts.offered = "1.5.0";
        owner.facts.updateNote = "Завантажую 1.5.0…";
        owner.facts.computer = "olena-desk";
        owner.facts.model = "ThinkPad X1 Carbon";
        owner.facts.recordsNote = "Не передано на studio. Спробую ще раз";
        owner.facts.today = {{"claude-sonnet-5", Tokens(41'200, 180'500, 9'800)}, {"gemini-4-neon", Tokens(3'100, 0, 640)}};
        owner.facts.month = {{"claude-sonnet-5", Tokens(1'240'000, 5'600'000, 310'000)},
                             {"anthropic/claude-haiku-5.5", Tokens(88'000, 12'000, 20'500)},
                             {"gemini-4-neon", Tokens(3'100, 0, 640)}};
        // The two hosts from the settings answer differently: "studio" is fine and any other name
        // is refused, so one picture can show both outcomes.
        owner.hostCheck = [](QString host, Cancel) -> QCoro::Task<HostAnswer> {
            if (host == "studio")
                co_return HostAnswer{true, {}};
            // The result is dereferenced at once, so sshTrouble has to return a text for this exit
            // status and message.
            co_return HostAnswer{false, *System::sshTrouble(255, "Permission denied (publickey).", host)};
        };
        owner.installed = [](BrainKind kind) { return kind == BrainKind::claude || kind == BrainKind::codex; };
        // Together with the probe above this gives three situations: Claude is installed and
        // signed in, Codex is installed but not signed in, and the other kinds are not installed.
        owner.signIn = [](BrainKind kind) -> QCoro::Task<bool> { co_return kind == BrainKind::claude; };
    }

    // A failed ASSERT leaves just this function, so the loop that calls it still goes on to the
    // remaining tabs.
    void save(SettingsWindow& window, SettingsTab tab) {
        window.select(tab);
        // Lets the pending layout and paint events of the newly selected tab run; sizes read
        // before that could still be the old ones.
        QCoreApplication::processEvents();
        // Indexed by the raw value of the tab, so the order must follow the enum. The focus test
        // below keeps the same list for its own file names, and both have to change together.
        static const QStringList names{"talk", "work", "knowledge", "usage", "access", "general"};
        const QString name = QString(TUVELA_PICTURES) + "/settings-" + names[SettingsTabs::rawValue(tab)];
        ASSERT_TRUE(window.grab().save(name + ".png"));
        ui::Page* page = window.page(tab);
        // Grabbing the body rather than the page takes in the whole column, including what is
        // scrolled out of sight.
        ASSERT_TRUE(page->body()->grab().save(name + "-full.png"));
        EXPECT_GT(page->body()->height(), 100);
        // Nothing cut: every text shown has the room it asks for.
        for (QLabel* label : page->body()->findChildren<QLabel*>()) {
            // Hidden labels may never have been laid out, and empty ones have no text to cut.
            if (!label->isVisibleTo(page->body()) || label->text().isEmpty())
                continue;
            // A wrapping label may be narrower than its size hint, so what counts is its height at
            // the width it was given: if the text breaks into three lines there, the label must be
            // tall enough for three.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
                continue;
            }
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
        }
        // The same check for buttons, by width alone; icon buttons without a text are left out.
        for (QAbstractButton* button : page->body()->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(page->body()) || button->text().isEmpty())
                continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }

    void TearDown() override { ::setenv("HOME", home.constData(), 1); }

    // The windows are local to the test bodies, so they are gone before this Owner, which their
    // callbacks point to.
    test::Owner owner;
    QByteArray home;
};

TEST_F(Pictures, EveryTab) {
    // The symbols come from their font (scripts/deps.sh installs it); without it they are blank.
    ASSERT_TRUE(QFontMetrics(ui::Look::symbolFont(17)).inFontUcs4(ui::Look::glyph("folder").unicode()));
    SettingsWindow window(owner.links());
    window.show();
    for (const SettingsTab tab : SettingsTabs::all())
        save(window, tab);
}

// Each tab with the keyboard on its first control (a card on the talk tab), for looking at the
// ring that shows where it is.
TEST_F(Pictures, EveryTabWithTheKeyboardShown) {
    SettingsWindow window(owner.links());
    window.show();
    window.activateWindow();
    // Keyboard focus belongs to the active window, so without this wait hasFocus() below could
    // fail however the page behaves.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    static const QStringList names{"talk", "work", "knowledge", "usage", "access", "general"};
    for (const SettingsTab tab : SettingsTabs::all()) {
        window.select(tab);
        QCoreApplication::processEvents();
        QWidget* first = nullptr;
        for (QWidget* widget : window.page(tab)->body()->findChildren<QWidget*>()) {
            // The policy is a set of bits: strong and wheel focus include the Tab bit, while click
            // focus does not and is skipped.
            if (widget->isVisibleTo(&window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
                first = widget;
                break;
            }
        }
        // The second card replaces whatever was found first. value() gives null if there are fewer
        // than two, and the tab is then passed over like one without controls.
        if (tab == SettingsTab::talk)
            first = window.talk()->talks->tiles().value(1);
        if (!first)
            continue; // the usage tab has nothing to choose
        // As after a press of Tab: the style shows its rings once the keyboard has moved.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        first->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // If the focus had not landed, the picture would be saved without its ring and nobody
        // would notice.
        EXPECT_TRUE(first->hasFocus()) << names[SettingsTabs::rawValue(tab)].toStdString();
        ASSERT_TRUE(window.grab().save(QString(TUVELA_PICTURES) + "/settings-" + names[SettingsTabs::rawValue(tab)] +
                                       "-focus.png"));
    }
}

} // namespace
} // namespace tuvela
