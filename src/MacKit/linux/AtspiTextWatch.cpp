#include "MacKit/linux/AtspiTextWatch.h"

#include <atomic>
#include <chrono>

namespace tuvela::atspi {

namespace {

const char* const watched[] = {"object:text-changed", "object:text-caret-moved"};

// Where the events come from: the object's program on the bus and its path there.
struct Source {
    std::string bus;
    std::string path;
    std::atomic<quint64> changes{0};
};

bool from(const AtspiEvent* event, const Source& source) {
    auto object = event && event->source ? reinterpret_cast<AtspiObject*>(event->source) : nullptr;
    return object && object->app && object->path && object->app->bus_name && source.path == object->path &&
           source.bus == object->app->bus_name;
}

class TextWatch final : public AXTextWatch {
public:
    TextWatch(std::shared_ptr<Source> source, AtspiEventListener* listener)
        : source_(std::move(source)), listener_(listener) {}
    ~TextWatch() override {
        Held held;
        for (const char* kind : watched)
            atspi_event_listener_deregister(listener_, kind, nullptr);
        g_object_unref(listener_);
    }

    bool wait(Duration within) override {
        using std::chrono::steady_clock;
        const auto until = steady_clock::now() + within;
        while (true) {
            if (const quint64 now = source_->changes.load(); now != seen_) {
                seen_ = now;
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now()).count();
            if (left <= 0)
                return false;
            // Short turns, so that other threads' requests are not held up for long.
            Held held;
            pumpFor(int(std::min<long long>(left, 10)));
        }
    }

private:
    std::shared_ptr<Source> source_;
    AtspiEventListener* listener_;
    quint64 seen_ = 0;
};

} // namespace

std::shared_ptr<AXTextWatch> watchText(AtspiAccessible* accessible) {
    auto object = reinterpret_cast<AtspiObject*>(accessible);
    if (!object || !object->app || !object->app->bus_name || !object->path)
        return nullptr;
    auto source = std::make_shared<Source>();
    source->bus = object->app->bus_name;
    source->path = object->path;
    // The watch owns the source; the listener is dropped under the lock before it, and its
    // callback only runs under the lock, so it never sees a source that is gone.
    AtspiEventListener* listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            Source& source = *static_cast<Source*>(data);
            if (from(event, source))
                source.changes.fetch_add(1);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        source.get(), nullptr);
    if (!listener)
        return nullptr;
    bool any = false;
    for (const char* kind : watched) {
        GError* error = nullptr;
        const bool registered = atspi_event_listener_register(listener, kind, &error);
        any = (ok(error) && registered) || any;
    }
    if (!any) {
        g_object_unref(listener);
        return nullptr;
    }
    return std::make_shared<TextWatch>(std::move(source), listener);
}

} // namespace tuvela::atspi
