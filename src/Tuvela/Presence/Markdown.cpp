#include "Tuvela/Presence/Markdown.h"

#include "MacKit/Brand.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace tuvela::Markdown {

namespace {

bool punctuation(QChar c) {
    return c.isPunct() || c.isSymbol();
}

bool asciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

// One piece of the inline text: a run of text with its style, or a run of delimiter characters
// (*, _, ~) that may open or close a style.
struct Node {
    Span span;
    QChar delimiter; // null for text
    int count = 0;
    bool opens = false;
    bool closes = false;
    bool isDelimiter() const { return !delimiter.isNull() && count > 0; }
};

class Parser {
public:
    explicit Parser(const QString& text) : s_(text) {}

    std::vector<Node> run() {
        int i = 0;
        const int n = int(s_.size());
        while (i < n) {
            const QChar c = s_[i];
            if (c == u'\\' && i + 1 < n && asciiPunctuation(s_[i + 1])) {
                text(QString(s_[i + 1]));
                i += 2;
            } else if (c == u'`') {
                i = code(i);
            } else if (c == u'[') {
                i = link(i);
            } else if (c == u'<') {
                i = autolink(i);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = delimiterRun(i);
            } else {
                int j = i + 1;
                while (j < n && !QStringView(u"\\`[<*_~").contains(s_[j]))
                    ++j;
                text(s_.mid(i, j - i));
                i = j;
            }
        }
        emphasise();
        return std::move(nodes_);
    }

private:
    void text(const QString& t, const Span& style = {}) {
        Node node;
        node.span = style;
        node.span.text = t;
        nodes_.push_back(node);
    }

    // A code span between backtick runs of one length; unmatched backticks are text.
    int code(int i) {
        const int n = int(s_.size());
        int run = 0;
        while (i + run < n && s_[i + run] == u'`')
            ++run;
        for (int j = i + run; j < n;) {
            if (s_[j] != u'`') {
                ++j;
                continue;
            }
            int close = 0;
            while (j + close < n && s_[j + close] == u'`')
                ++close;
            if (close == run) {
                QString inside = s_.mid(i + run, j - i - run);
                if (inside.size() > 2 && inside.startsWith(u' ') && inside.endsWith(u' ') && !inside.trimmed().isEmpty())
                    inside = inside.mid(1, inside.size() - 2);
                Span style;
                style.code = true;
                text(inside, style);
                return j + close;
            }
            j += close;
        }
        text(s_.mid(i, run));
        return i + run;
    }

    // [text](destination "title"): the text is parsed on its own and every run of it links.
    int link(int i) {
        const int n = int(s_.size());
        int depth = 0, j = i;
        for (; j < n; ++j) {
            if (s_[j] == u'\\') {
                ++j;
                continue;
            }
            if (s_[j] == u'[')
                ++depth;
            else if (s_[j] == u']' && --depth == 0)
                break;
        }
        if (j >= n || j + 1 >= n || s_[j + 1] != u'(') {
            text(QStringLiteral("["));
            return i + 1;
        }
        int k = j + 2;
        while (k < n && s_[k] == u' ')
            ++k;
        QString destination;
        if (k < n && s_[k] == u'<') {
            const int end = int(s_.indexOf(u'>', k));
            if (end < 0) {
                text(QStringLiteral("["));
                return i + 1;
            }
            destination = s_.mid(k + 1, end - k - 1);
            k = end + 1;
        } else {
            int parens = 0;
            const int start = k;
            for (; k < n && !s_[k].isSpace(); ++k) {
                if (s_[k] == u'(')
                    ++parens;
                else if (s_[k] == u')' && parens-- == 0)
                    break;
            }
            destination = s_.mid(start, k - start);
        }
        while (k < n && s_[k] == u' ')
            ++k;
        if (k < n && (s_[k] == u'"' || s_[k] == u'\'')) {
            const int end = int(s_.indexOf(s_[k], k + 1));
            if (end > 0)
                k = end + 1;
            while (k < n && s_[k] == u' ')
                ++k;
        }
        if (k >= n || s_[k] != u')') {
            text(QStringLiteral("["));
            return i + 1;
        }
        for (Span span : parse(s_.mid(i + 1, j - i - 1))) {
            span.link = destination;
            text(span.text, span);
        }
        return k + 1;
    }

    // <scheme:address> becomes a link to itself; anything else is text.
    int autolink(int i) {
        const int n = int(s_.size());
        int j = i + 1;
        while (j < n && (s_[j].isLetterOrNumber() || s_[j] == u'+' || s_[j] == u'.' || s_[j] == u'-'))
            ++j;
        const int scheme = j - i - 1;
        if (scheme >= 2 && scheme <= 32 && s_[i + 1].isLetter() && j < n && s_[j] == u':') {
            int k = j + 1;
            while (k < n && s_[k] != u'>' && s_[k] != u'<' && !s_[k].isSpace())
                ++k;
            if (k < n && s_[k] == u'>') {
                Span style;
                style.link = s_.mid(i + 1, k - i - 1);
                text(style.link, style);
                return k + 1;
            }
        }
        text(QStringLiteral("<"));
        return i + 1;
    }

