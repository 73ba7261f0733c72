#include "Tuvela/SelfTest/Screen.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tuvela {

bool Screen::photograph(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The root window: without a compositor our overlays are part of its picture.
    return screen && screen->grabWindow(0).save(path, "PNG");
}

} // namespace tuvela
