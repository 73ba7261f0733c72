#include "Chats/Chats.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"
#include "Kernel/Stream.h"
#include "Kernel/Text.h"
#include "Kernel/Words.h"
#include "ProcessKit/Launch.h"
#include "ProcessKit/Shell.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace tuvela {

namespace {

using Json = nlohmann::json;

const char* const stopWords[] = {"чат", "чату", "чаті", "про",   "де",     "ми",     "і",      "в",      "у",    "на",
                                 "з",   "the",  "chat", "about", "codex",  "claude", "кодекс", "клод",   "клоді"};


QString searchStem(const QString& word) {
    const QStringList letters = characters(word);
    const qsizetype n = letters.size();
    if (n <= 3)
        return word;
    return letters.mid(0, std::max<qsizetype>(n - 2, 3)).join(QString());
}

QStringList wordsOf(const QString& text) {
    return Words::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

double hits(const QString& text, const QStringList& stems) {
    const QStringList textWords = wordsOf(text);
    QStringList latinWords;
    latinWords.reserve(textWords.size());
    for (const QString& word : textWords)
        latinWords.append(Words::latin(word));
    double count = 0;
    for (const QString& stem : stems) {
        const auto begins = [](const QStringList& words, const QString& start) {
            return std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(start); });
        };
        if (begins(textWords, stem) || begins(latinWords, Words::latin(stem)))
            count += 1;
    }
    return count;
}

// Digits compare as numbers, so state_10 comes after state_9.
int numericCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            QStringView x = QStringView(a).sliced(i, ie - i), y = QStringView(b).sliced(j, je - j);
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.sliced(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString encoded(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id, ":"));
}

// A source's answer with its place among the sources.
using Answer = std::pair<qsizetype, Chats::Found>;

QCoro::Task<> gather(qsizetype index, QCoro::Task<Chats::Found> source, Feed<Answer> feed) {
    Chats::Found found = co_await std::move(source);
    feed.yield(Answer{index, std::move(found)});
}

QCoro::Task<Chats::Found> here(QCoro::Task<QList<Chat>> source) {
    QList<Chat> chats = co_await std::move(source);
    co_return Chats::Found{std::move(chats), {}};
}

// The kind and the id a handle names, as the model may write it: "codex:ID", "claude:ID" or
// just "ID" (Claude's), and the handle a search gave for it.
struct Named {
    QString kind;
    QString id;
    QString handle() const { return (kind == QLatin1String("codex") ? QStringLiteral("codex:") : QStringLiteral("claude:")) + id; }
};

Named named(const QString& handle) {
    const qsizetype colon = handle.indexOf(QLatin1Char(':'));
    QStringList pieces;
    if (colon < 0)
        pieces = {handle};
    else
        pieces = {handle.left(colon), handle.mid(colon + 1)};
    pieces.removeAll(QString());
    if (pieces.isEmpty())
        return {{}, handle};
    return {pieces.front(), pieces.back()};
}

// Why a host's answer gave no chats, for the model.
QString unsearchedBecause(const Shell::Result& result, double limit) {
    if (result.late)
        return QStringLiteral("it did not answer within %1 s").arg(limit);
    switch (System::sshFailure(result.status, result.errors)) {
    case System::SshFailure::down: return QStringLiteral("the computer is off or unreachable");
    case System::SshFailure::keyRefused: return QStringLiteral("it does not accept the owner's ssh key");
    case System::SshFailure::hostKeyUnknown:
        return QStringLiteral("its host key is not known here yet; the owner connects to it once by hand with ssh");
    case System::SshFailure::hostKeyChanged: return QStringLiteral("its host key has changed");
    case System::SshFailure::notInstalled: return QStringLiteral("python3 is not installed there");
    case System::SshFailure::other: return QStringLiteral("ssh failed with status %1").arg(result.status);
    case System::SshFailure::none:
    case System::SshFailure::foreignFolder: break;
    }
    if (result.status == -1)
        return QStringLiteral("ssh could not start here");
    if (result.status != 0)
        return QStringLiteral("its python3 ended with status %1").arg(result.status);
    return QStringLiteral("its answer could not be read");
}

} // namespace

const QString Chats::answerBegins = QStringLiteral("tuvela chats begin");
const QString Chats::answerEnds = QStringLiteral("tuvela chats end");

