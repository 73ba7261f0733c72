#pragma once

#include <QObject>

namespace tuvela {

// The microphone level the face shows: one of 0, 0.2, 0.4, 0.6, 0.8 and 1. Main thread only;
// `changed` comes after every change of the level, and also whenever the controller asks the
// face to redraw (the conductor's state is read anew then).
class Pulse final : public QObject {
    Q_OBJECT
public:
    float level() const { return level_; }
    // A level heard (0 for silence); while the owner is not being heard the meter shows 0.
    void hear(float level, bool hearing);
    // The value shown for a level, in six steps.
    static float step(float level, bool hearing);
    void setLevel(float level);
    // Tells the observers to redraw without a change of the level.
    void announce() { emit changed(); }

signals:
    void changed();

private:
    float level_ = 0;
};

} // namespace tuvela
