#include "Tuvela/Core/NextStep.h"

#include "Assistant/BrainKind.h"

#include <QRegularExpression>

namespace tuvela::NextStep {

QString added(const QString& told) {
    if (told == QStringLiteral("мікрофон не знайдено"))
        return told + QStringLiteral(": під'єднай мікрофон і ввімкни мене знову");
    static const QRegularExpression missing(QStringLiteral("^Не знайшов програму (\\S+) на цьому комп'ютері$"));
    if (const auto match = missing.match(told); match.hasMatch() && brainKindFrom(match.captured(1)))
        return told + QStringLiteral(": встанови її або обери інший мозок у налаштуваннях, на вкладці «Робота»");
    return told;
}

} // namespace tuvela::NextStep
