/*
 * Puts an agent program's failures into Ukrainian sentences for the owner; AgentProgram::of
 * settles the wording of the place once, and the functions below only join ready strings.
 */
#include "Assistant/Trouble.h"

namespace tuvela {

AgentProgram AgentProgram::of(const QString& title, const QString& program, const Launch& launch) {
    // An empty host means that the program runs here; a host "studio" gives "на studio".
    const QString host = System::sshHost(launch.path, launch.arguments);
    return {title, program, host.isEmpty() ? QStringLiteral("на цьому комп'ютері") : QStringLiteral("на ") + host};
}

QString sentence(Trouble trouble, const AgentProgram& agent) {
    switch (trouble) {
    case Trouble::signedOut:
        // Both values go in through one arg call, so a "%2" inside the program's name is not
        // replaced in turn.
        return QStringLiteral("У програмі %1 не виконано вхід: увійди в неї %2").arg(agent.program, agent.place);
    case Trouble::offline:
        return agent.title + QStringLiteral(" не може з'єднатися зі своїм сервісом: перевір зв'язок");
    case Trouble::refused:
        return QStringLiteral("Сервіс ") + agent.title + QStringLiteral(" відхилив запит: спробуй ще раз трохи згодом");
    }
    // Reached only by a value outside the three enumerators, each of which returns above.
    return {};
}

QString retryNotice(const AgentProgram& agent) {
    return agent.title + QStringLiteral(" не може з'єднатися зі своїм сервісом і пробує знову");
}

QString silentWhileRetrying(const AgentProgram& agent) {
    return agent.title + QStringLiteral(" не може з'єднатися зі своїм сервісом, тож не відповідає: перевір зв'язок");
}

QString exitSentence(int status) {
    return QStringLiteral("код ") + QString::number(status) + QStringLiteral(". Повтори прохання — я запущу її знову");
}

} // namespace tuvela
