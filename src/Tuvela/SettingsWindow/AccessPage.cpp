/*
 * Shows permissions and other computers as two lists of rows, both rebuilt from one view computed
 * out of the settings and the facts. The page keeps its own copies of the last permissions and
 * host answers; the poll and the host checks update these copies and then call refresh, which puts
 * them into the facts. Edits take the opposite way: a field or button produces an edit, which is
 * either refused with a sentence or written to the settings. Activating the page starts the poll
 * and the checks, deactivating it stops both.
 */
#include "Tuvela/SettingsWindow/AccessPage.h"

#include "Tuvela/SettingsWindow/Look.h"

namespace tuvela::ui {

PermissionLine::PermissionLine(const QString& title, QWidget* parent)
    : Row(title, parent), granted_(Look::symbol(QStringLiteral("checkmark.circle.fill"), Look::green(), 18, 0, this)),
      ask_(new QPushButton(QStringLiteral("Дозволити"), this)), note_(Look::text({}, 12, this)) {
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Look::colour(note_, Look::secondary(this));
    note_->hide();
    addStretch();
    add(note_);
    add(granted_);
    ask_->setFont(Look::font(13));
    ask_->setAccessibleName(QStringLiteral("Дозволити: ") + title);
    add(ask_);
    granted_->setAccessibleName(title + QStringLiteral(": є"));
    // The handler is looked up at the click, not captured here, because the page assigns onAsk
    // after the row is constructed.
    connect(ask_, &QPushButton::clicked, this, [this] { onAsk(); });
}

// The three widgets share the row's end, and a row's single state makes at most one of them
// visible. The note's text is set even while hidden.
void PermissionLine::present(const PermissionRow& row) {
    granted_->setVisible(row.shows == PermissionRow::Shows::granted);
    ask_->setVisible(row.shows == PermissionRow::Shows::ask);
    note_->setVisible(row.shows == PermissionRow::Shows::note);
    note_->setText(row.note);
}

HostLine::HostLine(const QString& host, QWidget* parent)
    : QWidget(parent), name(new LazyField(QString(), QString(), this)), answer(new QLabel(this)),
      remove(Look::symbolButton(QStringLiteral("minus.circle"), QStringLiteral("Прибрати"), this)),
      why(Look::text({}, 11, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    column->addLayout(line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(Look::symbol(QStringLiteral("server.rack"), Look::secondary(this), 17, 22, this));
    name->line()->setContentsMargins(0, 4, 0, 4);
    name->edit()->setAccessibleName(QStringLiteral("Комп'ютер ") + host);
    name->setValue(host);
    name->reveal(true);
    line->addWidget(name, 1);
    answer->setFont(Look::font(12));
    // Room for the longer of the two answers, so a change between them does not shift the name
    // field. The font is set first because the width is measured with it.
    answer->setMinimumWidth(answer->fontMetrics().horizontalAdvance(QStringLiteral("не відповідає")) + 2);
    line->addWidget(answer);
    remove->setAccessibleName(QStringLiteral("Прибрати ") + host);
    line->addWidget(remove);
    // Under the name, where the sentence has the row's width.
    why->setWordWrap(true);
    why->setContentsMargins(30, 0, 0, 4);
    Look::colour(why, Look::red());
    why->hide();
    column->addWidget(why);
}

// A host has three states: no answer yet hides the label, an answer that is up shows green, one
// that is not shows red with its reason below. An empty reason leaves no blank line under the
// name.
void HostLine::present(const AccessView::Host& host) {
    name->setValue(host.host);
    answer->setVisible(host.answer.has_value());
    const bool up = host.answer && host.answer->up;
    if (host.answer) {
        answer->setText(up ? QStringLiteral("відповідає") : QStringLiteral("не відповідає"));
        Look::colour(answer, up ? Look::green() : Look::red());
    }
    const QString trouble = host.answer && !up ? host.answer->trouble : QString();
    why->setText(trouble);
    why->setVisible(!trouble.isEmpty());
}

// The permissions are read once during construction, so the first refresh has them without waiting
// for a tick.
AccessPage::AccessPage(Context& context, QWidget* parent)
    : Page(context, parent), allowed_(context.links.permissions()), checks_(context.links.hostCheck),
      poll_(context.links.clock) {
    allowedSection_ = section(new Section(QStringLiteral("Дозволи")));
    permissions = new RowList;
    allowedSection_->add(permissions);
    hostsSection_ = section(new Section(QStringLiteral("Інші комп'ютери")));
    hosts = new RowList;
    hostsSection_->add(hosts);
    add = new AddField(QStringLiteral("Ще комп'ютер"), QStringLiteral("назва для ssh"));
    hostsSection_->add(add);
    refused = new QLabel;
    refused->setFont(Look::font(11));
    refused->setWordWrap(true);
    refused->setContentsMargins(0, 6, 0, 8);
    Look::colour(refused, Look::red());
    refused->hide();
    hostsSection_->add(refused);

    // The settings are fetched when the name is typed, so the edit builds on their current state
    // and not on those at construction.
    add->onAdd = [this](const QString& typed) { return accepted(AccessTab::add(context_.settings(), typed)); };
    // Answers arrive host by host and are kept under the host's name. Each one runs refresh, which
    // passes the full list of names to the checks again while the page is active, so start is
    // called repeatedly with the same names.
    checks_.onAnswer = [this](const QString& host, const HostAnswer& answer) {
        answers_.insert(host, answer);
        refresh();
    };
    poll_.onTick = [this] { tick(); };
}

// The edit holds either a refusal or complete new settings. A refusal is shown under the hosts and
// writes nothing; a success hides the earlier refusal before writing. The result tells the calling
// field whether its text was taken.
bool AccessPage::accepted(const AccessTab::Edit& edit) {
    if (const auto* why = std::get_if<QString>(&edit)) {
        refused->setText(*why);
        refused->show();
        hostsSection_->tidy();
        return false;
    }
    refused->hide();
    context_.write(std::get<Settings>(edit));
    return true;
}

void AccessPage::tick() {
    const QList<PermissionState> now = context_.links.permissions();
    // Most of the work is skipped while nothing changed, so an idle tick leaves the rows alone.
    if (now == allowed_)
        return;
    // Stored before the refresh, which reads this copy and does not ask the system itself.
    allowed_ = now;
    refresh();
    // A contacts permission granted meanwhile takes effect at once.
    context_.links.readContacts();
}

void AccessPage::activate() {
    // Set before the refresh at the end, which starts the host checks only for an active page.
    active_ = true;
    checks_.stop();
    poll_.start();
    refresh();
}

// A refresh while the page is hidden still updates the rows but starts no checks. The answers are
// kept, so the next activation shows the last known ones until new ones come.
void AccessPage::deactivate() {
    active_ = false;
    checks_.stop();
    poll_.stop();
}

void AccessPage::refresh() {
    const Settings settings = context_.settings();
    Facts facts = context_.facts();
    // The page's own copies replace whatever the context's facts carry for these two fields.
    facts.permissions = allowed_;
    facts.answers = answers_;
    const AccessView view = AccessTab::view(settings, facts);
    shown_ = view;

    QStringList titles;
    for (const PermissionRow& permission : view.permissions)
        titles << permission.title;
    // Rows are keyed by title, and the function given here makes the row for a title; the state is
    // filled in by the loop that follows.
    permissions->sync(titles, [this](const QString& title) {
        auto* line = new PermissionLine(title);
        line->onAsk = [this, title] { context_.links.ask(title); };
        return line;
    });
    // The cast relies on the function above being the only maker of rows in this list.
    for (const PermissionRow& permission : view.permissions)
        static_cast<PermissionLine*>(permissions->row(permission.title))->present(permission);
    allowedSection_->tidy();

    QStringList names;
    for (const AccessView::Host& host : view.hosts)
        names << host.host;
    hosts->sync(names, [this](const QString& host) {
        auto* line = new HostLine(host);
        // The captured host is the name the row was made for, so the rename knows the old name as
        // well as the typed one.
        line->name->onCommit = [this, host](const QString& typed) {
            return accepted(AccessTab::rename(context_.settings(), host, typed));
        };
        connect(line->remove, &QPushButton::clicked, this,
                [this, host] { accepted(AccessTab::remove(context_.settings(), host)); });
        return line;
    });
    for (const AccessView::Host& host : view.hosts)
        static_cast<HostLine*>(hosts->row(host.host))->present(host);
    hostsSection_->tidy();

    // Each row's check starts when the row is first shown.
    if (active_)
        checks_.start(names);
}

} // namespace tuvela::ui
