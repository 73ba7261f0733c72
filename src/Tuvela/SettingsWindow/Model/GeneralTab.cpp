/*
 * Turns the settings and the gathered facts into the plain values the general tab draws, and turns
 * a picked value back into settings. `view` only reads its two arguments. The pick functions
 * change their own copy of the settings and return it, so nothing is changed until the caller
 * keeps the result.
 */
#include "Tuvela/SettingsWindow/Model/GeneralTab.h"

namespace tuvela::GeneralTab {

GeneralView view(const Settings& settings, const Facts& facts) {
    GeneralView view;
    view.version = QStringLiteral("Версія ") + facts.version;
    view.update = facts.offered ? QStringLiteral("Оновити до ") + *facts.offered
                                : QStringLiteral("Перевірити оновлення");
    view.updateEnabled = !facts.updating;
    view.updateNote = facts.updateNote;
    view.reportEnabled = !facts.reporting;

    // The value tells three cases apart: nullopt keeps no records, an empty text means this
    // computer, and other text names a host.
    QList<Option<std::optional<QString>>> records{{QStringLiteral("Ні"), std::nullopt, {}},
                                                  {Here::onThis, QString(), {}}};
    // The current records host is added so that the picker can still select it when the host list
    // lacks it. `unique` drops the repeat when it is listed, and the empty text that stands for
    // "no" or "this computer". Hosts a and b with records on c give a, b, c.
    for (const QString& host : unique(settings.hostList() << settings.records.value_or(QString())))
        records.append({QStringLiteral("на ") + host, host, {}});
    view.records = pickerOf(records, settings.records);
    if (settings.records) {
        // A part this computer does not tell is left out, with its comma.
        QStringList known;
        for (const QString& part : {facts.computer, facts.model})
            if (!part.trimmed().isEmpty())
                known << part;
        view.thisComputer = known.join(QStringLiteral(", "));
    }
    view.recordsNote = facts.recordsNote;

    QList<Option<HotKey>> keys;
    for (const HotKey key : HotKeys::all())
        keys.append({HotKeys::label(key), key, {}});
    view.hotKey = pickerOf(keys, settings.hotKey);
    if (!facts.hotKeyHeld)
        view.hotKeyTaken = HotKeys::taken(settings.hotKey) + QStringLiteral(": обери інші");
    view.atLogin = facts.atLogin;
    // A program run from its build tree may still take away an entry, never write one.
    view.atLoginEnabled = facts.atLoginPossible || facts.atLogin;
    if (!facts.atLoginPossible)
        view.atLoginNote = QStringLiteral("Разом з комп'ютером запускається лише встановлена Тувела (bash scripts/install.sh), "
                                          "а ця запущена з теки збирання");
    return view;
}

Settings pickRecords(Settings settings, const std::optional<QString>& records) {
    settings.records = records;
    return settings;
}

Settings pickHotKey(Settings settings, HotKey key) {
    settings.hotKey = key;
    return settings;
}

} // namespace tuvela::GeneralTab
