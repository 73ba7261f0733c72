#include "MacKit/Brand.h"

namespace tuvela::Brand {

QColor gold() { return QColor::fromRgbF(1, 0.72f, 0.16f, 1); }

QColor dark() { return QColor::fromRgbF(0.07f, 0.11f, 0.2f, 0.96f); }

QColor colour(const QString& name) {
    if (name == u"red")
        return QColor::fromRgbF(1, 0.27f, 0.24f);
    if (name == u"green")
        return QColor::fromRgbF(0.24f, 0.8f, 0.4f);
    if (name == u"blue")
        return QColor::fromRgbF(0.25f, 0.6f, 1);
    if (name == u"purple")
        return QColor::fromRgbF(0.75f, 0.45f, 1);
    if (name == u"orange")
        return QColor::fromRgbF(1, 0.55f, 0.1f);
    if (name == u"white")
        return Qt::white;
    if (name == u"black")
        return Qt::black;
    return gold();
}

} // namespace tuvela::Brand
