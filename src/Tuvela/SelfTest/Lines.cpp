#include "Tuvela/SelfTest/Lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace tuvela {

namespace {

constexpr int detailLength = 400;

// The first `count` user-perceived characters.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() >= 0)
        ++seen;
    if (seen < count || finder.position() < 0)
        return text;
    return text.left(finder.position());
}

} // namespace

QString Lines::check(bool holds, const QString& name, const QString& detail) {
    QString flat = detail;
    flat.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    return (holds ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) + name + QLatin1Char(' ') +
           firstCharacters(flat, detailLength);
}

QString Lines::skip(const QString& scenario, const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("SKIP ") + scenario : QStringLiteral("SKIP %1: %2").arg(scenario, reason);
}

QString Lines::verdict(int checks, int failures) {
    // A run that checked nothing has shown nothing to hold.
    const int counted = checks == 0 ? std::max(failures, 1) : failures;
    return counted == 0 ? QStringLiteral("ALL PASS") : QStringLiteral("FAILED: %1").arg(counted);
}

std::optional<int> Lines::number(const QString& state, const QString& label) {
    for (const QString& line : state.split(QLatin1Char('\n'))) {
        if (!line.contains(label))
            continue;
        qsizetype end = 0;
        while (end < line.size() && line[end].isNumber())
            ++end;
        const QString digits = line.left(end);
        bool ascii = !digits.isEmpty();
        for (QChar c : digits)
            ascii = ascii && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const int value = digits.toInt(&ok);
        if (ascii && ok)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> prepareFolder(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("no output folder was given");
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    QFile probe(QDir(folder).filePath(QStringLiteral(".selftest-probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return QStringLiteral("the folder %1 cannot be written into: %2").arg(folder, probe.errorString());
    probe.close();
    probe.remove();
    return std::nullopt;
}

} // namespace tuvela
