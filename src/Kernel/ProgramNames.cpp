#include "Kernel/ProgramNames.h"

#include "Kernel/Text.h"
#include "Kernel/Words.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tuvela::ProgramNames {

namespace {

const QHash<QString, QString>& aliases() {
    static const QHash<QString, QString> map = [] {
        static const char* const pairs[][2] = {
            {"хром", "Google Chrome"},   {"гугл хром", "Google Chrome"},
            {"кодекс", "ChatGPT"},       {"codex", "ChatGPT"},
            {"чат джипіті", "ChatGPT"},  {"чат гпт", "ChatGPT"},
            {"чатгпт", "ChatGPT"},       {"клод", "Claude"},
            {"вотсап", "WhatsApp"},      {"ватсап", "WhatsApp"},
            {"вайбер", "Viber"},         {"сафарі", "Safari"},
            {"нотатки", "Notes"},        {"заметки", "Notes"},
            {"календар", "Calendar"},    {"пошта", "Mail"},
            {"пошту", "Mail"},           {"повідомлення", "Messages"},
            {"налаштування", "System Settings"}, {"настройки", "System Settings"},
            {"параметри", "System Settings"},    {"файндер", "Finder"},
            {"термінал", "Terminal"},    {"калькулятор", "Calculator"},
            {"музика", "Music"},         {"музику", "Music"},
            {"фото", "Photos"},          {"карти", "Maps"},
            {"нагадування", "Reminders"}, {"діскорд", "Discord"},
            {"дискорд", "Discord"},
        };
        QHash<QString, QString> built;
        for (const auto& pair : pairs)
            built.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return built;
    }();
    return map;
}

} // namespace

std::optional<QString> find(const QString& name, const QStringList& names) {
    const QString spoken = Words::normalize(name);
    for (const QString& candidate : names)
        if (Words::normalize(candidate) == spoken)
            return candidate;

    const auto alias = aliases().constFind(spoken);
    if (alias != aliases().constEnd() && names.contains(*alias))
        return *alias;

    const QString heard = Words::latin(spoken);
    const qsizetype heardLength = characterCount(heard);
    if (heardLength < 3)
        return std::nullopt;

    std::optional<QString> best;
    double bestScore = 0.26;
    for (const QString& candidate : names) {
        const QString written = Words::latin(Words::normalize(candidate));
        const qsizetype longer = std::max(heardLength, characterCount(written));
        const double score = double(levenshtein(heard, written)) / double(longer);
        if (score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

int levenshtein(const QString& a, const QString& b) {
    const QStringList x = characters(a);
    const QStringList y = characters(b);
    if (x.empty())
        return int(y.size());
    if (y.empty())
        return int(x.size());
    std::vector<int> row(std::size_t(y.size()) + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        row[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[std::size_t(j)];
            const int substitution = diagonal + (x[i - 1] == y[j - 1] ? 0 : 1);
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j) - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[std::size_t(y.size())];
}

} // namespace tuvela::ProgramNames
