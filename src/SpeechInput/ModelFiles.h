#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

namespace tuvela {

// One file of an on-device model, pinned by size and SHA-256.
struct ModelFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
};

// Fetches the files missing from `folder` (made when it is not there) from the address `hub`,
// with progress (0...1, on the main thread); each file is written under "<name>.part", checked
// against its size and SHA-256 and only then renamed into place; a download is stopped as soon as
// it runs past the pinned size. A file already there with its full size counts as fetched. Without `network` a manager of its own is used.
QCoro::Task<void> fetchModelFiles(QUrl hub, QString folder, QList<ModelFile> files,
                                  std::function<void(double)> progress, QNetworkAccessManager* network = nullptr);

} // namespace tuvela