Chats::Places::Places()
    : home(QDir::homePath()),
      claudeSessions(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/Claude/claude-code-sessions")),
      sqlite3(QStringLiteral("/usr/bin/sqlite3")),
      ssh(System::ssh) {}

Chats::Chats() : Chats(Places(), Limits()) {}

Chats::Chats(Places places) : Chats(std::move(places), Limits()) {}

Chats::Chats(Places places, Limits limits, std::shared_ptr<Clock> clock)
    : places_(std::move(places)), limits_(limits) {
    run = [clock = std::move(clock)](QString program, QStringList arguments, std::optional<QString> input,
                                     double timeout, Cancel cancel) -> QCoro::Task<Shell::Result> {
        QCoro::Task<Shell::Result> running = Shell::run(program, arguments, input, timeout, cancel, clock);
        Shell::Result result = co_await std::move(running);
        co_return result;
    };
}

const QString& Chats::desktopHost() {
    static const QString host = QStringLiteral("claude.ai");
    return host;
}

QCoro::Task<Chats::Found> Chats::find(QString query, QStringList hosts, Cancel cancel) {
    // A host listed twice is asked once.
    QStringList distinct;
    for (const QString& host : hosts) {
        if (!distinct.contains(host))
            distinct.append(host);
    }
    auto made = Stream<Answer>::make();
    Stream<Answer> stream = std::move(made.first);
    Feed<Answer> feed = made.second;
    std::vector<QCoro::Task<>> children;
    children.push_back(gather(0, here(local(cancel)), feed));
    for (qsizetype i = 0; i < distinct.size(); ++i)
        children.push_back(gather(i + 1, remote(distinct[i], cancel), feed));
    QList<Chat> collected;
    std::vector<QStringList> unsearched(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::optional<Answer> answer = co_await stream.next();
        if (!answer)
            break;
        collected += answer->second.chats;
        unsearched[std::size_t(answer->first)] = answer->second.unsearched;
    }
    Found found;
    found.chats = rank(collected, query);
    // In the order of the settings, however the answers came.
    for (const QStringList& lines : unsearched)
        found.unsearched += lines;
    for (const Chat& chat : found.chats) {
        if (!chat.place) {
            found_.insert(chat.handle());
            elsewhere_.remove(chat.handle());
        } else if (!found_.contains(chat.handle())) {
            elsewhere_.insert(chat.handle(), *chat.place);
        }
    }
    co_return found;
}

QString Chats::describe(const Found& found) {
    QStringList lines;
    if (found.chats.isEmpty())
        lines.append(QStringLiteral("no chats found; try other words"));
    for (const QString& line : found.unsearched)
        lines.append(QStringLiteral("not searched: ") + oneLine(line));
    if (found.chats.isEmpty())
        return lines.join(QLatin1Char('\n'));
    const QStringList notSearched = lines;
    lines.clear();
    for (const Chat& chat : found.chats) {
        const QString time = dateAfter(chat.updated)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QString line = QLatin1Char('"') + oneLine(chat.app) + QLatin1Char(':') + oneLine(chat.id) +
                       QStringLiteral("\" ") + oneLine(chat.title) + QStringLiteral(" (") + time;
        if (chat.place)
            line += QStringLiteral(", ") + oneLine(*chat.place);
        lines.append(line + QLatin1Char(')'));
    }
    return (lines + notSearched).join(QLatin1Char('\n'));
}

QString Chats::link(const QString& handle) const {
    const Named chat = named(handle);
    const QString& id = chat.id;
    const bool here = found_.contains(chat.handle());
    if (chat.kind == QLatin1String("codex"))
        return here ? QStringLiteral("codex://threads/") + encoded(id) : QString();
    if (!here && !elsewhere_.contains(chat.handle()))
        return {};
    if (here && id.startsWith(QLatin1String("local_")))
        return desktopLink(id);
    // The desktop application here may know a session whose log lives on another computer.
    for (const auto& [session, cliSession] : desktopSessions()) {
        if (cliSession == id)
            return desktopLink(session.id);
    }
    return here ? QStringLiteral("claude://resume?session=") + encoded(id) : QString();
}

QString Chats::placeOf(const QString& handle) const {
    const Named chat = named(handle);
    if (found_.contains(chat.handle()) || !link(handle).isEmpty())
        return {};
    return elsewhere_.value(chat.handle());
}

QString Chats::desktopLink(const QString& id) const {
    return QStringLiteral("claude://") + desktopHost() + QStringLiteral("/claude-code-desktop/") + encoded(id);
}

QList<Chat> Chats::rank(const QList<Chat>& chats, const QString& query) {
    QStringList stems;
    for (const QString& word : wordsOf(query)) {
        const bool stop = std::any_of(std::begin(stopWords), std::end(stopWords),
                                      [&](const char* s) { return word == QString::fromUtf8(s); });
        if (!stop)
            stems.append(searchStem(word));
    }
    QList<Chat> result;
    if (stems.isEmpty()) {
        result = chats;
        std::stable_sort(result.begin(), result.end(), [](const Chat& a, const Chat& b) { return a.updated > b.updated; });
    } else {
        QList<std::pair<double, Chat>> scored;
        for (const Chat& chat : chats) {
            const double score = 3 * hits(chat.title, stems) + hits(chat.text.value_or(QString()), stems);
            if (score > 0)
                scored.append({score, chat});
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first > b.first;
            return a.second.updated > b.second.updated;
        });
        for (const auto& entry : scored)
            result.append(entry.second);
    }
    if (result.size() > 8)
        result.resize(8);
    return result;
}

