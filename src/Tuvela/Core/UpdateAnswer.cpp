#include "Tuvela/Core/UpdateAnswer.h"

namespace tuvela::UpdateAnswer {

QString text(const UpdateOutcome& outcome) {
    switch (outcome.kind) {
    case UpdateOutcome::Kind::notInstalled:
        return QStringLiteral("Ця збірка не встановлена, тож оновити себе сама не може: встанови Тувелу, "
                              "і вона оновлюватиметься");
    case UpdateOutcome::Kind::newest: return QStringLiteral("У тебе найновіша версія");
    case UpdateOutcome::Kind::offered: return QStringLiteral("Завантажую ") + outcome.version + QStringLiteral("…");
    case UpdateOutcome::Kind::failed:
        return outcome.failure.isEmpty() ? QStringLiteral("Не вдалося оновити: немає зв'язку із сайтом")
                                         : outcome.failure;
    }
    return {};
}

} // namespace tuvela::UpdateAnswer
