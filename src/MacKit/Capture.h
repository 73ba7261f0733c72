#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

#include <cstdint>

namespace tuvela {

// One display (monitor) of the desktop, in screen points of the global display space.
struct DisplayInfo {
    std::uint32_t id = 0;
    QRectF bounds;
    bool operator==(const DisplayInfo&) const = default;
};

// Grabs what the owner sees, without our own windows and without the cursor.
// Thread-safe; `grab` blocks while the picture is read.
class Capture {
public:
    virtual ~Capture() = default;

    // The main display first; never empty when the desktop can be reached.
    virtual QList<DisplayInfo> displays() = 0;
    // The picture of one display (as `displays` gave it) scaled to `size` pixels. Throws
    // TuvelaError when it cannot be taken.
    virtual QImage grab(const DisplayInfo& display, QSize size) = 0;
};

} // namespace tuvela