    int delimiterRun(int i) {
        const int n = int(s_.size());
        const QChar c = s_[i];
        int j = i;
        while (j < n && s_[j] == c)
            ++j;
        const QChar before = i > 0 ? s_[i - 1] : QChar(u' ');
        const QChar after = j < n ? s_[j] : QChar(u' ');
        const bool left = !after.isSpace() && (!punctuation(after) || before.isSpace() || punctuation(before));
        const bool right = !before.isSpace() && (!punctuation(before) || after.isSpace() || punctuation(after));
        Node node;
        node.span.text = s_.mid(i, j - i);
        node.delimiter = c;
        node.count = j - i;
        if (c == u'_') {
            node.opens = left && (!right || punctuation(before));
            node.closes = right && (!left || punctuation(after));
        } else {
            node.opens = left;
            node.closes = right;
        }
        // Strikethrough takes one or two tildes; longer runs are text.
        if (c == u'~' && node.count > 2)
            node.opens = node.closes = false;
        nodes_.push_back(node);
        return j;
    }

    // Matches each closing run with the nearest opening run of its kind before it and styles what
    // lies between; runs left unmatched are text.
    void emphasise() {
        for (std::size_t c = 0; c < nodes_.size(); ++c) {
            Node& closer = nodes_[c];
            while (closer.isDelimiter() && closer.closes) {
                std::size_t o = c;
                bool found = false;
                while (o-- > 0) {
                    const Node& opener = nodes_[o];
                    if (opener.isDelimiter() && opener.opens && opener.delimiter == closer.delimiter &&
                        (closer.delimiter != u'~' || opener.count == closer.count)) {
                        found = true;
                        break;
                    }
                }
                if (!found)
                    break;
                Node& opener = nodes_[o];
                const int use = closer.delimiter == u'~' ? closer.count : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
                for (std::size_t k = o + 1; k < c; ++k) {
                    Node& inside = nodes_[k];
                    // Unmatched runs inside become text with the style.
                    inside.count = inside.isDelimiter() ? 0 : inside.count;
                    if (closer.delimiter == u'~')
                        inside.span.struck = true;
                    else if (use == 2)
                        inside.span.strong = true;
                    else
                        inside.span.emphasis = true;
                }
                opener.count -= use;
                closer.count -= use;
                opener.span.text.chop(use);
                closer.span.text.remove(0, use);
            }
        }
    }

    const QString& s_;
    std::vector<Node> nodes_;
};

} // namespace

QList<Span> parse(const QString& text) {
    QList<Span> out;
    for (Node& node : Parser(text).run()) {
        if (node.span.text.isEmpty())
            continue;
        Span span = node.span;
        if (!out.isEmpty()) {
            Span& last = out.last();
            Span a = last, b = span;
            a.text.clear();
            b.text.clear();
            if (a == b) {
                last.text += span.text;
                continue;
            }
        }
        out.append(span);
    }
    return out;
}

bool opens(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == u"http" || scheme == u"https") && !link.host().isEmpty();
}

void style(QTextDocument& document, const QString& text, double lineSpacing) {
    QString marked = text;
    marked.replace(QStringLiteral("☑"), QStringLiteral("✓"));
    document.clear();
    QFont base = QApplication::font();
    base.setPixelSize(15);
    document.setDefaultFont(base);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    const QColor white(Qt::white);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const Span& span : parse(marked)) {
        QTextCharFormat format;
        format.setForeground(white);
        format.setFont(base);
        if (span.strong)
            format.setFontWeight(QFont::Bold);
        if (span.emphasis)
            format.setFontItalic(true);
        if (span.struck)
            format.setFontStrikeOut(true);
        if (span.code) {
            format.setFontFamilies({mono.family()});
            format.setBackground(QColor(255, 255, 255, 26));
        }
        const QUrl url(span.link, QUrl::StrictMode);
        if (!span.link.isEmpty() && opens(url)) {
            format.setAnchor(true);
            format.setAnchorHref(url.toString());
            format.setForeground(Brand::gold());
            format.setFontUnderline(true);
        }
        cursor.insertText(span.text, format);
    }
    // The check marks, one after another from the start.
    QTextCharFormat tick;
    tick.setForeground(Brand::colour(QStringLiteral("green")));
    tick.setFontWeight(QFont::Bold);
    for (QTextCursor found = document.find(QStringLiteral("✓")); !found.isNull();
         found = document.find(QStringLiteral("✓"), found))
        found.mergeCharFormat(tick);
}

} // namespace tuvela::Markdown
