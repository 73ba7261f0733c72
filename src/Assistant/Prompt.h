#pragma once

#include <QString>
#include <QStringList>

namespace tuvela {

// The acting model's standing instructions: the system prompt every brain is built with, and the
// note for a request the owner may still be speaking.
namespace Prompt {

extern const QString speaking;

// The fixed part, then the owner's note folders (with a ready search command each), the owner's
// own commands notebook, this computer's name and the other computers reachable by ssh.
QString system(const QString& computer, const QStringList& folders, const QStringList& hosts, const QString& commands);

// The `run` line that searches one note folder: a local path, or "host:path" on another computer.
QString searchHint(const QString& folder);

// The command manual's forms, in order (each is a valid line of the command language).
QStringList manualForms();

} // namespace Prompt

} // namespace tuvela
