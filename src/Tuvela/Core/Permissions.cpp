#include "Tuvela/Core/Permissions.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace tuvela {

Permissions::States Permissions::current() const {
    States states;
    for (const Permission& p : all_)
        states.append({p.title, p.check ? p.check() : false});
    return states;
}

QString Permissions::report(const States& states) {
    QStringList lines;
    for (const auto& [title, granted] : states)
        lines << title + QLatin1Char('=') + (granted ? QStringLiteral("true") : QStringLiteral("false"));
    // By their characters (code points), not by UTF-16 units.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const QList<uint> x = a.toUcs4(), y = b.toUcs4();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    return lines.join(QLatin1Char('\n'));
}

bool Permissions::write(const QString& path, const QString& report) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(report.toUtf8());
    return out.commit();
}

} // namespace tuvela
