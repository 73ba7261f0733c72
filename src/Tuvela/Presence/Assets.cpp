#include "Tuvela/Presence/Assets.h"

#include "Tuvela/Presence/Icons.h"

#include <QFile>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tuvela::Assets {

std::optional<QImage> load(const QString& name) {
    const QString path = QStringLiteral(":/tuvela/") + name + QStringLiteral(".png");
    if (!QFile::exists(path))
        return std::nullopt;
    QImage image(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QIcon> load(const QString& name, bool asTemplate) {
    std::optional<QImage> image = load(name);
    if (!image)
        return std::nullopt;
    QIcon icon;
    if (asTemplate) {
        // The picture is drawn at four times 18 points; the tray scales it to its own size.
        icon.addPixmap(QPixmap::fromImage(image->scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        icon.addPixmap(QPixmap::fromImage(*image));
        icon.setIsMask(true);
    } else {
        icon.addPixmap(QPixmap::fromImage(*image));
    }
    return icon;
}

const QImage* face() {
    static const std::optional<QImage> picture = [] {
        std::optional<QImage> image = load(QStringLiteral("face"));
        // Shipped at four times its 40 points, for sharp edges at any screen scale.
        if (image)
            image->setDevicePixelRatio(image->width() / 40.0);
        return image;
    }();
    return picture ? &*picture : nullptr;
}

const std::optional<QIcon>& tray() {
    static const std::optional<QIcon> icon = load(QStringLiteral("tray"), true);
    return icon;
}

QSystemTrayIcon* trayItem(QObject* parent) {
    auto* item = new QSystemTrayIcon(parent);
    if (tray()) {
        item->setIcon(*tray());
    } else {
        QIcon symbol(QPixmap::fromImage(Icons::image(Icon::waveform, 18, Qt::white, 4)));
        symbol.setIsMask(true);
        item->setIcon(symbol);
    }
    item->setToolTip(QStringLiteral("Тувела"));
    return item;
}

} // namespace tuvela::Assets
