#pragma once

#include "MacKit/Capture.h"
#include "MacKit/linux/X11.h"


namespace tuvela::x11 {

// The screen read from the X server. Our own windows (the list in MacKit/OwnWindowList.h) are
// left out: the server keeps every top-level window's contents off screen (automatic composite
// redirection), so where one of ours lies the picture is painted again from the windows beneath
// it, bottom to top. The cursor is never part of what the server gives back.
class X11Capture final : public Capture {
public:
    explicit X11Capture(std::unique_ptr<Connection> connection);
    ~X11Capture() override;

    QList<DisplayInfo> displays() override;
    QImage grab(const DisplayInfo& display, QSize size) override;

private:
    QList<DisplayInfo> displaysLocked();
    QImage read(::Drawable drawable, const QRect& area);
    QImage readShared(const QRect& area);
    void leaveOutOurs(QImage& picture, const QRect& area);
    void dropSegment();

    std::unique_ptr<Connection> x_;
    bool composite_ = false;
    bool shm_ = false;
    XShmSegmentInfo segment_{};
    XImage* shared_ = nullptr;
    QSize sharedSize_;
};

} // namespace tuvela::x11
