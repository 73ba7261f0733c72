#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tuvela::Release {

// A new release key: the 64-byte secret goes to `secretFile` (mode 0600, never into the program);
// gives the Base64 public key and the Base64 signature over "tuvela" for the known-answer test.
std::optional<std::pair<QString, QString>> keygen(const QString& secretFile, QString* error = nullptr);

// Writes the bundle's signed file list with the secret key in `secretFile`.
bool sign(const QString& bundle, const QString& secretFile, QString* error = nullptr);

// Signs the bundle's file list, packs it as OUT/Tuvela-VERSION.tgz with the bundle as "Tuvela.app"
// at the top, and writes the signed manifest OUT/latest.json and OUT/latest.json.sig.
bool pack(const QString& bundle, const QString& secretFile, const QString& out, const QString& notes,
          QString* error = nullptr);

} // namespace tuvela::Release
