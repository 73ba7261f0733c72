#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The voices of the answers: a cloud voice without a key falls back to the system voice and says
// why. The on-device neural voice's own checks need its download, which the self-test never makes.
QCoro::Task<void> voices(SelfTest& test);

// "[true, false]": the textual form of the voice's changes.
QString changesText(const QList<bool>& changes);

} // namespace tuvela
