/*
 * Splits the flat list of folder entries into rows for this computer and for each host, and edits
 * that list. An entry that starts with "/" is local; one that starts with a host's name and a
 * colon belongs to that host. Rows carry the entry unchanged in `path`, and `remove` matches that
 * exact text.
 */
#include "Tuvela/SettingsWindow/Model/KnowledgeTab.h"

namespace tuvela::KnowledgeTab {

namespace {

// "/home/me/notes//" gives "notes". The root "/" stays "/": the loop leaves the last character,
// and the empty name after the slash falls back to the trimmed path.
QString lastName(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? trimmed : trimmed.mid(slash + 1);
    return name.isEmpty() ? trimmed : name;
}

// With home "/home/me", "/home/me/notes" becomes "~/notes". The slash added to the home in the
// test keeps "/home/me2" from becoming "~2".
QString withTilde(const QString& path, const QString& home) {
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

KnowledgeView view(const Settings& settings, const Facts& facts) {
    KnowledgeView view;
    for (const QString& entry : settings.folders)
        if (entry.startsWith(QLatin1Char('/')))
            view.here.append({lastName(entry), withTilde(entry, facts.home), entry});
    for (const QString& host : settings.hostList()) {
        KnowledgeView::Host section{host, QStringLiteral("На ") + host, {}};
        // The colon belongs to the prefix so that host "pc" does not claim the entry "pc2:/notes".
        const QString prefix = host + QLatin1Char(':');
        for (const QString& entry : settings.folders)
            if (entry.startsWith(prefix)) {
                // A path there is not this computer's: its home means nothing on the host.
                const QString path = entry.mid(prefix.size());
                section.folders.append({lastName(path), path, entry});
            }
        view.hosts.append(section);
    }
    view.rules = settings.rules;
    view.rulesHint = settings.rules.isEmpty();
    return view;
}

// The test runs against the growing list, so a repeat within `entries` is dropped as well.
Settings add(Settings settings, const QStringList& entries) {
    for (const QString& entry : entries)
        if (!entry.isEmpty() && !settings.folders.contains(entry))
            settings.folders.append(entry);
    return settings;
}

std::optional<QString> remote(const QString& host, const QString& typed) {
    const QString path = Fields::entry(typed);
    if (path.isEmpty())
        return std::nullopt;
    // For host "pc", both "notes" and "/notes" give "pc:/notes", so the two spellings cannot
    // become two entries.
    return host + QLatin1Char(':') + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

Settings remove(Settings settings, const QString& entry) {
    settings.folders.removeAll(entry);
    return settings;
}

Settings setRules(Settings settings, const QString& rules) {
    settings.rules = rules;
    return settings;
}

} // namespace tuvela::KnowledgeTab
