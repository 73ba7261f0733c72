#include "Owner.h"

#include "Tuvela/SettingsWindow/AccessPage.h"
#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/GeneralPage.h"
#include "Tuvela/SettingsWindow/KnowledgePage.h"
#include "Tuvela/SettingsWindow/Look.h"
#include "Tuvela/SettingsWindow/TalkPage.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

TEST(SettingsWindow, OpensOnTheTalkTabAndShowsEveryTabByItsIndex) {
    test::Owner owner;
    SettingsWindow window(owner.links());
    EXPECT_EQ(window.tab(), SettingsTab::talk);
    EXPECT_EQ(window.size(), QSize(560, 640 + 62));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    window.show();
    for (const SettingsTab tab : SettingsTabs::all()) {
        window.select(tab);
        EXPECT_EQ(window.tab(), tab);
        EXPECT_EQ(window.windowTitle(), "Тувела — " + SettingsTabs::title(tab));
        EXPECT_TRUE(window.tabButton(tab)->isChecked());
        EXPECT_EQ(window.tabButton(tab)->text(), SettingsTabs::title(tab));
        EXPECT_TRUE(window.page(tab)->isVisible());
        for (const SettingsTab other : SettingsTabs::all()) {
            if (other != tab) {
                EXPECT_FALSE(window.page(other)->isVisible());
            }
        }
    }
    // A click on a tab's button selects it.
    QTest::mouseClick(window.tabButton(SettingsTab::access), Qt::LeftButton);
    EXPECT_EQ(window.tab(), SettingsTab::access);
}

TEST(SettingsWindow, OnCloseRunsOnceOnALaterTurnAndAClosedWindowOpensAgainAsItWas) {
    test::Owner owner;
    owner.settings.talk = Talk::gemini;
    SettingsWindow window(owner.links());
    window.show();
    int closed = 0;
    window.onClose = [&] { ++closed; };
    ui::KeyField* key = window.talk()->keys["gemini"]->field();
    test::type(key->edit(), "AIza-draft");
    window.close();
    EXPECT_EQ(closed, 0) << "close returns first";
    EXPECT_FALSE(window.isVisible());
    // The callback set at the moment of closing is the one that runs.
    window.onClose = [&] { closed += 100; };
    ASSERT_TRUE(test::spinUntil([&] { return closed != 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);

    window.show();
    EXPECT_EQ(window.tab(), SettingsTab::talk);
    EXPECT_EQ(key->edit()->text(), "AIza-draft") << "unsaved text kept while the window is held";
    EXPECT_EQ(key->draft(), "AIza-draft");

    SettingsWindow plain(owner.links());
    plain.show();
    plain.close();
    QCoreApplication::processEvents();
}

TEST(SettingsWindow, OnlyTheShownAccessTabPollsThePermissions) {
    test::Owner owner;
    SettingsWindow window(owner.links());
    window.show();
    EXPECT_EQ(owner.clock->sleepers(), 0) << "the talk tab polls nothing";
    window.select(SettingsTab::access);
    EXPECT_TRUE(window.access()->isPolling());
    EXPECT_EQ(owner.clock->sleepers(), 1);

    // Granted elsewhere: shown on the next tick, and the contacts are read again.
    auto* mic = static_cast<ui::PermissionLine*>(window.access()->permissions->row("Мікрофон"));
    ASSERT_NE(mic, nullptr);
    EXPECT_TRUE(mic->askButton()->isVisibleTo(window.access()));
    owner.permissions[3].granted = true;
    owner.clock->advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return mic->grantedMark()->isVisibleTo(window.access()); }));
    EXPECT_FALSE(mic->askButton()->isVisibleTo(window.access()));
    EXPECT_EQ(owner.actions.count("readContacts"), 1);
    // An unchanged answer changes nothing.
    ASSERT_TRUE(test::spinUntil([&] { return owner.clock->sleepers() == 1; }));
    owner.clock->advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return owner.clock->sleepers() == 1; }));
    EXPECT_EQ(owner.actions.count("readContacts"), 1);

    window.select(SettingsTab::general);
    EXPECT_FALSE(window.access()->isPolling());
    ASSERT_TRUE(test::spinUntil([&] { return owner.clock->sleepers() == 0; }));
    window.select(SettingsTab::access);
    EXPECT_TRUE(window.access()->isPolling());
    window.hide();
    EXPECT_FALSE(window.access()->isPolling()) << "a hidden window polls nothing";
}

TEST(SettingsWindow, AskingForAPermissionGoesToTheOwner) {
    test::Owner owner;
    SettingsWindow window(owner.links());
    window.select(SettingsTab::access);
    window.show();
    auto* contacts = static_cast<ui::PermissionLine*>(window.access()->permissions->row("Контакти"));
    QTest::mouseClick(contacts->askButton(), Qt::LeftButton);
    EXPECT_EQ(owner.actions, QStringList({"ask Контакти"}));
    EXPECT_FALSE(static_cast<ui::PermissionLine*>(window.access()->permissions->row("Бачити екран"))
                     ->askButton()
                     ->isVisibleTo(window.access()));
}

