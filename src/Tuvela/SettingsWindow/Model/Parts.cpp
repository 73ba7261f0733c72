/*
 * Computes the plain values of install rows and key fields, and holds the text helpers that clean
 * typed or gathered lists. The functions keep no state: what they return depends on their
 * arguments alone.
 */
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <cmath>

namespace tuvela {

InstallRow installRow(const QString& title, int megabytes, std::optional<double> part, bool isHere, bool removable,
                      const QString& failure) {
    InstallRow row;
    row.title = title;
    row.removable = removable;
    // A running install wins over `isHere`, so the row shows progress even when the model is
    // already here.
    if (part) {
        row.shows = InstallRow::Shows::progress;
        row.part = std::clamp(*part, 0.0, 1.0);
        // Rounding down keeps "100 %" for a finished download: 0.999 shows as 99 %.
        row.percent = QString::number(static_cast<int>(std::floor(row.part * 100))) + QStringLiteral(" %");
    } else if (isHere) {
        row.shows = InstallRow::Shows::installed;
    } else {
        row.shows = InstallRow::Shows::offer;
        row.offer = QStringLiteral("Завантажити та встановити, %1 МБ").arg(megabytes);
        row.failure = failure;
    }
    return row;
}

KeyField keyField(const QString& stored, const std::optional<QString>& draft, const QString& trouble) {
    KeyField field;
    field.shown = draft.value_or(stored);
    field.trouble = trouble;
    // The draft is compared without its outer blanks, so a space pasted around the stored key
    // offers no save. A draft emptied over a stored key does offer it, since an empty draft is not
    // the same as no draft.
    if (field.shown.trimmed() != stored)
        field.trailer = KeyField::Trailer::save;
    else if (!stored.isEmpty())
        field.trailer = KeyField::Trailer::saved;
    return field;
}

namespace Fields {

QString entry(const QString& draft) {
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype from = 0, to = draft.size();
    while (from < to && blank(draft[from]))
        ++from;
    while (to > from && blank(draft[to - 1]))
        --to;
    return draft.mid(from, to - from);
}

} // namespace Fields

QStringList unique(const QStringList& list) {
    QStringList result;
    for (const QString& each : list)
        if (!each.isEmpty() && !result.contains(each))
            result << each;
    return result;
}

} // namespace tuvela
