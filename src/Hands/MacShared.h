#pragma once

// What the body's source files share: the hop to its worker thread and the answers they give.

#include "Hands/Mac.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <chrono>

namespace tuvela {

template <typename F>
auto Mac::work(F f) -> QFuture<decltype(f())> {
    return QtConcurrent::run(&pool_, std::move(f));
}

namespace answers {

// The marker of a field that kept its old value; it never reaches the model.
inline const QString unchanged = QStringLiteral("unchanged");
inline const QString inField = QStringLiteral("ok, the text is in the field");
inline const QString didNotChange = QStringLiteral("not confirmed: the field did not change");
inline const QString stopped = QStringLiteral("failed: stopped");
inline const QString noSuchElement = QStringLiteral("failed: no such element");

} // namespace answers

inline double seconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

inline Duration fromSeconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace tuvela