struct Keyed {
    test::Owner owner;
    SettingsWindow window{owner.links()};
    int closed = 0;
    Keyed() {
        window.onClose = [this] { ++closed; };
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(to ? to : &window, key, modifiers);
        QCoreApplication::processEvents();
    }
};

TEST(SettingsWindow, KeysSwitchTabsEitherWayRoundTheEnds) {
    Keyed k;
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        SettingsTab then;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, SettingsTab::work},
        {Qt::Key_PageDown, Qt::ControlModifier, SettingsTab::knowledge},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, SettingsTab::work},
        {Qt::Key_PageUp, Qt::ControlModifier, SettingsTab::talk},
        {Qt::Key_PageUp, Qt::ControlModifier, SettingsTab::general},
        {Qt::Key_Tab, Qt::ControlModifier, SettingsTab::talk},
    };
    for (const Step& step : steps) {
        k.press(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(k.window.tab(), step.then);
    }
    // From inside the rules box too.
    k.window.select(SettingsTab::knowledge);
    k.window.knowledge()->rules->setFocus();
    k.press(k.window.knowledge()->rules, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(k.window.tab(), SettingsTab::usage);
    EXPECT_FALSE(k.owner.settings.rules.contains('\t'));
}

TEST(SettingsWindow, TabLeavesTheRulesBoxAndSavesNoTabCharacter) {
    Keyed k;
    k.window.select(SettingsTab::knowledge);
    QPlainTextEdit* rules = k.window.knowledge()->rules;
    rules->setFocus();
    QTest::keyClicks(rules, "be short");
    k.press(rules, Qt::Key_Tab);
    EXPECT_FALSE(rules->hasFocus());
    EXPECT_EQ(k.owner.settings.rules, "be short");
    QWidget* after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    k.press(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(rules->hasFocus()) << "and Shift+Tab comes back";
}

TEST(SettingsWindow, EscapeAndCtrlWClose) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        Keyed k;
        k.window.select(SettingsTab::general);
        k.press(QApplication::focusWidget(), key, modifiers);
        EXPECT_FALSE(k.window.isVisible());
        ASSERT_TRUE(test::spinUntil([&] { return k.closed == 1; }));
    }
}

// The card the keyboard is on has a ring in the highlight colour; one reached by a click has not.
TEST(SettingsWindow, TheCardWithTheKeyboardShowsItsRing) {
    Keyed k;
    ui::Tile* tile = k.window.talk()->talks->tiles().value(1);
    ASSERT_NE(tile, nullptr);
    const QColor ring = ui::Look::focus(tile);
    auto edge = [&] {
        const QImage image = tile->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    };
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    EXPECT_FALSE(near(edge(), ring));
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_FALSE(tile->hasFocus()) << "a click leaves no keyboard on the card";
    tile->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tile->hasFocus());
    EXPECT_TRUE(near(edge(), ring)) << edge().name().toStdString() << " " << ring.name().toStdString();
}

// The style's own controls (a push button, a picker), the switch and a tab's button show the keyboard with a ring
// in the highlight colour round the whole control, once the keyboard has moved in the window; without
// the keyboard each looks exactly as before.
TEST(SettingsWindow, EveryKindOfControlWithTheKeyboardShowsARingAndWithoutItLooksAsBefore) {
    Keyed k;
    k.window.select(SettingsTab::general);
    ui::GeneralPage* general = k.window.general();
    const struct {
        const char* name;
        QWidget* control;
    } cases[] = {
        {"push button", general->report},
        {"picker", general->hotKey->box()},
        {"switch", general->atLogin->toggle()},
        {"tab button", k.window.tabButton(SettingsTab::work)},
    };
    // Pixels of the control's outermost two rings near the highlight colour.
    auto ringed = [](QWidget* control) {
        const QImage image = control->grab().toImage();
        const QColor ring = ui::Look::focus(control);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool edge = x < 3 || y < 3 || x >= image.width() - 3 || y >= image.height() - 3;
                const QColor c = image.pixelColor(x, y);
                count += edge && std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                                         std::abs(c.blue() - ring.blue()) < 90;
            }
        return count;
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.control->isVisible()) << c.name;
        const QImage before = c.control->grab().toImage();
        const int perimeter = 2 * (c.control->width() + c.control->height());
        EXPECT_LT(ringed(c.control), perimeter / 4) << c.name;
        k.window.setAttribute(Qt::WA_KeyboardFocusChange);
        c.control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(c.control->hasFocus()) << c.name;
        EXPECT_GT(ringed(c.control), perimeter / 2) << c.name;
        c.control->grab().save(QString(TUVELA_PICTURES) + "/settings-focus-" + QString(c.name).replace(' ', '-') + ".png");
        c.control->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(c.control->grab().toImage(), before) << c.name << ": unfocused, as it was";
    }
}

} // namespace
} // namespace tuvela
