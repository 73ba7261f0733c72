#include "Kernel/ProgramNames.h"

#include "Kernel/Text.h"
#include "Kernel/Words.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tuvela::ProgramNames {

namespace {

// The desktop's own settings and file manager have other names on every Linux desktop: the
// entries of GNOME, KDE Plasma, Xfce, Cinnamon, MATE and LXQt, by their names and file stems.
const QStringList& settingsPrograms() {
    static const QStringList names{"System Settings",      "systemsettings",     "Settings",
                                   "org.gnome.Settings",   "gnome-control-center", "Settings Manager",
                                   "xfce-settings-manager", "cinnamon-settings",  "mate-control-center",
                                   "lxqt-config",          "budgie-control-center"};
    return names;
}

const QStringList& fileManagers() {
    static const QStringList names{"Files",  "org.gnome.Nautilus", "nautilus",         "Dolphin", "org.kde.dolphin",
                                   "Thunar", "thunar",             "Thunar File Manager", "Nemo", "nemo",
                                   "Caja",   "caja",               "PCManFM",          "pcmanfm", "PCManFM-Qt",
                                   "pcmanfm-qt"};
    return names;
}

// Spoken name to the programs it may mean.
const QHash<QString, QStringList>& aliases() {
    static const QHash<QString, QStringList> map = [] {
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
            {"термінал", "Terminal"},    {"калькулятор", "Calculator"},
            {"музика", "Music"},         {"музику", "Music"},
            {"фото", "Photos"},          {"карти", "Maps"},
            {"нагадування", "Reminders"}, {"діскорд", "Discord"},
            {"дискорд", "Discord"},
        };
        QHash<QString, QStringList> built;
        for (const auto& pair : pairs)
            built.insert(QString::fromUtf8(pair[0]), {QString::fromUtf8(pair[1])});
        for (const char* spoken : {"налаштування", "настройки", "параметри"})
            built.insert(QString::fromUtf8(spoken), settingsPrograms());
        built.insert(QString::fromUtf8("файндер"), fileManagers());
        return built;
    }();
    return map;
}

// The kind of program an alias's program stands for where this desktop names it otherwise: the
// menu category of the XDG desktop entries.
const QHash<QString, QString>& kinds() {
    static const QHash<QString, QString> map{{QStringLiteral("Google Chrome"), QStringLiteral("WebBrowser")},
                                             {QStringLiteral("Calculator"), QStringLiteral("Calculator")},
                                             {QStringLiteral("Terminal"), QStringLiteral("TerminalEmulator")},
                                             {QStringLiteral("Notes"), QStringLiteral("TextEditor")}};
    return map;
}

} // namespace

std::optional<QString> find(const QString& name, const QStringList& names, const Categories& categories) {
    const QString spoken = Words::normalize(name);
    for (const QString& candidate : names)
        if (Words::normalize(candidate) == spoken)
            return candidate;

    const auto alias = aliases().constFind(spoken);
    if (alias != aliases().constEnd()) {
        for (const QString& candidate : names)
            if (alias->contains(candidate))
                return candidate;
        for (const QString& program : *alias)
            if (const auto kind = kinds().constFind(program); kind != kinds().constEnd())
                for (const QString& candidate : names)
                    if (categories.value(candidate).contains(*kind))
                        return candidate;
    }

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
