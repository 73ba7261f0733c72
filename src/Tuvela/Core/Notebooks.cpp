#include "Tuvela/Core/Notebooks.h"

#include "Kernel/Text.h"
#include "Kernel/Ways.h"
#include "Kernel/Words.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace tuvela {

namespace {

constexpr int usable = 16'000;
constexpr int shortest = 40;

std::optional<QString> readText(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(in.readAll());
}

// A notebook read in order to be written back: its text, or the result line that refuses the
// change. A file whose bytes are not UTF-8 (one the owner saved in another encoding) is never
// rewritten, since every character we could not read would be lost.
struct Content {
    std::optional<QString> text;
    QString refusal;
};

Content readForChange(const QString& path, std::optional<QString> whenMissing = std::nullopt) {
    QFile in(path);
    if (!in.exists() && whenMissing)
        return {whenMissing, {}};
    if (!in.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("failed: could not read ") + path};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("failed: could not read ") + path};
    // The byte order mark stays a character, so the bytes written back begin as they did.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {std::nullopt, QStringLiteral("failed: ") + path + QStringLiteral(" is not UTF-8 text; it was left unchanged")};
    return {std::move(text), {}};
}

// Empty on success, otherwise the error's description.
QString writeText(const QString& path, const QString& text) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    out.write(text.toUtf8());
    if (!out.commit())
        return out.errorString();
    return {};
}

void createFrom(const QString& path, const QString& start) {
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeText(path, start);
}

} // namespace

Playbook Playbook::shared() { return {Places::notebooks() + QStringLiteral("/Команди.md")}; }

const QString& Playbook::start() {
    static const QString text = QStringLiteral(
        "# Мої команди\n"
        "\n"
        "<!--\n"
        "Пиши своїми словами. Заголовок – що ти кажеш, під ним – що Тувела має зробити. Наприклад:\n"
        "\n"
        "## Що в мене по плану на сьогодні\n"
        "Відкрий Claude, чат «Планер», запитай «що в мене на сьогодні», дочекайся відповіді й перекажи її коротко.\n"
        "\n"
        "## Відпиши Андрію\n"
        "Відкрий чат з ним, прочитай останні повідомлення, запропонуй відповідь і спитай мене, чи так надіслати.\n"
        "-->\n");
    return text;
}

QString Playbook::text() const {
    const std::optional<QString> content = readText(url);
    if (!content)
        return {};
    // A comment left open hides the rest, as the owner's Markdown viewer shows it.
    static const QRegularExpression comment(QStringLiteral("(?s)<!--.*?(-->|$)"));
    QString text = QString(*content).remove(comment).trimmed();
    if (text.contains(QLatin1String("## ")) || firstCharacters(text, shortest) != text)
        return firstCharacters(text, usable);
    return {};
}

bool Playbook::has(const QString& phrase) const {
    const QString wanted = Words::normalize(phrase);
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("## ")) && Words::normalize(line) == wanted)
            return true;
    return false;
}

QString Playbook::teach(const QString& phraseIn, const QString& stepsIn) const {
    create();
    const Content read = readForChange(url);
    if (!read.text)
        return read.refusal;
    const QString heading = QStringLiteral("## ") + oneLine(Keychain::redact(phraseIn));
    const QString steps = Keychain::redact(stepsIn);
    QStringList lines = read.text->split(QLatin1Char('\n'));

    // Headings inside comments (the template's examples among them) are never a command: only one
    // that starts outside every comment is replaced.
    qsizetype found = -1;
    bool inComment = false;
    const QString wanted = heading.toLower();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (found < 0 && !inComment && lines[i].trimmed().toLower() == wanted)
            found = i;
        for (qsizetype at = 0; at < lines[i].size();) {
            const qsizetype next = lines[i].indexOf(inComment ? QLatin1String("-->") : QLatin1String("<!--"), at);
            if (next < 0)
                break;
            at = next + (inComment ? 3 : 4);
            inComment = !inComment;
        }
    }

    if (found >= 0) {
        qsizetype end = found + 1;
        while (end < lines.size() && !lines[end].startsWith(QLatin1String("## ")))
            ++end;
        lines.remove(found, end - found);
        lines.insert(found, QString());
        lines.insert(found, steps);
        lines.insert(found, heading);
    } else {
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        // A comment left open would hide the new section.
        if (inComment)
            lines << QStringLiteral("-->");
        lines << QString() << heading << steps << QString();
    }
    const QString error = writeText(url, lines.join(QLatin1Char('\n')));
    if (!error.isEmpty())
        return QStringLiteral("failed: ") + error;
    if (!has(phraseIn))
        return QStringLiteral("failed: written, but the notebook does not show it under its heading");
    return QStringLiteral("ok, written down");
}

void Playbook::create() const { createFrom(url, start()); }

WaysFile WaysFile::shared() { return {Places::notebooks() + QStringLiteral("/Способи.md")}; }

const QString& WaysFile::start() {
    static const QString text = QStringLiteral(
        "# Як що робиться в програмах\n"
        "\n"
        "## AnyDesk\n") +
        QString::fromUtf8(
            // The remote program forwards key presses but not the clipboard: the text goes over key
            // by key, after a pause that lets the click's focus settle.
            R"(- вставити текст на іншому комп'ютері: звичайна вставка туди не доходить; клацни поле, тоді run "sleep 1; xdotool type --delay 50 -- 'ТЕКСТ'")"
            "\n");
    return text;
}

QString WaysFile::learn(const QString& app, const QString& way) const {
    // An empty way would keep a bullet about nothing, and in a full section push a real one out.
    if (way.trimmed().isEmpty())
        return QStringLiteral("failed: the way is empty, nothing was kept");
    create();
    const Content read = readForChange(url);
    if (!read.text)
        return read.refusal;
    const QString error = writeText(url, Ways::adding(Keychain::redact(way), app, *read.text));
    if (!error.isEmpty())
        return QStringLiteral("failed: ") + error;
    return QStringLiteral("ok, kept for the next time");
}

void WaysFile::create() const { createFrom(url, start()); }

Wishes Wishes::shared() {
    Wishes wishes;
    wishes.url = Places::notebooks() + QStringLiteral("/Побажання.md");
    wishes.log = [](const QString& line) { Log::shared().add(line); };
    return wishes;
}

QString Wishes::add(const QString& textIn) const {
    const QString text = Keychain::redact(textIn);
    // A wishes file that exists but cannot be read is the owner's still: refused, never replaced.
    const Content read = readForChange(url, QStringLiteral("# Побажання до Тувели\n\n"));
    if (!read.text)
        return read.refusal;
    QString content = *read.text;
    // A file the owner saved without a final line break still gets the wish on a line of its own.
    if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    QDir().mkpath(QFileInfo(url).absolutePath());
    const QString when = clock->wall().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    content += QStringLiteral("- ") + when + QLatin1Char(' ') + oneLine(text) + QLatin1Char('\n');
    const QString error = writeText(url, content);
    if (!error.isEmpty())
        return QStringLiteral("failed: ") + error;
    if (log)
        log(QStringLiteral("wish: ") + text);
    return QStringLiteral("ok, the wish is written down");
}

} // namespace tuvela
