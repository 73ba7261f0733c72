#include "SpeechInput/speaking/VoiceKind.h"

#include <QTextBoundaryFinder>

namespace tuvela::VoiceKinds {

namespace {

bool sentenceEnd(QStringView c) {
    return c == u"." || c == u"!" || c == u"?" || c == u"\u2026";
}

bool speakable(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetterOrNumber(c))
            return true;
    return false;
}

} // namespace

QStringList pieces(const QString& text, int most) {
    QStringList result;
    QString held;
    int count = 0;
    auto close = [&] {
        const QString trimmed = held.trimmed();
        if (speakable(trimmed))
            result.append(trimmed);
        held.clear();
        count = 0;
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    QStringView previous;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        const QStringView c = QStringView(text).mid(start, end - start);
        held += c;
        ++count;
        // The character before a space must be looked at before the accumulator may be emptied.
        const bool afterEnd = sentenceEnd(previous);
        if (c == u"\n" || (sentenceEnd(c) && count > 60) ||
            (c == u" " && (count > most || (count > 60 && afterEnd))))
            close();
        previous = c;
        start = end;
    }
    close();
    return result;
}

} // namespace tuvela::VoiceKinds
