/*
 * Fills the general settings tab and passes its clicks on. refresh() is the single path to the
 * screen: it turns settings and facts into a GeneralView and copies that into the widgets. Picks
 * go the other way, through GeneralTab into context_.write(). The login state is read from
 * Autostart only in activate() and after a flip, and kept in between for refresh().
 */
#include "Tuvela/SettingsWindow/GeneralPage.h"

#include "Tuvela/SettingsWindow/Look.h"

namespace tuvela::ui {

namespace {

// Starts without text; refresh() fills each note and hides it while it has nothing to say, so that
// it leaves no gap or divider.
QLabel* note(QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setFont(Look::font(12));
    label->setWordWrap(true);
    label->setContentsMargins(0, 6, 0, 8);
    Look::colour(label, Look::secondary(label));
    return label;
}

} // namespace

GeneralPage::GeneralPage(Context& context, QWidget* parent) : Page(context, parent) {
    about_ = section(new Section);
    version = new Row(QStringLiteral("Версія"));
    version->addStretch();
    update = version->add(new QPushButton);
    update->setFont(Look::font(13));
    about_->add(version);
    updateNote = note();
    about_->add(updateNote);

    // This section is not kept in a member: refresh() hides none of its rows, so it needs no
    // tidy().
    auto* help = section(new Section(QStringLiteral("Допомога")));
    auto* reportRow = new Row;
    auto* words = new QWidget;
    auto* lines = new QVBoxLayout(words);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(Look::text(QStringLiteral("Журнал для розробників"), 13, words));
    auto* more = Look::text(QStringLiteral("Останні прохання, дії, помилки й побажання"), 11, words);
    Look::colour(more, Look::secondary(more));
    lines->addWidget(more);
    reportRow->add(words);
    reportRow->addStretch();
    report = reportRow->add(new QPushButton(QStringLiteral("Надіслати")));
    report->setFont(Look::font(13));
    help->add(reportRow);

    records_ = section(new Section(QStringLiteral("Записи розмов")));
    records = new PickerRow(QStringLiteral("Зберігати голос і команди"));
    records_->add(records);
    thisComputer = new Row(QStringLiteral("Цей комп'ютер"));
    thisComputer->addStretch();
    computer = thisComputer->add(Look::text({}, 13));
    Look::colour(computer, Look::secondary(computer));
    records_->add(thisComputer);
    recordsNote = note();
    records_->add(recordsNote);

    start_ = section(new Section(QStringLiteral("Запуск")));
    hotKey = new PickerRow(QStringLiteral("Клавіша"));
    start_->add(hotKey);
    hotKeyTaken = note();
    // Replaces the quiet colour set by note(), so this one reads as a problem.
    Look::colour(hotKeyTaken, Look::red());
    start_->add(hotKeyTaken);
    atLogin = new SwitchRow(QStringLiteral("Запускати разом з комп'ютером"));
    start_->add(atLogin);
    atLoginNote = note();
    start_->add(atLoginNote);

    connect(update, &QPushButton::clicked, this, [this] { context_.links.update(); });
    connect(report, &QPushButton::clicked, this, [this] { context_.links.sendReport(); });
    // The index counts into the options of the last refresh, which shown_ keeps. Only the upper
    // end is checked, since PickerRow reports no negative index.
    records->onPick = [this](int index) {
        if (index < shown_.records.options.size())
            context_.write(GeneralTab::pickRecords(context_.settings(), shown_.records.options[index].value));
    };
    hotKey->onPick = [this](int index) {
        if (index < shown_.hotKey.options.size())
            context_.write(GeneralTab::pickHotKey(context_.settings(), shown_.hotKey.options[index].value));
    };
    atLogin->onFlip = [this](bool on) {
        const Autostart autostart = context_.links.autostart();
        // A failure of either shows in the switch: it follows the entry as it is afterwards.
        if (on)
            autostart.enable();
        else
            autostart.disable();
        // The entry is read again instead of trusting `on`: if enabling failed, enabled() answers
        // false and refresh() turns the switch back off.
        atLogin_ = autostart.enabled();
        atLoginPossible_ = autostart.canEnable();
        refresh();
    };
}

// Reads the login entry afresh, so a change made outside this window shows up when the page is
// activated; a plain refresh() would go on showing the kept values.
void GeneralPage::activate() {
    const Autostart autostart = context_.links.autostart();
    atLogin_ = autostart.enabled();
    atLoginPossible_ = autostart.canEnable();
    refresh();
}

void GeneralPage::refresh() {
    // A copy of the shared facts, in which the two login values are replaced by those this page
    // keeps.
    Facts facts = context_.facts();
    facts.atLogin = atLogin_;
    facts.atLoginPossible = atLoginPossible_;
    const GeneralView view = GeneralTab::view(context_.settings(), facts);
    // Kept before the pickers are filled, so that their indexes and shown_ come from the same
    // view.
    shown_ = view;
    version->label()->setText(view.version);
    update->setText(view.update);
    update->setEnabled(view.updateEnabled);
    updateNote->setText(view.updateNote);
    updateNote->setVisible(!view.updateNote.isEmpty());
    report->setEnabled(view.reportEnabled);
    records->setEntries(view.records.titles(), {}, view.records.selected);
    // The row appears only when the view has a text for it; the empty fallback below is then never
    // seen.
    thisComputer->setVisible(view.thisComputer.has_value());
    computer->setText(view.thisComputer.value_or(QString()));
    recordsNote->setText(view.recordsNote);
    recordsNote->setVisible(!view.recordsNote.isEmpty());
    hotKey->setEntries(view.hotKey.titles(), {}, view.hotKey.selected);
    hotKeyTaken->setText(view.hotKeyTaken);
    hotKeyTaken->setVisible(!view.hotKeyTaken.isEmpty());
    // setOn() does not call onFlip, so refreshing from inside that handler does not loop.
    atLogin->setOn(view.atLogin);
    atLogin->toggle()->setEnabled(view.atLoginEnabled);
    atLoginNote->setText(view.atLoginNote);
    atLoginNote->setVisible(!view.atLoginNote.isEmpty());
    // Comes after all the setVisible() calls, because tidy() looks at which rows are hidden to
    // decide which plates remain and where dividers go.
    about_->tidy();
    records_->tidy();
    start_->tidy();
}

} // namespace tuvela::ui
