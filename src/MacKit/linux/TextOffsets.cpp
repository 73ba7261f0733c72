#include "MacKit/linux/TextOffsets.h"

namespace tuvela::atspi {

qint64 toCharacters(const QString& text, qint64 units) {
    qint64 characters = 0;
    for (qint64 i = 0; i < units && i < text.size(); ++i, ++characters)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return characters;
}

qint64 toUnits(const QString& text, qint64 characters) {
    qint64 i = 0;
    for (qint64 c = 0; c < characters && i < text.size(); ++c, ++i)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return i;
}

} // namespace tuvela::atspi
