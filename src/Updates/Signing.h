#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tuvela::Signing {

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

KeyPair generate();
// A detached Ed25519 signature of 64 bytes.
QByteArray sign(const QByteArray& message, const QByteArray& secretKey);
// True only for a signature of exactly 64 bytes that verifies with a 32-byte key.
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

// The SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256(const QByteArray& bytes);
// The same for a file, read in pieces; nothing when it cannot be read.
std::optional<QString> sha256File(const QString& path);

} // namespace tuvela::Signing
