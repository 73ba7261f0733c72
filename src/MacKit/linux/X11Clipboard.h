#pragma once

#include "MacKit/Clipboard.h"

#include <memory>

#include <QObject>
#include <QPointer>

#include <atomic>

class QClipboard;

namespace tuvela::x11 {

// The CLIPBOARD selection through Qt's clipboard, which lives on the main thread: calls from
// other threads hop there and wait. Needs a QGuiApplication.
class X11Clipboard final : public Clipboard {
public:
    X11Clipboard();
    ~X11Clipboard() override;

    ClipContent read() override;
    void write(const ClipContent& content) override;
    std::optional<QString> text() override;
    std::uint64_t changeCount() override;

private:
    template <typename F>
    void onMainThread(F&& work);

    QObject* context_ = nullptr; // on the main thread
    std::shared_ptr<std::atomic<std::uint64_t>> changes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace tuvela::x11