QList<std::pair<Chat, std::optional<QString>>> Chats::desktopSessions() const {
    QList<std::pair<Chat, std::optional<QString>>> sessions;
    const QDir root(places_.claudeSessions);
    QStringList paths;
    QDirIterator it(places_.claudeSessions, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (relative.endsWith(QLatin1String(".json")) && relative.contains(QLatin1String("local_")))
            paths.append(relative);
    }
    std::sort(paths.begin(), paths.end());
    for (const QString& relative : paths) {
        QFile file(root.filePath(relative));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const Json session = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        const std::optional<QString> id = json::string(session, "sessionId");
        const std::optional<QString> title = json::string(session, "title");
        if (!id || !title || json::isTrue(session, "isArchived"))
            continue;
        double updated = json::number(session, "lastActivityAt").value_or(0);
        if (updated > 1e11)
            updated /= 1000;  // milliseconds
        const std::optional<QString> cli = json::string(session, "cliSessionId");
        Chat chat;
        chat.app = QStringLiteral("claude");
        chat.id = *id;
        chat.title = *title;
        chat.updated = updated;
        sessions.append({chat, cli});
    }
    return sessions;
}

QList<Chat> Chats::decodeRows(const QByteArray& bytes) {
    QList<Chat> chats;
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return chats;
    for (Json row : json) {
        if (row.is_object() && row.contains("title") && row["title"].is_null())
            row["title"] = "";
        if (std::optional<Chat> chat = Chat::fromJson(row))
            chats.append(std::move(*chat));
    }
    return chats;
}

const QString& Chats::localQuery() {
    static const QString query = QStringLiteral(
        "select 'codex' as app, id, title, substr(first_user_message,1,400) as text, updated_at*1.0 as updated "
        "from threads where archived=0 and coalesce(agent_role,'')='' order by updated_at desc limit 1500");
    return query;
}

QCoro::Task<QList<Chat>> Chats::local(Cancel cancel) {
    QList<Chat> chats;
    for (const auto& session : desktopSessions())
        chats.append(session.first);
    const QString codex = places_.home + QStringLiteral("/.codex");
    const QStringList names = QDir(codex).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    QString newest;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String("state_")) || !name.endsWith(QLatin1String(".sqlite")))
            continue;
        if (newest.isEmpty() || numericCompare(name, newest) > 0)
            newest = name;
    }
    if (newest.isEmpty() || !run)
        co_return chats;
    // The owner's start-up file must not change what sqlite3 prints.
    const QStringList arguments = {QStringLiteral("-batch"),    QStringLiteral("-init"),
                                   QStringLiteral("/dev/null"), QStringLiteral("-readonly"),
                                   QStringLiteral("-json"),     codex + QLatin1Char('/') + newest,
                                   localQuery()};
    QString program = places_.sqlite3;
    std::optional<QString> input;
    // The task is made outside the await: GCC 12 destroys by-value arguments of a coroutine called
    // inside a co_await expression twice.
    QCoro::Task<Shell::Result> running = run(program, arguments, input, limits_.localSeconds, cancel);
    const Shell::Result result = co_await std::move(running);
    for (Chat& chat : decodeRows(result.output.toUtf8())) {
        chat.place.reset();
        chats.append(chat);
    }
    co_return chats;
}

