#include "MacKit/Platform.h"

#include "Kernel/TuvelaError.h"
#include "MacKit/linux/Backends.h"

namespace tuvela {

namespace {

class Nothing final : public Windows, public Capture, public EventPoster, public InputWatch, public Clipboard,
                      public GlobalHotKey {
public:
    explicit Nothing(QString why) : why_(std::move(why)) {}

    std::optional<WindowInfo> front() override { return std::nullopt; }
    QList<WindowInfo> windows() override { return {}; }
    QList<std::int64_t> programs() override { return {}; }
    bool activate(std::uint64_t) override { return false; }
    bool close(std::uint64_t) override { return false; }

    QList<DisplayInfo> displays() override { return {}; }
    QImage grab(const DisplayInfo&, QSize) override { throw TuvelaError("Екран недоступний: " + why_); }

    void key(Key, Modifiers, bool) override {}
    void text(const QString&) override {}
    void move(QPointF) override {}
    void button(Button, bool, QPointF, int) override {}
    void wheel(int, int) override {}
    std::optional<QPointF> pointer() override { return std::nullopt; }
    void warp(QPointF) override {}

    void start(std::function<void(const OwnerEvent&)>) override {}

    ClipContent read() override { return {}; }
    void write(const ClipContent&) override {}
    std::optional<QString> text() override { return std::nullopt; }
    std::uint64_t changeCount() override { return 0; }

    QString grab(unsigned) override { return why_; }
    void release() override {}

private:
    QString why_;
};

} // namespace

Platform Platform::none(const QString& why) {
    auto nothing = std::make_shared<Nothing>(why);
    return Platform{nothing, nothing, nothing, nothing, nothing, why, nothing};
}


Platform Platform::linux() {
    Platform platform = x11::platform();
    // A service the backend could not start serves nothing, like the whole of an unavailable desktop.
    auto nothing = std::make_shared<Nothing>(platform.unavailable.isEmpty() ? QString("not available") : platform.unavailable);
    if (!platform.windows)
        platform.windows = nothing;
    if (!platform.capture)
        platform.capture = nothing;
    if (!platform.events)
        platform.events = nothing;
    if (!platform.watch)
        platform.watch = nothing;
    if (!platform.clipboard)
        platform.clipboard = nothing;
    if (!platform.hotKey)
        platform.hotKey = nothing;
    return platform;
}

} // namespace tuvela
