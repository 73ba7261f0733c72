#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "SpeechInput/hearing/Recognizer.h"

#include <functional>
#include <memory>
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

// What the speech scenario drives: the spoken request, the on-device recogniser's install and
// the recogniser itself.
struct OnDeviceHearing {
    // The phrase spoken by the system's Ukrainian voice into the folder, as 16 kHz samples; none
    // without a usable recording.
    std::function<std::optional<Samples>(const QString& folder, const QString& phrase)> voice;
    std::function<bool()> isHere;
    std::function<QCoro::Task<void>()> install;
    std::function<std::shared_ptr<Recognizer>()> recognizer;

    // The application's own: the system voice, the shared model's place and the on-device recogniser.
    static OnDeviceHearing standard();
};

// A spoken Ukrainian request (the system voice) recognised on-device, its program known before
// the speaker has finished and the whole phrase heard to its end. A missing recogniser is
// installed first; a download that cannot reach its host is a SKIP line with its reason.
QCoro::Task<void> speech(SelfTest& test, OnDeviceHearing parts);
QCoro::Task<void> speech(SelfTest& test);

} // namespace tuvela
