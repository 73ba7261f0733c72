#include "MacKit/linux/X11Clipboard.h"

#include "Kernel/Wake.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

namespace tuvela::x11 {

X11Clipboard::X11Clipboard() {
    context_ = new QObject;
    context_->moveToThread(qApp->thread());
    auto changes = changes_;
    onMainThread([&] {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, context_, [changes](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++*changes;
        });
    });
}

X11Clipboard::~X11Clipboard() {
    context_->deleteLater();
}

template <typename F>
void X11Clipboard::onMainThread(F&& work) {
    // A main thread that waits for the caller (a body going away) still serves this.
    tuvela::onMainWaiting(std::function<void()>(std::forward<F>(work)));
}

ClipContent X11Clipboard::read() {
    ClipContent content;
    onMainThread([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data)
            return;
        for (const QString& format : data->formats()) {
            QByteArray bytes = data->data(format);
            if (!bytes.isEmpty())
                content.append({format, bytes});
        }
    });
    return content;
}

void X11Clipboard::write(const ClipContent& content) {
    onMainThread([&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (content.isEmpty()) {
            clipboard->clear(QClipboard::Clipboard);
            return;
        }
        auto* data = new QMimeData;
        for (const auto& format : content)
            data->setData(format.type, format.data);
        clipboard->setMimeData(data, QClipboard::Clipboard);
    });
}

std::optional<QString> X11Clipboard::text() {
    std::optional<QString> result;
    onMainThread([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // GTK programs hand plain text over with CR LF line ends.
        if (data && data->hasText())
            result = data->text().replace("\r\n", "\n");
    });
    return result;
}

std::uint64_t X11Clipboard::changeCount() {
    return changes_->load();
}

} // namespace tuvela::x11
