#include "Kernel/Plain.h"

namespace tuvela {

namespace {

constexpr char16_t escape = 0x1b;

// Where the string sequence that starts at `from` (after ESC ] and its kin) ends: after BEL or
// after the string terminator ESC \ (or its 8-bit form).
qsizetype afterString(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0x07 || c == 0x9c)
            return i + 1;
        if (c == escape && i + 1 < text.size() && text[i + 1] == u'\\')
            return i + 2;
    }
    return text.size();
}

// Where a control sequence whose parameters start at `from` (after ESC [) ends: after its final
// byte, the first character from @ to ~.
qsizetype afterControl(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x40 && c <= 0x7e)
            return i + 1;
        if (c < 0x20 || c > 0x7e)
            return i; // broken off: what follows is text again
    }
    return text.size();
}

} // namespace

QString withoutEscapes(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == escape) {
            if (i + 1 >= text.size())
                break;
            const char16_t kind = text[i + 1].unicode();
            if (kind == u'[')
                i = afterControl(text, i + 2);
            else if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_')
                i = afterString(text, i + 2);
            else {
                // ESC, any intermediates (space to /), one final character.
                qsizetype at = i + 1;
                while (at < text.size() && text[at].unicode() >= 0x20 && text[at].unicode() <= 0x2f)
                    ++at;
                i = std::min(at + 1, text.size());
            }
            continue;
        }
        if (c == 0x9b) { // the 8-bit control sequence introducer
            i = afterControl(text, i + 1);
            continue;
        }
        if (c == 0x9d || c == 0x90) {
            i = afterString(text, i + 1);
            continue;
        }
        const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
        if (!control || c == u'\n' || c == u'\t')
            out.append(text[i]);
        ++i;
    }
    return out;
}

QString fromWholeLine(const QString& tail) {
    const qsizetype line = tail.indexOf(u'\n');
    if (line >= 0 && !tail.mid(line + 1).trimmed().isEmpty())
        return tail.mid(line + 1);
    const qsizetype space = tail.indexOf(u' ');
    if (space >= 0 && !tail.mid(space + 1).trimmed().isEmpty())
        return tail.mid(space + 1);
    return tail;
}

} // namespace tuvela
