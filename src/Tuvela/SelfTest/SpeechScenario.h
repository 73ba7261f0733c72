#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tuvela {

class SelfTest;

// When a spoken request would open its program, from the partial results as they come: an
// opening counts when the start of the text names the program, when it repeats the opening of
// an earlier partial result, or at a pause.
class EarlyOpening {
public:
    EarlyOpening(QStringList apps, QString wanted);
    // A partial result: its text, whether the speaker paused, and its moment in seconds.
    void heard(const QString& text, bool paused, double seconds);
    // The moment the wanted program would open; none while it would not.
    std::optional<double> at() const { return at_; }

private:
    const QStringList apps_;
    const QString wanted_;
    std::optional<QString> last_;
    std::optional<double> at_;
};

// A spoken Ukrainian request (the system voice) recognised on-device, its program known before
// the speaker has finished and the whole phrase heard to its end.
QCoro::Task<void> speech(SelfTest& test);

} // namespace tuvela
