#pragma once

#include "Updates/Bundle.h"
#include "Updates/Release.h"
#include "Updates/Signing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tuvela::test {

inline void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// An installed program: bin/tuvela notes in `marker` that it was started.
inline void makeBundle(const QString& path, const QString& version, const QString& marker = "/dev/null") {
    writeFile(path + "/info.json", R"({"version":")" + version.toUtf8() + R"("})");
    writeFile(path + "/bin/tuvela", "#!/bin/sh\necho " + version.toUtf8() + " >> '" + marker.toUtf8() + "'\n", true);
    writeFile(path + "/lib/libtuvela.so.1", QByteArray(3000, 'x'));
    QFile::link("libtuvela.so.1", path + "/lib/libtuvela.so");
}

// A fresh release key, its secret in a file of the test's own folder.
struct Key {
    QString secretFile;
    QByteArray publicKey;
    QString publicBase64, testSignature;
    explicit Key(const QTemporaryDir& dir, const QString& name = "release.key") {
        secretFile = dir.filePath(name);
        auto made = Release::keygen(secretFile);
        publicBase64 = made->first;
        testSignature = made->second;
        publicKey = QByteArray::fromBase64(publicBase64.toLatin1());
    }
    QByteArray secret() const {
        QFile file(secretFile);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
};

} // namespace tuvela::test
