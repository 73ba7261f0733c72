#pragma once

#include "MacKit/Platform.h"

#include <QImage>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace tuvela::fake {

// One event as the fake desktop received it from a poster.
struct Posted {
    enum class Kind { keyDown, keyUp, text, move, buttonDown, buttonUp, wheel, warp };
    Kind kind = Kind::move;
    Key key = 0;
    Modifiers modifiers;
    QString text;
    Button button = Button::left;
    QPointF at;
    int clicks = 0;
    int vertical = 0, horizontal = 0;
    bool operator==(const Posted&) const = default;
};

// An in-memory desktop that tests script: windows, displays with a screen image, a pointer, a
// clipboard with several formats, and input in both directions (what we post is recorded; what
// "the owner" does is played to the watch). Thread-safe.
class Desktop final : public Windows, public Capture, public EventPoster, public InputWatch, public Clipboard {
public:
    Desktop();

    // --- scripting ---
    // Windows front-most first; the first is the front window unless `setFront` says otherwise.
    void setWindows(QList<WindowInfo> windows);
    void setFront(std::optional<std::uint64_t> window);
    // Decides what a close request does; by default the window goes away.
    std::function<bool(std::uint64_t window)> onClose;
    // Called after every posted event (on the poster's thread), e.g. to play what a program does.
    std::function<void(const Posted&)> onPosted;
    // Called before every grab (on the grabbing thread), e.g. to play a screen that moves.
    std::function<void()> onGrab;
    void setDisplays(QList<DisplayInfo> displays);
    // The picture of a display at full size (points = pixels); the grab scales it.
    void setScreen(std::uint32_t display, QImage image);
    // Makes every later grab fail with this text (empty: grabs work again).
    void failGrabs(QString why);
    // The owner acts: the event reaches the watch as the owner's (or as ours, when `ours`).
    void owner(OwnerEvent event);
    // Another program takes the clipboard.
    void setClipboard(ClipContent content);
    void setPointer(std::optional<QPointF> at);
    // When false, our own posted events do not reach the watch (as on a desktop without a watch).
    void setEchoPosted(bool echo);

    // --- what happened ---
    std::vector<Posted> posted() const;
    void clearPosted();
    QList<std::uint64_t> activated() const;
    QList<std::uint64_t> closed() const;
    QList<QSize> grabSizes() const;

    // Windows
    std::optional<WindowInfo> front() override;
    QList<WindowInfo> windows() override;
    QList<std::int64_t> programs() override;
    bool activate(std::uint64_t window) override;
    bool close(std::uint64_t window) override;

    // Capture
    QList<DisplayInfo> displays() override;
    QImage grab(const DisplayInfo& display, QSize size) override;

    // EventPoster
    void key(Key key, Modifiers modifiers, bool down) override;
    void text(const QString& chunk) override;
    void move(QPointF at) override;
    void button(Button button, bool down, QPointF at, int clicks) override;
    void wheel(int vertical, int horizontal) override;
    std::optional<QPointF> pointer() override;
    void warp(QPointF at) override;

    // InputWatch
    void start(std::function<void(const OwnerEvent&)> handler) override;

    // Clipboard
    ClipContent read() override;
    void write(const ClipContent& content) override;
    std::optional<QString> text() override;
    std::uint64_t changeCount() override;

private:
    void record(Posted event, std::optional<OwnerEvent> echo);

    mutable std::mutex lock_;
    QList<WindowInfo> windows_;
    std::optional<std::uint64_t> front_;
    bool frontSet_ = false;
    QList<std::uint64_t> activated_, closed_;
    QList<DisplayInfo> displays_;
    std::map<std::uint32_t, QImage> screens_;
    QString grabFailure_;
    QList<QSize> grabSizes_;
    std::vector<Posted> posted_;
    std::optional<QPointF> pointer_;
    bool leftHeld_ = false;
    bool echo_ = true;
    std::function<void(const OwnerEvent&)> handler_;
    ClipContent clipboard_;
    std::uint64_t changes_ = 0;
};

} // namespace tuvela::fake
