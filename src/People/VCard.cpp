#include "People/VCard.h"

#include <QStringDecoder>

#include <optional>

namespace tuvela::VCard {

namespace {

struct Property {
    QByteArray name;
    QByteArray charset;
    bool quotedPrintable = false;
    bool base64 = false;
    QByteArray value;
};

// Splits at `separator` outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator) {
    QList<QByteArray> pieces;
    QByteArray piece;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.append(piece);
    return pieces;
}

qsizetype colonOutsideQuotes(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

bool saysQuotedPrintable(const QByteArray& head) {
    return head.toUpper().contains("QUOTED-PRINTABLE");
}

// One logical line while it is being joined. Where its value begins is looked for only in what
// was added since the last look, so joining many pieces stays linear.
struct Joining {
    QByteArray text;
    qsizetype looked = 0;  // bytes already searched for the colon
    bool quoted = false;   // inside double quotes at `looked`
    qsizetype colon = -1;  // the colon that ends the head; -1 while none is found
    bool quotedPrintable = false;

    explicit Joining(QByteArray first) : text(std::move(first)) { look(); }

    void add(QByteArrayView more) {
        text += more;
        look();
    }

    void look() {
        for (; colon < 0 && looked < text.size(); ++looked) {
            if (text[looked] == '"')
                quoted = !quoted;
            else if (text[looked] == ':' && !quoted) {
                colon = looked;
                quotedPrintable = saysQuotedPrintable(text.left(colon));
            }
        }
    }

    bool softBreak() const { return colon >= 0 && quotedPrintable && text.endsWith('='); }
};

// Physical lines joined into logical ones: a line starting with a space or tab continues the one
// before, and so does the line after a quoted-printable soft break ("=" at the end).
QList<QByteArray> logicalLines(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QList<QByteArray> lines;
    std::optional<Joining> last;
    for (const QByteArray& physical : bytes.split('\n')) {
        if (last) {
            if (last->softBreak()) {
                last->text.chop(1);
                last->add(physical);
                continue;
            }
            if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
                last->add(QByteArrayView(physical).sliced(1));
                continue;
            }
            lines.append(std::move(last->text));
        }
        last.emplace(physical);
    }
    if (last)
        lines.append(std::move(last->text));
    return lines;
}

std::optional<Property> property(const QByteArray& line) {
    const qsizetype colon = colonOutsideQuotes(line);
    if (colon <= 0)
        return std::nullopt;
    Property result;
    result.value = line.mid(colon + 1);
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.front().trimmed().toUpper();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.mid(dot + 1);  // "item1.TEL"
    result.name = name;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray parameter = head[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        const QByteArray key = equals < 0 ? QByteArray() : parameter.left(equals).trimmed().toUpper();
        QByteArray value = (equals < 0 ? parameter : parameter.mid(equals + 1)).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        const QByteArray upper = value.toUpper();
        if (key == "CHARSET")
            result.charset = value;
        else if ((key.isEmpty() || key == "ENCODING") && upper == "QUOTED-PRINTABLE")
            result.quotedPrintable = true;
        else if ((key.isEmpty() || key == "ENCODING") && (upper == "B" || upper == "BASE64"))
            result.base64 = true;
    }
    return result;
}

QByteArray fromQuotedPrintable(const QByteArray& text) {
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                result += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

QString decode(const Property& p) {
    const QByteArray bytes = p.quotedPrintable ? fromQuotedPrintable(p.value) : p.value;
    if (!p.charset.isEmpty()) {
        QStringDecoder decoder(p.charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// A text value split at an unescaped separator, with the escapes undone.
QStringList components(const QString& value, QChar separator) {
    QStringList result;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            current += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
        } else if (c == separator) {
            result.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    result.append(current);
    return result;
}

QString unescaped(const QString& value) {
    return components(value, QChar()).join(QString());
}

QString component(const QStringList& parts, qsizetype index) {
    return index < parts.size() ? parts[index].trimmed() : QString();
}

void apply(Card& card, const Property& p) {
    if (p.base64)
        return;
    const QString value = decode(p);
    if (p.name == "N") {
        const QStringList parts = components(value, QLatin1Char(';'));
        card.family = component(parts, 0);
        card.given = component(parts, 1);
    } else if (p.name == "FN") {
        card.formatted = unescaped(value).trimmed();
    } else if (p.name == "NICKNAME") {
        QStringList names;
        for (const QString& name : components(value, QLatin1Char(','))) {
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
        }
        if (!names.isEmpty()) {
            if (!card.nickname.isEmpty())
                card.nickname += QStringLiteral(", ");
            card.nickname += names.join(QStringLiteral(", "));
        }
    } else if (p.name == "ORG") {
        card.organization = component(components(value, QLatin1Char(';')), 0);
    } else if (p.name == "TEL") {
        QString phone = unescaped(value).trimmed();
        if (phone.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            phone = phone.mid(4);
        card.phones.append(phone);
    }
}

} // namespace

QList<Card> parse(const QByteArray& bytes) {
    QList<Card> cards;
    std::optional<Card> card;
    int depth = 0;
    for (const QByteArray& line : logicalLines(bytes)) {
        const std::optional<Property> p = property(line);
        if (!p)
            continue;
        const bool aCard = p->value.trimmed().toUpper() == "VCARD";
        if (p->name == "BEGIN" && aCard) {
            if (depth++ == 0)
                card = Card{};
        } else if (p->name == "END" && aCard) {
            if (depth > 0 && --depth == 0 && card) {
                cards.append(*card);
                card.reset();
            }
        } else if (depth == 1 && card) {
            apply(*card, *p);
        }
    }
    if (card)
        cards.append(*card);  // a file cut short keeps its last card
    return cards;
}

} // namespace tuvela::VCard
