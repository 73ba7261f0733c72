#include "Tuvela/Presence/Markdown.h"

#include "MacKit/Brand.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <QHash>

#include <algorithm>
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

bool sameStyle(const Span& a, const Span& b) {
    return a.strong == b.strong && a.emphasis == b.emphasis && a.struck == b.struck && a.code == b.code &&
           a.link == b.link;
}

// The runs of the parsed pieces; adjacent runs of one style are joined.
QList<Span> spans(std::vector<Node> nodes) {
    QList<Span> out;
    for (Node& node : nodes) {
        if (node.span.text.isEmpty())
            continue;
        if (!out.isEmpty() && sameStyle(out.last(), node.span)) {
            out.last().text += node.span.text;
            continue;
        }
        out.append(std::move(node.span));
    }
    return out;
}

// Links inside links deeper than this are text: the model writes the text, and nothing it writes
// may make the reading deep or slow.
constexpr int deepestLink = 8;

// Reads in one pass what the parser would otherwise look for again and again: the closing bracket
// of each opening one, and where each kind of character comes next.
struct Landmarks {
    std::vector<int> closing;                  // per '[': its ']', or -1
    std::vector<int> nextAngle, nextDouble, nextSingle; // the next '>', '"', '\'' at or after i, or n
    QHash<int, std::vector<int>> backticks;    // starts of the runs of backticks, by length

    explicit Landmarks(const QString& s) {
        const int n = int(s.size());
        closing.assign(n, -1);
        std::vector<int> open;
        for (int i = 0; i < n; ++i) {
            if (s[i] == u'\\') {
                ++i;
            } else if (s[i] == u'[') {
                open.push_back(i);
            } else if (s[i] == u']' && !open.empty()) {
                closing[open.back()] = i;
                open.pop_back();
            }
        }
        nextAngle.assign(n + 1, n);
        nextDouble.assign(n + 1, n);
        nextSingle.assign(n + 1, n);
        for (int i = n - 1; i >= 0; --i) {
            nextAngle[i] = s[i] == u'>' ? i : nextAngle[i + 1];
            nextDouble[i] = s[i] == u'"' ? i : nextDouble[i + 1];
            nextSingle[i] = s[i] == u'\'' ? i : nextSingle[i + 1];
        }
        for (int i = 0; i < n;) {
            if (s[i] != u'`') {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && s[j] == u'`')
                ++j;
            backticks[j - i].push_back(i);
            i = j;
        }
    }
};

