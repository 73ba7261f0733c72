#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tuvela::test {

// The path of a file in tests/fixtures.
inline QString fixture(const QString& name) { return QStringLiteral(TUVELA_FIXTURES "/") + name; }

// The bytes of a file in tests/fixtures; empty when it is missing.
inline QByteArray fixtureBytes(const QString& name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tuvela::test
