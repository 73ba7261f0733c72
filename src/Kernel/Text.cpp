#include "Kernel/Text.h"

#include <QTextBoundaryFinder>

namespace tuvela {

bool isHorizontalSpace(QChar c) {
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

QStringView trimHorizontal(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimHorizontal(const QString& text) {
    return trimHorizontal(QStringView(text)).toString();
}

QString firstCharacters(const QString& text, int count) {
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        at = finder.toNextBoundary();
        if (at < 0)
            return text;
    }
    return text.left(at);
}

QStringList characters(const QString& text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString lastCharacters(const QString& text, int count) {
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype at = text.size();
    for (int i = 0; i < count; ++i) {
        at = finder.toPreviousBoundary();
        if (at <= 0)
            return text;
    }
    return text.mid(at);
}

char32_t firstScalar(QStringView character) {
    const QChar first = character.front();
    if (first.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, character[1]);
    return first.unicode();
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString oneLine(const QString& text, QStringView joint) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            out += text[i];
            continue;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out += joint;
    }
    return out;
}

QStringList childLines(const QString& who, const QString& text) {
    QStringList lines;
    for (const QString& line : oneLine(text, u"\n").split(u'\n')) {
        const QString kept = line.trimmed();
        if (!kept.isEmpty())
            lines << who + QStringLiteral(": ") + kept;
    }
    return lines;
}

QString lengthOnly(const QString& text) { return QStringLiteral("<%1 characters>").arg(characterCount(text)); }

} // namespace tuvela
