#include "Tuvela/Presence/PanelSystem.h"

#include "MacKit/overlays/OwnWindows.h"
#include "Tuvela/Presence/linux/X11PanelSystem.h"

#include <QTransform>

namespace tuvela {

std::shared_ptr<PanelSystem> PanelSystem::system() {
    static std::shared_ptr<PanelSystem> one = std::make_shared<X11PanelSystem>();
    return one;
}

namespace {

// The shape of a picture drawn at a device pixel ratio, in the window's logical points.
QRegion inPoints(const QRegion& pixels, double ratio) {
    if (ratio == 1)
        return pixels;
    return QTransform::fromScale(1 / ratio, 1 / ratio).map(pixels);
}

} // namespace

SolidPicture solid(const QImage& picture) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            line[x] = alpha < 128 ? 0 : qRgba(qRed(line[x]) * 255 / alpha, qGreen(line[x]) * 255 / alpha,
                                             qBlue(line[x]) * 255 / alpha, 255);
        }
    }
    image.setDevicePixelRatio(picture.devicePixelRatio());
    return {image, inPoints(OwnWindows::inkShape(image), picture.devicePixelRatio())};
}

QRegion inkRegion(const QImage& picture) {
    return inPoints(OwnWindows::inkShape(picture), picture.devicePixelRatio());
}

} // namespace tuvela