QCoro::Task<Chats::Found> Chats::remote(QString host, Cancel cancel) {
    Found found;
    if (host.isEmpty() || !run)
        co_return found;
    // ssh would read a destination beginning with "-" as an option.
    if (host.startsWith(QLatin1Char('-'))) {
        found.unsearched.append(host + QStringLiteral(": that is no computer's name"));
        co_return found;
    }
    const QStringList arguments = System::sshArguments(host, QStringLiteral("python3 -"));
    QString program = places_.ssh;
    std::optional<QString> input = hostScript();
    QCoro::Task<Shell::Result> running = run(program, arguments, input, limits_.hostSeconds, cancel);
    const Shell::Result result = co_await std::move(running);
    if (cancel.cancelled())
        co_return found;
    // What a host prints is not trusted: too much, or anything malformed, and it gives nothing.
    std::optional<QList<Chat>> decoded;
    QString why;
    if (result.output.toUtf8().size() > limits_.hostBytes)
        why = QStringLiteral("its answer was larger than %1 bytes").arg(limits_.hostBytes);
    else if (!(decoded = hostAnswer(result.output)))
        why = unsearchedBecause(result, limits_.hostSeconds);
    if (!decoded) {
        found.unsearched.append(host + QStringLiteral(": ") + why);
        log(QStringLiteral("chats: %1 not searched (status %2): %3").arg(host).arg(result.status).arg(why));
        for (const QString& line : childLines(host + QStringLiteral("'s chat finder"), result.errors.right(4000)))
            log(line);
        co_return found;
    }
    for (Chat& chat : *decoded) {
        chat.place = host;
        found.chats.append(chat);
    }
    co_return found;
}

std::optional<QList<Chat>> Chats::hostAnswer(const QString& output) {
    QStringList lines = output.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The last whole answer: a login may print anything before it, even these words.
    for (qsizetype i = lines.size() - 3; i >= 0; --i)
        if (lines[i] == answerBegins && lines[i + 2] == answerEnds)
            return Chat::decodeList(lines[i + 1].toUtf8());
    return std::nullopt;
}

const QString& Chats::hostScript() {
    static const QString script = QString::fromUtf8(R"PY(import glob, json, os, re, sqlite3, sys, urllib.parse

home = os.path.expanduser("~")
out = []


def mtime(path):
    try:
        return os.path.getmtime(path)
    except OSError:
        return 0


try:
    databases = sorted(glob.glob(home + "/.codex/state_*.sqlite"), key=mtime)
    if databases:
        db = sqlite3.connect("file:" + urllib.parse.quote(databases[-1]) + "?mode=ro", uri=True)
        columns = [row[1] for row in db.execute("pragma table_info(threads)")]
        title = "coalesce(nullif(name,''),title)" if "name" in columns else "title"
        query = ("select id, " + title + ", substr(first_user_message,1,400), updated_at from threads"
                 " where archived=0 and coalesce(agent_role,'')='' and source in ('cli','vscode','appServer','app')"
                 " order by updated_at desc limit 1500")
        for row in db.execute(query):
            if not isinstance(row[0], str):
                continue
            out.append({"app": "codex", "id": row[0], "title": str(row[1] or "")[:200],
                        "text": str(row[2] or ""), "updated": float(row[3] or 0)})
except Exception as error:
    sys.stderr.write(str(error) + "\n")

literal = r'"((?:[^"\\]|\\.)*)"'
logs = sorted(glob.glob(home + "/.claude/projects/*/*.jsonl"), key=mtime, reverse=True)[:600]
for path in logs:
    try:
        size = os.path.getsize(path)
        with open(path, "rb") as log:
            head = log.read(60000)
            log.seek(max(0, size - 60000))
            tail = log.read()
        text_of_log = (head + b"\n" + tail).decode("utf-8", "ignore")
        title = ""
        for key in ("customTitle", "aiTitle", "summary"):
            found = re.findall('"' + key + '":' + literal, text_of_log, re.S)
            if found:
                title = json.loads('"' + found[-1] + '"')
                break
        text = ""
        first = re.search('"role":"user","content":' + literal, text_of_log, re.S)
        if first:
            text = json.loads('"' + first.group(1) + '"')[:400]
        if title or text:
            out.append({"app": "claude", "id": os.path.basename(path)[:-6], "title": title or text[:80],
                        "text": text, "updated": os.path.getmtime(path)})
    except Exception:
        pass

sys.stdout.write("\ntuvela chats begin\n" + json.dumps(out) + "\ntuvela chats end\n")
)PY");
    return script;
}

} // namespace tuvela
