#pragma once

#include "Kernel/TuvelaError.h"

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

// A download that could not reach the model's host (no connection, the name did not resolve, the
// host refused or did not answer): the owner's machine may simply be offline.
class ModelHostUnreachable : public TuvelaError {
public:
    using TuvelaError::TuvelaError;
};

// Fetches the files missing from `folder` (made when it is not there) from the address `hub`,
// with progress (0...1, on the main thread); each file is written under "<name>.part", checked
// against its size and SHA-256 and only then renamed into place; a download is stopped as soon as
// it runs past the pinned size. A file already there with its full size counts as fetched. Without `network` a manager of its own is used.
QCoro::Task<void> fetchModelFiles(QUrl hub, QString folder, QList<ModelFile> files,
                                  std::function<void(double)> progress, QNetworkAccessManager* network = nullptr);

} // namespace tuvela
