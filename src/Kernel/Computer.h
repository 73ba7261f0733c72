#pragma once

#include <QString>

// The texts that name the owner's computer. The assistant was first made for a Mac; on Linux every
// text that would name the Mac comes from here and names the computer instead.
namespace tuvela::Computer {

// The permission to act on other programs through the accessibility bus.
inline QString controlTitle() { return QStringLiteral("Керування комп'ютером"); }
// Listening on this computer, as a talk mode's name and a token label.
inline QString here() { return QStringLiteral("На цьому комп'ютері"); }
// The fact of the makers' report that names the computer and its system.
inline QString factKey() { return QStringLiteral("Комп'ютер"); }
inline QString system() { return QStringLiteral("Linux"); }
// Why the system recogniser cannot listen here.
inline QString noSystemRecognizer() {
    return QStringLiteral("Системного розпізнавання мовлення на цьому комп'ютері немає");
}

} // namespace tuvela::Computer
