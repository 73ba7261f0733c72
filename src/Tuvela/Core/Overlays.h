#pragma once

#include "MacKit/Drawing.h"
#include "MacKit/PointerAct.h"

#include <QPointF>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tuvela {

// What the controller draws over the screen, as it sees it: the marks overlay and the visible
// pointer. Their windows are made above the core (Tuvela/Desktop); the core's tests use fakes.
// Main thread only.
class Marks {
public:
    virtual ~Marks() = default;
    virtual void show(const Drawing& drawing) = 0;
    // One mark, or every mark when none is named.
    virtual void clear(std::optional<int> id) = 0;
    // Called 300 s after the last mark was shown; the controller fills it.
    std::function<void()> onExpire = [] {};
};

class Pointing {
public:
    virtual ~Pointing() = default;
    // True unless a newer move overtook this one.
    virtual QCoro::Task<bool> go(QPointF target) = 0;
    virtual void show(const PointerAct& act) = 0;
    virtual void hide() = 0;
};

} // namespace tuvela
