#include "Assistant/LineSplitter.h"

#include <utility>

namespace tuvela {

QStringList LineSplitter::feed(const QString& chunk) {
    // Only the new chunk can hold a line feed: the buffer never keeps one.
    qsizetype from = buffer.size();
    buffer += chunk;
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = buffer.indexOf(u'\n', from); at >= 0; at = buffer.indexOf(u'\n', start)) {
        lines.append(buffer.mid(start, at - start));
        start = at + 1;
    }
    if (start > 0)
        buffer.remove(0, start);
    return lines;
}

std::optional<QString> LineSplitter::flush() {
    QString rest = std::exchange(buffer, QString());
    for (QChar c : std::as_const(rest))
        if (!c.isSpace())
            return rest;
    return std::nullopt;
}

} // namespace tuvela
