#include "Tuvela/App/TrayMenu.h"

#include "Usage/Usage.h"

namespace tuvela::TrayMenu {

QList<MenuRow> rows(const MenuState& state) {
    const MenuRow separator{{}, MenuAction::none, true};
    QList<MenuRow> rows;
    rows << MenuRow{(state.on ? QStringLiteral("Вимкнути") : QStringLiteral("Увімкнути")) + " (" +
                        (state.hotKeyTaken.isEmpty() ? state.hotKeyLabel : state.hotKeyTaken) + ")",
                    MenuAction::toggle};
    if (state.working)
        rows << MenuRow{QStringLiteral("Зупинити роботу"), MenuAction::stopWork};
    rows << MenuRow{QStringLiteral("Написати…"), MenuAction::write};
    if (state.records)
        rows << MenuRow{QStringLiteral("Вийшло не так"), MenuAction::markWrong};
    rows << separator;
    rows << MenuRow{QStringLiteral("Налаштування"), MenuAction::showSettings}
         << MenuRow{QStringLiteral("Журнал"), MenuAction::showLog}
         << MenuRow{QStringLiteral("Надіслати журнал"), MenuAction::sendLog}
         << MenuRow{state.faceVisible ? QStringLiteral("Сховати обличчя") : QStringLiteral("Показати обличчя"),
                    MenuAction::toggleFace};
    rows << separator;
    rows << MenuRow{state.offer ? QStringLiteral("Оновити до ") + *state.offer : QStringLiteral("Перевірити оновлення"),
                    MenuAction::update}
         << MenuRow{QStringLiteral("Вийти"), MenuAction::quit};
    if (state.tokensToday > 0)
        rows << MenuRow{QStringLiteral("Сьогодні ") + Usage::shortText(state.tokensToday) + QStringLiteral(" токенів")};
    rows << MenuRow{QStringLiteral("Версія ") + (state.version.isEmpty() ? QStringLiteral("?") : state.version)};
    return rows;
}

} // namespace tuvela::TrayMenu
