#pragma once

#include <QNetworkReply>
#include <QString>

namespace tuvela {

// Why a request got no answer from its server, as a short Ukrainian cause that follows a colon
// in the owner's sentence ("OpenRouter не відповідає: час очікування вичерпано"). Qt's own
// descriptions are English and name library internals; they never reach the owner.
QString networkCause(QNetworkReply::NetworkError error);

// The same for a failed system call, by its errno (the C library's descriptions are English
// unless a matching locale is installed).
QString systemCause(int error);

} // namespace tuvela
