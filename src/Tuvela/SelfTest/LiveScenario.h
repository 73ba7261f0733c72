#pragma once

#include "Live/LiveService.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <utility>

namespace tuvela {

class SelfTest;

// The live conversation: each service's refusal of a wrong key reaches the owner as "Ключ не
// підійшов" (met by a local stand-in that refuses the way the service does, since the self-test
// sends no key of the owner's anywhere); then a whole conversation against the local live
// server: the screen sent when the owner speaks, a tool call carried out and answered, the
// answer shown while it is spoken, a broken connection resumed.
QCoro::Task<void> live(SelfTest& test);

// How the service refuses a wrong key: the text it answers the opening message with, or, when
// that is empty, the close reason it ends the connection with after that message.
std::pair<QString, QString> refusal(LiveService service);

} // namespace tuvela
