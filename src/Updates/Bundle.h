#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tuvela::Bundle {

// An installed program is a folder "Tuvela.app" with bin/, lib/, "info.json" ({"version": …}) and
// its signed file list: "files.json" (every file's path, mode, size and SHA-256, every link's
// target) with "files.json.sig", the release key's Ed25519 signature over it.
inline constexpr const char* listName = "files.json";
inline constexpr const char* signatureName = "files.json.sig";

// The version in info.json, or nothing.
std::optional<QString> version(const QString& bundle);

// Writes the file list of everything in the bundle and its signature (the makers' release tool).
bool sign(const QString& bundle, const QByteArray& secretKey, QString* error = nullptr);

// True only when the list is signed by `publicKey` and the bundle holds exactly what it lists:
// no file changed, missing or extra, no link that leads out of the bundle.
bool hasOurSignature(const QString& bundle, const QByteArray& publicKey);

// The bundle the running program was started from: the folder above bin/ when it holds
// info.json; nothing for a program run from a build folder.
std::optional<QString> running();

} // namespace tuvela::Bundle
