#include "People/People.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"
#include "People/Names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace tuvela {

namespace {

using Json = nlohmann::json;

// 2001-01-01 00:00:00 UTC, the file's time origin, in milliseconds since 1970.
constexpr qint64 originMs = 978307200000;

double secondsSinceOrigin(const QDateTime& at) {
    return double(at.toMSecsSinceEpoch() - originMs) / 1000.0;
}

QDateTime fromSecondsSinceOrigin(double seconds) { return dateAfter(seconds, originMs); }

std::string utf8(const QString& text) {
    return text.toStdString();
}

bool upperFirst(const QString& word) {
    if (word.isEmpty())
        return false;
    const QChar first = word.front();
    if (first.isHighSurrogate() && word.size() > 1)
        return QChar::isUpper(QChar::surrogateToUcs4(first, word[1]));
    return first.isUpper();
}

struct Found {
    QString line;
    std::set<qsizetype> hits;
    double rank = 0;
};

// The positions of the candidates that some word of the names names. Stems are made once per word.
std::set<qsizetype> hitSet(const QStringList& candidateStems, const QList<bool>& capitals, const QStringList& names,
                           bool capitalOnly) {
    QStringList stems;
    for (const QString& name : names) {
        for (const QString& word : Names::words(name))
            stems.append(Names::stem(word));
    }
    std::set<qsizetype> hits;
    for (qsizetype j = 0; j < candidateStems.size(); ++j) {
        if (capitalOnly && !capitals[j])
            continue;
        for (const QString& stem : stems) {
            if (Names::sameStems(candidateStems[j], stem)) {
                hits.insert(j);
                break;
            }
        }
    }
    return hits;
}

} // namespace

People::People(std::optional<QString> file) : file_(std::move(file)) {
    if (!file_)
        return;
    QFile in(*file_);
    if (!in.exists())
        return;
    std::optional<QList<Met>> loaded;
    if (in.open(QIODevice::ReadOnly))
        loaded = decode(in.readAll());
    if (loaded)
        met_ = *loaded;
    else
        unreadable_ = true;
}

void People::remember(const QString& said, const QString& name, const QString& app, const QDateTime& at) {
    if (name.isEmpty() || app.isEmpty())
        return;
    auto entry = std::find_if(met_.begin(), met_.end(), [&](const Met& m) { return m.name == name && m.app == app; });
    if (entry == met_.end()) {
        met_.append(Met{name, app, {}, 0, at});
        entry = met_.end() - 1;
    }
    entry->times = plus(entry->times, 1);
    entry->last = at;
    if (!said.isEmpty() && !entry->said.contains(said))
        entry->said.append(said);
    store();
}

void People::store() {
    if (!file_)
        return;
    // An old file we could not read is the owner's data still: it is kept beside, never overwritten.
    if (unreadable_ && !setAside())
        return;
    QDir().mkpath(QFileInfo(*file_).absolutePath());
    const QByteArray bytes = encode(met_);
    if (bytes.isEmpty())
        return;
    QSaveFile out(*file_);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(bytes);
    out.commit();
}

bool People::setAside() {
    if (!QFileInfo::exists(*file_)) {
        unreadable_ = false;
        return true;
    }
    QString aside = *file_ + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = *file_ + QStringLiteral(".unreadable-") + QString::number(n);
    if (!QFile::rename(*file_, aside))
        return false;
    unreadable_ = false;
    return true;
}

std::optional<QString> People::hint(const QString& request) const {
    const QStringList candidates = Names::candidates(request);
    if (candidates.isEmpty())
        return std::nullopt;
    QStringList candidateStems;
    QList<bool> capitals;
    for (const QString& candidate : candidates) {
        candidateStems.append(Names::stem(candidate));
        capitals.append(upperFirst(candidate));
    }
    QList<Found> found;
    for (const Met& m : met_) {
        std::set<qsizetype> hits = hitSet(candidateStems, capitals, QStringList{m.name} + m.said, false);
        if (hits.empty())
            continue;
        const QString line = QLatin1Char('"') + m.name + QStringLiteral("\" in ") + m.app +
                             QStringLiteral(": talked to there ") + QString::number(m.times) +
                             QStringLiteral(" times, last ") + m.last.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        const double rank = double(m.times) * 1'000'000.0 + 1'000'000'000'000.0 +
                            (double(m.last.toMSecsSinceEpoch()) / 1000.0) / 1'000'000.0;
        found.append(Found{line, std::move(hits), rank});
    }
    for (const Contact& c : contacts) {
        std::set<qsizetype> hits = hitSet(candidateStems, capitals, QStringList{c.name} + c.other, true);
        if (hits.empty())
            continue;
        QString line = QLatin1Char('"') + c.name + QStringLiteral("\" in the address book");
        for (qsizetype i = 0; i < std::min<qsizetype>(2, c.phones.size()); ++i) {
            if (!c.phones[i].isEmpty())
                line += QStringLiteral(", ") + c.phones[i];
        }
        found.append(Found{line, std::move(hits), 0});
    }
    QList<qsizetype> best(candidates.size(), 0);
    for (const Found& f : found) {
        for (qsizetype i : f.hits)
            best[i] = std::max<qsizetype>(best[i], qsizetype(f.hits.size()));
    }
    QList<Found> kept;
    for (const Found& f : found) {
        const bool bestSomewhere =
            std::any_of(f.hits.begin(), f.hits.end(), [&](qsizetype i) { return best[i] == qsizetype(f.hits.size()); });
        if (bestSomewhere)
            kept.append(f);
    }
    if (kept.isEmpty())
        return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) {
        if (a.hits.size() != b.hits.size())
            return a.hits.size() > b.hits.size();
        return a.rank > b.rank;
    });
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(8, kept.size()); ++i)
        lines.append(QStringLiteral("- ") + kept[i].line);
    return QStringLiteral("[people] whom the names may mean:\n") + lines.join(QLatin1Char('\n'));
}

QByteArray People::encode(const QList<Met>& met) {
    try {
        Json list = Json::array();
        for (const Met& m : met) {
            Json said = Json::array();
            for (const QString& s : m.said)
                said.push_back(utf8(s));
            list.push_back(Json{{"name", utf8(m.name)},
                                {"app", utf8(m.app)},
                                {"said", said},
                                {"times", m.times},
                                {"last", secondsSinceOrigin(m.last)}});
        }
        return QByteArray::fromStdString(list.dump());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QList<People::Met>> People::decode(const QByteArray& bytes) {
    const Json list = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    QList<Met> met;
    for (const Json& item : list) {
        const std::optional<QString> name = json::string(item, "name");
        const std::optional<QString> app = json::string(item, "app");
        const Json* said = json::member(item, "said");
        const Json* times = json::member(item, "times");
        const std::optional<double> last = json::number(item, "last");
        if (!name || !app || !said || !said->is_array() || !times || !times->is_number_integer() || !last)
            return std::nullopt;
        Met m;
        m.name = *name;
        m.app = *app;
        for (const Json& s : *said) {
            if (!s.is_string())
                return std::nullopt;
            m.said.append(QString::fromStdString(s.get<std::string>()));
        }
        m.times = *json::integer(*times);
        m.last = fromSecondsSinceOrigin(*last);
        met.append(m);
    }
    return met;
}

} // namespace tuvela
