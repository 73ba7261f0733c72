#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QTextDocument;

namespace tuvela {

// Inline Markdown as the model writes it in its answers: emphasis, strong emphasis,
// strikethrough, code and links. Headings, lists and quotes are not blocks here: they stay text,
// and every space and line break stays where it was.
namespace Markdown {

// A run of text with one style.
struct Span {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool struck = false;
    bool code = false;
    QString link; // the destination, when the run is a link's text
    bool operator==(const Span&) const = default;
};

// The runs of a text, in order; adjacent runs of one style are joined.
QList<Span> parse(const QString& text);

// Only web links are followed: http and https with a host.
bool opens(const QUrl& link);

// The answer as the bubble shows it: "☑" becomes "✓", inline Markdown is styled in white on the
// system font of 15 points with 3 points between lines, links other than web links are plain
// text, and every "✓" is green and bold.
void style(QTextDocument& document, const QString& text, double lineSpacing = 3);

} // namespace Markdown

} // namespace tuvela