class Parser {
public:
    explicit Parser(const QString& text, int depth = 0) : s_(text), marks_(text), depth_(depth) {}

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
            } else if (c == u'[' && depth_ < deepestLink) {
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
        const auto runs = marks_.backticks.constFind(run);
        if (runs != marks_.backticks.constEnd()) {
            const auto after = std::lower_bound(runs->begin(), runs->end(), i + run);
            if (after != runs->end()) {
                const int j = *after;
                QString inside = s_.mid(i + run, j - i - run);
                if (inside.size() > 2 && inside.startsWith(u' ') && inside.endsWith(u' ') && !inside.trimmed().isEmpty())
                    inside = inside.mid(1, inside.size() - 2);
                Span style;
                style.code = true;
                text(inside, style);
                return j + run;
            }
        }
        text(s_.mid(i, run));
        return i + run;
    }

    // [text](destination "title"): the text is parsed on its own and every run of it links.
    int link(int i) {
        const int n = int(s_.size());
        const int j = marks_.closing[i] < 0 ? n : marks_.closing[i];
        if (j >= n || j + 1 >= n || s_[j + 1] != u'(') {
            text(QStringLiteral("["));
            return i + 1;
        }
        int k = j + 2;
        while (k < n && s_[k] == u' ')
            ++k;
        QString destination;
        if (k < n && s_[k] == u'<') {
            const int end = marks_.nextAngle[k];
            if (end >= n) {
                text(QStringLiteral("["));
                return i + 1;
            }
            destination = s_.mid(k + 1, end - k - 1);
            k = end + 1;
        } else {
            int parens = 0;
            const int start = k;
            // A destination is never this long; without the bound, links one inside another's
            // destination would be read again from each.
            const int longest = std::min(n, start + 4096);
            for (; k < longest && !s_[k].isSpace(); ++k) {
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
            const int end = (s_[k] == u'"' ? marks_.nextDouble : marks_.nextSingle)[k + 1];
            if (end < n)
                k = end + 1;
            while (k < n && s_[k] == u' ')
                ++k;
        }
        if (k >= n || s_[k] != u')') {
            text(QStringLiteral("["));
            return i + 1;
        }
        for (Span span : spans(Parser(s_.mid(i + 1, j - i - 1), depth_ + 1).run())) {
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
    // lies between; runs left unmatched are text. The runs still open form a list, those between a
    // matched pair leave it, and a kind's search never again goes below where it once found
    // nothing, so the reading stays linear.
    void emphasise() {
        const int n = int(nodes_.size());
        std::vector<int> before(n, -1), after(n, n);
        int last = -1;
        for (int k = 0; k < n; ++k) {
            if (!nodes_[k].isDelimiter())
                continue;
            before[k] = last;
            if (last >= 0)
                after[last] = k;
            last = k;
        }
        auto unlink = [&](int k) {
            if (before[k] >= 0)
                after[before[k]] = after[k];
            if (after[k] < n)
                before[after[k]] = before[k];
        };
        auto kind = [](const Node& node) {
            return node.delimiter == u'*' ? 0 : node.delimiter == u'_' ? 1 : node.count == 1 ? 2 : 3;
        };
        int bottom[4] = {-1, -1, -1, -1};
        // Where each style starts (+1) and ends (-1), added up at the end.
        std::vector<int> strong(n + 1, 0), emphasis(n + 1, 0), struck(n + 1, 0);
        for (int c = 0; c < n; ++c) {
            Node& closer = nodes_[c];
            if (!closer.isDelimiter())
                continue;
            while (closer.isDelimiter() && closer.closes) {
                const int key = kind(closer);
                int o = before[c];
                while (o > bottom[key]) {
                    const Node& opener = nodes_[o];
                    if (opener.isDelimiter() && opener.opens && opener.delimiter == closer.delimiter &&
                        (closer.delimiter != u'~' || opener.count == closer.count))
                        break;
                    o = before[o];
                }
                if (o <= bottom[key] || o < 0) {
                    bottom[key] = std::max(bottom[key], before[c]);
                    break;
                }
                Node& opener = nodes_[o];
                const int use = closer.delimiter == u'~' ? closer.count : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
                // Unmatched runs inside become text with the style.
                for (int k = after[o]; k < c;) {
                    const int next = after[k];
                    nodes_[k].count = 0;
                    unlink(k);
                    k = next;
                }
                std::vector<int>& style = closer.delimiter == u'~' ? struck : use == 2 ? strong : emphasis;
                ++style[o + 1];
                --style[c];
                opener.count -= use;
                closer.count -= use;
                opener.span.text.chop(use);
                closer.span.text.remove(0, use);
                if (opener.count == 0)
                    unlink(o);
            }
            if (closer.count == 0 || !closer.opens)
                unlink(c);
        }
        int inStrong = 0, inEmphasis = 0, inStruck = 0;
        for (int k = 0; k < n; ++k) {
            inStrong += strong[k];
            inEmphasis += emphasis[k];
            inStruck += struck[k];
            nodes_[k].span.strong = nodes_[k].span.strong || inStrong > 0;
            nodes_[k].span.emphasis = nodes_[k].span.emphasis || inEmphasis > 0;
            nodes_[k].span.struck = nodes_[k].span.struck || inStruck > 0;
        }
    }

    const QString& s_;
    Landmarks marks_;
    int depth_;
    std::vector<Node> nodes_;
};

} // namespace

QList<Span> parse(const QString& text) { return spans(Parser(text).run()); }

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
