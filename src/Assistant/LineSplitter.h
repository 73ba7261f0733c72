#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

// Cuts a stream of text chunks into lines at line feeds, so that each line can be acted on
// as soon as it is complete. A carriage return is not a line break and stays in its line.
class LineSplitter {
public:
    // Adds the chunk; returns the lines it completed, in order, without their line feeds
    // (blank lines included).
    QStringList feed(const QString& chunk);

    // At the end of the stream: the unterminated rest, unless it is only white space and line
    // breaks. Empties the buffer either way.
    std::optional<QString> flush();

private:
    QString buffer;
};

} // namespace tuvela
