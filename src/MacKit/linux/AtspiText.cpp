#include "MacKit/linux/AtspiText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tuvela::atspi {

namespace {

// The tags that make a text markup, as a toolkit's rich text would open it.
const QSet<QString>& markupTags() {
    static const QSet<QString> tags{"html", "qt",   "body", "p",  "div", "span", "b",   "i",   "u",  "s",
                                    "em",   "strong", "br",  "font", "a",  "ul",  "ol",  "li",  "pre", "code",
                                    "tt",   "nobr", "small", "big", "sub", "sup", "table", "tr", "td", "th",
                                    "h1",   "h2",   "h3",   "h4",  "h5",  "h6",  "hr",  "img", "center", "blockquote"};
    return tags;
}

// Tags that end a line of the plain text.
const QSet<QString>& breakingTags() {
    static const QSet<QString> tags{"br", "p", "div", "li", "tr", "pre", "ul", "ol", "table", "hr", "blockquote",
                                    "h1", "h2", "h3", "h4", "h5", "h6", "center"};
    return tags;
}

// The name of the tag that starts at `at` (the '<'), lower case, without a '/' or '!'.
QString tagName(const QString& text, qsizetype at) {
    qsizetype i = at + 1;
    if (i < text.size() && (text[i] == u'/' || text[i] == u'!'))
        ++i;
    const qsizetype from = i;
    while (i < text.size() && (text[i].isLetterOrNumber()))
        ++i;
    return text.mid(from, i - from).toLower();
}

bool isMarkup(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(u'<') || !t.contains(u'>'))
        return false;
    return t.startsWith(QStringLiteral("<!--")) || t.startsWith(QStringLiteral("<!doctype"), Qt::CaseInsensitive)
           || markupTags().contains(tagName(t, 0));
}

QString entity(const QString& name) {
    static const QHash<QString, QString> named{{"amp", "&"},  {"lt", "<"},   {"gt", ">"},
                                               {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    if (auto found = named.constFind(name); found != named.constEnd())
        return *found;
    if (name.startsWith(u'#')) {
        bool good = false;
        const uint code = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&good, 16)
                                                                                   : name.mid(1).toUInt(&good, 10);
        if (good && code > 0 && code <= 0x10FFFF) {
            const char32_t character = code;
            return QString::fromUcs4(&character, 1);
        }
    }
    return {};
}

QString fromMarkup(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            if (text.mid(i, 4) == QStringLiteral("<!--")) {
                const qsizetype end = text.indexOf(QStringLiteral("-->"), i);
                i = end < 0 ? text.size() : end + 2;
                continue;
            }
            const qsizetype end = text.indexOf(u'>', i);
            if (end < 0)
                break;
            if (breakingTags().contains(tagName(text, i)))
                out += u'\n';
            i = end;
        } else if (c == u'&') {
            const qsizetype end = text.indexOf(u';', i);
            const QString decoded = end > i && end - i <= 10 ? entity(text.mid(i + 1, end - i - 1)) : QString();
            if (decoded.isEmpty()) {
                out += c;
            } else {
                out += decoded;
                i = end;
            }
        } else {
            out += c;
        }
    }
    // Runs of white space are one space, as markup shows them; the lines stay.
    QStringList lines;
    for (const QString& line : out.split(u'\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines.join(u'\n');
}

} // namespace

QString withoutObjects(QString text) {
    text.remove(QChar(0xFFFC));
    return text;
}

QString gtk4Name(const QString& name) {
    static const QRegularExpression typeName(QStringLiteral("^(Gtk|Adw|Gtk?Source)[A-Z][A-Za-z0-9]*$"));
    if (typeName.match(name).hasMatch())
        return {};
    const qsizetype half = name.size() / 2;
    if (name.size() % 2 == 1 && name.size() >= 3 && name[half] == u' ' && name.left(half) == name.mid(half + 1))
        return name.left(half);
    return name;
}

QString plainName(const QString& text) {
    return withoutObjects(isMarkup(text) ? fromMarkup(text) : text).trimmed();
}

} // namespace tuvela::atspi
