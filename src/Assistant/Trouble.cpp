#include "Assistant/Trouble.h"

namespace tuvela {

AgentProgram AgentProgram::of(const QString& title, const QString& program, const Launch& launch) {
    QString place = QStringLiteral("на цьому комп'ютері");
    if (launch.path == System::ssh) {
        // The host is the word after the end of ssh's own options.
        const qsizetype end = launch.arguments.indexOf(QStringLiteral("--"));
        if (end >= 0 && end + 1 < launch.arguments.size())
            place = QStringLiteral("на ") + launch.arguments[end + 1];
    }
    return {title, program, place};
}

QString sentence(Trouble trouble, const AgentProgram& agent) {
    switch (trouble) {
    case Trouble::signedOut:
        return QStringLiteral("У програмі %1 не виконано вхід: увійди в неї %2").arg(agent.program, agent.place);
    case Trouble::offline:
        return agent.title + QStringLiteral(" не може з'єднатися зі своїм сервісом: перевір зв'язок");
    case Trouble::refused:
        return QStringLiteral("Сервіс ") + agent.title + QStringLiteral(" відхилив запит: спробуй ще раз трохи згодом");
    }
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
