/*
 * Builds menu states and compares the rows made from them, first by title and then by action. No
 * widget is created: the rows are plain data.
 */
#include "Tuvela/App/TrayMenu.h"

#include <gtest/gtest.h>

using namespace tuvela;

namespace {

// The titles in order, "—" for a separator.
QStringList titles(const QList<MenuRow>& rows) {
    QStringList out;
    for (const MenuRow& row : rows)
        out << (row.separator ? QStringLiteral("—") : row.title);
    return out;
}

} // namespace

TEST(TrayMenu, RowsForEachState) {
    MenuState off;
    off.hotKeyLabel = QStringLiteral("Alt+Пробіл");
    off.version = QStringLiteral("0.3.0");

    // Copies the off state, then sets what adds or changes rows: 14 rows are expected here against
    // 11 for off.
    MenuState busy = off;
    busy.on = true;
    busy.hotKeyLabel = QStringLiteral("Super+Shift+Пробіл");
    busy.working = true;
    busy.records = true;
    busy.faceVisible = false;
    busy.offer = QStringLiteral("0.4.1");
    // Thousands are shown with one decimal and a comma, so 12 345 reads "12,3 тис"; the 5 in the
    // next test is shown as it is.
    busy.tokensToday = 12'345;
    // An empty version is shown as a question mark, and the row stays.
    busy.version.clear();

    MenuState listening = off;
    listening.on = true;

    MenuState taken = off;
    // This text takes the place of the key's label in the brackets of the first row.
    taken.hotKeyTaken = QStringLiteral("Alt+Пробіл зайняті іншою програмою");

    struct Case {
        const char* name;
        MenuState state;
        QStringList titles;
    } cases[] = {
        {"off", off,
         {"Увімкнути (Alt+Пробіл)", "Написати…", "—", "Налаштування", "Журнал", "Надіслати журнал",
          "Сховати обличчя", "—", "Перевірити оновлення", "Вийти", "Версія 0.3.0"}},
        {"listening", listening,
         {"Вимкнути (Alt+Пробіл)", "Написати…", "—", "Налаштування", "Журнал", "Надіслати журнал",
          "Сховати обличчя", "—", "Перевірити оновлення", "Вийти", "Версія 0.3.0"}},
        {"the hot key held by another program", taken,
         {"Увімкнути (Alt+Пробіл зайняті іншою програмою)", "Написати…", "—", "Налаштування", "Журнал",
          "Надіслати журнал", "Сховати обличчя", "—", "Перевірити оновлення", "Вийти", "Версія 0.3.0"}},
        {"working with an offer, records and tokens", busy,
         {"Вимкнути (Super+Shift+Пробіл)", "Зупинити роботу", "Написати…", "Вийшло не так", "—", "Налаштування",
          "Журнал", "Надіслати журнал", "Показати обличчя", "—", "Оновити до 0.4.1", "Вийти",
          "Сьогодні 12,3 тис токенів", "Версія ?"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(TrayMenu::rows(c.state)), c.titles) << c.name;
}

TEST(TrayMenu, EveryRowButTheTwoLinesOfFactsCanBeChosen) {
    MenuState state;
    state.working = true;
    state.records = true;
    state.tokensToday = 5;
    // Of the rows without an action, indexes 4 and 9 are separators, 12 is the tokens line and 13
    // the version line.
    const QList<MenuAction> expected = {
        MenuAction::toggle, MenuAction::stopWork, MenuAction::write, MenuAction::markWrong, MenuAction::none,
        MenuAction::showSettings, MenuAction::showLog, MenuAction::sendLog, MenuAction::toggleFace, MenuAction::none,
        MenuAction::update, MenuAction::quit, MenuAction::none, MenuAction::none};
    QList<MenuAction> actions;
    for (const MenuRow& row : TrayMenu::rows(state))
        actions << row.action;
    EXPECT_EQ(actions, expected);
    // Index 12 holds only while both the stop and the mark-wrong rows are shown; without them the
    // line moves up.
    EXPECT_EQ(TrayMenu::rows(state)[12].title, "Сьогодні 5 токенів");
}
