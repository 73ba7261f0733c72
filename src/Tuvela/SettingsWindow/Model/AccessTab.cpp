/*
 * Turns the settings and facts into the access page's rows, and typed host names into changed
 * settings. Edits work on copies and return either the new settings or the reason for refusal, so
 * a refused name changes nothing.
 */
#include "Tuvela/SettingsWindow/Model/AccessTab.h"

namespace tuvela {

namespace HostNames {

QString problem(const QString& name) {
    if (name.startsWith(QLatin1Char('-')))
        return QStringLiteral("«%1» не підходить: назва комп'ютера не може починатися з «-»").arg(name);
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("«%1» не підходить: у назві комп'ютера не може бути «:»").arg(name);
    return {};
}

} // namespace HostNames

namespace AccessTab {

AccessView view(const Settings& settings, const Facts& facts) {
    AccessView view;
    for (const PermissionState& permission : facts.permissions)
        view.permissions.append(row(permission));
    for (const QString& host : settings.hostList()) {
        const auto answer = facts.answers.constFind(host);
        // A host with no entry among the answers is still listed, with an empty answer.
        view.hosts.append({host, answer == facts.answers.constEnd() ? std::nullopt : std::optional<HostAnswer>(*answer)});
    }
    return view;
}

PermissionRow row(const PermissionState& permission) {
    if (permission.granted)
        return {permission.title, PermissionRow::Shows::granted, {}};
    // Reached only when not granted, so a granted permission shows its mark even if it also
    // carries a reason.
    if (!permission.unaskable.isEmpty())
        return {permission.title, PermissionRow::Shows::note, permission.unaskable};
    return {permission.title, PermissionRow::Shows::ask, {}};
}

Edit add(const Settings& settings, const QString& typed) {
    // Commas separate names in the stored list too, so they separate them here.
    Settings parsed;
    // A scratch Settings splits the text by the same rules as the stored list. All names are
    // checked before anything is changed: one bad name refuses the whole input.
    parsed.hosts = typed;
    const QStringList names = parsed.hostList();
    for (const QString& name : names)
        if (const QString why = HostNames::problem(name); !why.isEmpty())
            return why;
    Settings changed = settings;
    changed.hosts = unique(settings.hostList() + names).join(QLatin1Char(' '));
    return changed;
}

Edit rename(const Settings& settings, const QString& host, const QString& typed) {
    QString name;
    for (const QChar c : typed)
        if (!c.isSpace() && c != QLatin1Char(','))
            name.append(c);
    // Checks the name with blanks and commas removed, so " -x" is refused as "-x". Blank input
    // passes, since the empty name means removal.
    if (const QString why = HostNames::problem(name); !why.isEmpty())
        return why;
    Settings changed = settings;
    changed.rename(host, typed);
    return changed;
}

Settings remove(Settings settings, const QString& host) {
    settings.rename(host, QString());
    return settings;
}

} // namespace AccessTab

} // namespace tuvela
