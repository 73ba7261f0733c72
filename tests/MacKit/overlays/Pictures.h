#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace tuvela::test {

// Where the tests leave their pictures: $TUVELA_TEST_OUTPUT, else "pictures" in the working folder.
inline QString picturePath(const QString& name) {
    QString folder = qEnvironmentVariable("TUVELA_TEST_OUTPUT");
    if (folder.isEmpty())
        folder = QDir::current().filePath(QStringLiteral("pictures"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// The picture over a plain grey backdrop with a few lines, as it would look over a program.
inline QImage overBackdrop(const QImage& picture) {
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(236, 238, 242));
    QPainter painter(&out);
    painter.setPen(QColor(120, 125, 135));
    for (int y = 40; y < out.height(); y += 28)
        painter.drawLine(30, y, out.width() - 30, y);
    painter.drawImage(0, 0, picture);
    return out;
}

} // namespace tuvela::test
