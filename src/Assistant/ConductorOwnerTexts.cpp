#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "AssistantContracts/Describe.h"
#include "Kernel/Text.h"

namespace tuvela {

using namespace std::chrono_literals;

// ---- what the owner is told of a command

std::optional<Conductor::Doing> Conductor::doingOf(const Command& c) {
    using C = Command;
    if (c.is<C::Open>() || c.is<C::OpenChat>())
        return Doing::opening;
    if (c.is<C::Click>() || c.is<C::Press>() || c.is<C::Scroll>())
        return Doing::clicking;
    if (c.is<C::Type>() || c.is<C::Set>() || c.is<C::Replace>() || c.is<C::Forget>() || c.is<C::Remember>() ||
        c.is<C::Met>() || c.is<C::Teach>() || c.is<C::Wish>() || c.is<C::Learn>())
        return Doing::writing;
    if (c.is<C::MarkAt>() || c.is<C::Draw>() || c.is<C::Pen>() || c.is<C::Note>() || c.is<C::Board>() || c.is<C::Clear>())
        return Doing::showing;
    if (c.is<C::FindChat>())
        return Doing::searching;
    if (c.is<C::Run>() || c.is<C::Report>())
        return Doing::running;
    if (c.is<C::Wait>() || c.is<C::YourTurn>())
        return Doing::waiting;
    return std::nullopt;
}

QString Conductor::describeForOwner(const Command& c) {
    using C = Command;
    if (auto x = c.as<C::Open>())
        return QStringLiteral("Відкриваю ") + x->text;
    if (c.is<C::Click>())
        return QStringLiteral("Натискаю");
    if (auto x = c.as<C::Type>())
        return QStringLiteral("Пишу: ") + x->text;
    if (auto x = c.as<C::Set>())
        return QStringLiteral("Пишу: ") + x->text;
    if (auto x = c.as<C::Replace>())
        return QStringLiteral("Міняю «") + x->old + QStringLiteral("» на «") + x->with + QStringLiteral("»");
    if (auto x = c.as<C::Press>())
        return QStringLiteral("Клавіша ") + x->keys;
    if (c.is<C::Scroll>())
        return QStringLiteral("Гортаю");
    if (auto x = c.as<C::MarkAt>())
        return x->caption.isEmpty() ? QStringLiteral("Показую") : x->caption;
    if (c.is<C::Draw>())
        return QStringLiteral("Малюю");
    if (c.is<C::Note>() || c.is<C::Board>())
        return QStringLiteral("Пишу на екрані");
    if (c.is<C::Forget>())
        return QStringLiteral("Добре");
    if (c.is<C::Remember>() || c.is<C::Teach>())
        return QStringLiteral("Запам'ятав");
    if (c.is<C::Wish>())
        return QStringLiteral("Записав побажання");
    if (c.is<C::Learn>())
        return QStringLiteral("Запам'ятав, як це робити");
    if (auto x = c.as<C::FindChat>())
        return x->text.isEmpty() ? QStringLiteral("Дивлюся чати") : QStringLiteral("Шукаю чат: ") + x->text;
    if (c.is<C::OpenChat>())
        return QStringLiteral("Відкриваю чат");
    if (auto x = c.as<C::Run>())
        return QStringLiteral("Виконую: ") + x->line;
    if (c.is<C::YourTurn>())
        return QStringLiteral("Твоя черга");
    if (c.is<C::Report>())
        return QStringLiteral("Надсилаю журнал");
    return QStringLiteral("Працюю");
}

} // namespace tuvela
