#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The opt-in recorder end to end: nothing before it is on; events and the owner's voice (with
// the second before it) reach "the other computer" (this one, through a stand-in ssh with a home
// of its own) and leave this one; later words start a new file that says whose they are.
QCoro::Task<void> records(SelfTest& test);

// The stand-in ssh: runs the remote command (its last argument) with HOME set to `home`.
QString fakeSsh(const QString& home);

} // namespace tuvela
