#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tuvela {

// One format of what the clipboard holds: a MIME type and its bytes.
struct ClipFormat {
    QString type;
    QByteArray data;
    bool operator==(const ClipFormat&) const = default;
};
using ClipContent = QList<ClipFormat>;

// The desktop's clipboard (the CLIPBOARD selection). Any thread; the Linux backend hops to the
// main thread, which must be running its event loop.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Every format with its data, in the order the owner of the clipboard offers them; a format
    // whose data cannot be read is left out.
    virtual ClipContent read() = 0;
    // Replaces the content; an empty list clears the clipboard.
    virtual void write(const ClipContent& content) = 0;
    // The plain text, when there is any.
    virtual std::optional<QString> text() = 0;
    // Grows by one at least whenever anybody (we or another program) changes the clipboard.
    virtual std::uint64_t changeCount() = 0;
};

} // namespace tuvela
