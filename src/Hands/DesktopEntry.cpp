#include "Hands/DesktopEntry.h"

#include <QFile>

namespace tuvela {

namespace {

// The escapes of a string value: \s \n \t \r and \\.
QString unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        default: out += c; out += next;
        }
    }
    return out;
}

// One argument with its field codes taken out; a word that was nothing but a field code is gone.
std::optional<QString> withoutFieldCodes(const QString& word) {
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != u'%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        const QChar code = word[++i];
        if (code == u'%')
            out += u'%';
        else
            hadCode = true;
    }
    if (hadCode && out.isEmpty())
        return std::nullopt;
    return out;
}

// A list value: items ended by semicolons ("\;" is a semicolon within an item).
QStringList list(const QString& value) {
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';') {
            item += u';';
            ++i;
        } else if (value[i] == u';') {
            items.append(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.isEmpty())
        items.append(item);
    items.removeAll(QString());
    return items;
}

} // namespace

bool DesktopEntry::shownIn(const QStringList& desktops) const {
    for (const QString& desktop : desktops) {
        if (onlyShowIn.contains(desktop))
            return true;
        if (notShowIn.contains(desktop))
            return false;
    }
    return onlyShowIn.isEmpty();
}

std::optional<QStringList> DesktopEntry::arguments(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);

    QStringList command;
    for (const QString& w : words)
        if (auto kept = withoutFieldCodes(w))
            command.append(*kept);
    return command;
}

QString DesktopEntry::busName(const QString& id) {
    if (!id.endsWith(u".desktop"))
        return {};
    const QString name = id.chopped(8);
    const QStringList elements = name.split(u'.');
    if (name.size() > 255 || elements.size() < 2)
        return {};
    for (const QString& element : elements) {
        if (element.isEmpty() || element.front().isDigit())
            return {};
        for (const QChar c : element)
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'_' || c == u'-'))
                return {};
    }
    return name;
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text) {
    DesktopEntry entry;
    bool inGroup = false;
    bool seen = false;
    QString exec;
    QString localized[4];
    static const QString localizedKeys[4] = {"Name[uk]", "Name[uk_UA]", "Name[ru]", "Name[ru_RU]"};
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            seen = seen || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        const QString value = unescape(QStringView(line).sliced(equals + 1).trimmed());
        if (key == u"Type")
            entry.type = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Exec")
            exec = value;
        else if (key == u"TryExec")
            entry.tryExec = value;
        else if (key == u"Hidden")
            entry.hidden = value == u"true";
        else if (key == u"NoDisplay")
            entry.noDisplay = value == u"true";
        else if (key == u"X-GNOME-Autostart-enabled")
            entry.autostartOff = value == u"false";
        else if (key == u"OnlyShowIn")
            entry.onlyShowIn = list(value);
        else if (key == u"NotShowIn")
            entry.notShowIn = list(value);
        else if (key == u"Categories")
            entry.categories = list(value);
        else if (key == u"DBusActivatable")
            entry.dbusActivatable = value == u"true";
        else
            for (int i = 0; i < 4; ++i)
                if (key == localizedKeys[i])
                    localized[i] = value;
    }
    if (!seen)
        return std::nullopt;
    for (const QString& name : localized)
        if (!name.isEmpty() && !entry.localizedNames.contains(name))
            entry.localizedNames.append(name);
    if (auto command = arguments(exec))
        entry.command = *command;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.read(1 << 20));
}

} // namespace tuvela
