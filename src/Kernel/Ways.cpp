#include "Kernel/Ways.h"

#include "Kernel/Text.h"
#include "Kernel/Words.h"

#include <optional>

namespace tuvela::Ways {

namespace {

constexpr qsizetype kept = 12;

// Tab and the Unicode space separators; line breaks are not white space here.
bool white(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool blank(const QString& line) {
    for (QChar c : line)
        if (!white(c))
            return false;
    return true;
}

QString trimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && white(text[start]))
        ++start;
    while (end > start && white(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

// Every line break (CR LF counted as one) replaced by `with`; with `runs`, each run of them.
QString unbroken(const QString& text, const QString& with, bool runs) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            result += text[i];
            continue;
        }
        if (runs) {
            while (i + 1 < text.size() && isLineBreak(text[i + 1]))
                ++i;
        } else if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        result += with;
    }
    return result;
}

bool heading(const QString& line) {
    return line.startsWith(QLatin1String("## "));
}

bool bullet(const QString& line) {
    return line.startsWith(QLatin1String("- "));
}

// What a way is about: the words before its first colon.
QString key(const QString& way) {
    const QStringList pieces = way.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return Words::normalize(pieces.isEmpty() ? way : pieces.front());
}

struct Section {
    qsizetype heading; // index of the heading line
    qsizetype end;     // index one past the body's last line
};

// The program's name as its heading holds it: a name holding line breaks would otherwise start
// lines of its own, even headings.
QString headingName(const QString& app) { return trimmed(unbroken(app, QStringLiteral(" "), true)); }

std::optional<Section> find(const QStringList& lines, const QString& app) {
    // Compared as written: a line break before a combining mark reads otherwise than the space
    // that stands for it in the heading.
    const QString name = Words::normalize(headingName(app));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!heading(lines[i]) || Words::normalize(lines[i].sliced(3)) != name)
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !heading(lines[end]))
            ++end;
        return Section{i, end};
    }
    return std::nullopt;
}

} // namespace

QStringList of(const QString& app, const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto section = find(lines, app);
    QStringList ways;
    if (!section)
        return ways;
    for (qsizetype i = section->heading + 1; i < section->end; ++i)
        if (bullet(lines[i]))
            ways.append(lines[i].sliced(2));
    return ways;
}

QString adding(const QString& way, const QString& app, const QString& text) {
    // Every kind of line break, not only the line feed, would split the way over several lines.
    const QString line = trimmed(unbroken(way, QStringLiteral("; "), false));
    if (line.isEmpty())
        return text;
    const QString lineKey = key(line);

    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && blank(lines.back()))
        lines.removeLast();

    const auto section = find(lines, app);
    if (!section) {
        lines << QString() << QStringLiteral("## ") + headingName(app) << QStringLiteral("- ") + line << QString();
        return lines.join(QLatin1Char('\n'));
    }

    QStringList body;
    for (qsizetype i = section->heading + 1; i < section->end; ++i) {
        const QString& old = lines[i];
        if (blank(old))
            continue;
        // A way with no words before its colon is about nothing in particular: it replaces nothing.
        if (bullet(old) && !lineKey.isEmpty() && key(old.sliced(2)) == lineKey)
            continue;
        body.append(old);
    }
    body.append(QStringLiteral("- ") + line);
    if (body.size() > kept)
        body.remove(0, body.size() - kept);
    body.append(QString());

    QStringList result = lines.mid(0, section->heading + 1);
    result += body;
    result += lines.mid(section->end);
    return result.join(QLatin1Char('\n'));
}

} // namespace tuvela::Ways
