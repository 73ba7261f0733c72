#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The microphone listener goes on hearing after the assistant's own answers, deaf only while it
// speaks, as the application wires it.
QCoro::Task<void> hearing(SelfTest& test);

// Every window after an answer heard more than half of what the second before the first answer did.
bool hearsOn(int before, const QList<int>& windows);

} // namespace tuvela
