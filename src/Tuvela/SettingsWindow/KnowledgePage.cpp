/*
 * Builds the knowledge page and keeps its widgets in step with the settings. The constructor makes
 * the fixed sections and wires the buttons and the rules editor; refresh() then takes a view from
 * the settings and facts, and syncs the folder rows and the sections of the hosts with it. Edits
 * go the other way: a handler takes the current settings, makes a changed copy through
 * KnowledgeTab and hands it to the context to write. Handlers leave the folder rows alone, so
 * these change only when refresh() runs.
 */
#include "Tuvela/SettingsWindow/KnowledgePage.h"

#include "Tuvela/SettingsWindow/Look.h"

namespace tuvela::ui {

namespace {

// Hands its button back through the reference, so the constructor can connect openCommands and
// openWays after the rows are built. Both buttons show the same word, so the accessible name adds
// the row's text to tell them apart.
QWidget* notebookRow(const QString& symbol, const QString& text, QPushButton*& button) {
    auto* row = new Row;
    row->add(Look::symbol(symbol, Look::secondary(row), 17, 22, row));
    row->add(Look::text(text, 13, row));
    row->addStretch();
    button = new QPushButton(QStringLiteral("Відкрити"), row);
    button->setFont(Look::font(13));
    button->setAccessibleName(QStringLiteral("Відкрити: ") + text);
    row->add(button);
    return row;
}

} // namespace

FolderLine::FolderLine(QWidget* parent)
    : QWidget(parent), name_(Look::text({}, 13, this)), where_(Look::text({}, 11, this)),
      remove_(Look::symbolButton(QStringLiteral("minus.circle"), QStringLiteral("Прибрати"), this)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    line->addWidget(Look::symbol(QStringLiteral("folder"), Look::secondary(this), 17, 22, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(name_);
    Look::colour(where_, Look::secondary(this));
    // Ignored width keeps a long path from widening the row: the layout decides the width and
    // elide() fits the text into it.
    where_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(where_);
    line->addLayout(column, 1);
    line->addWidget(remove_);
    // The path is read from row_ at the click, so a line that is presented again with another row
    // removes the folder it shows then.
    connect(remove_, &QPushButton::clicked, this, [this] { onRemove(row_.path); });
}

void FolderLine::present(const FolderRow& row) {
    row_ = row;
    name_->setText(row.name);
    where_->setToolTip(row.shown);
    // Must follow the assignment to row_, because elide() cuts row_.shown and not the label's own
    // text. That is also why a widened line can show more of the path again.
    elide();
    remove_->setAccessibleName(QStringLiteral("Прибрати ") + row.name);
}

void FolderLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

// One line, cut in the middle when too long.
void FolderLine::elide() {
    // Before the first layout the label may have little or no width; 60 pixels is the least the
    // text is cut to.
    const int room = qMax(60, where_->width());
    where_->setText(where_->fontMetrics().elidedText(row_.shown, Qt::ElideMiddle, room));
}

HostFolders::HostFolders(const QString& host, QWidget* parent)
    : Section(QStringLiteral("На ") + host, {}, parent), folders(new RowList),
      add(new AddField(QStringLiteral("Ще папка"), QStringLiteral("/шлях/до/папки"))) {
    Section::add(folders);
    Section::add(add);
}

KnowledgePage::KnowledgePage(Context& context, QWidget* parent) : Page(context, parent) {
    hereSection_ = section(new Section(QStringLiteral("База знань ") + Here::onThis));
    here = new RowList;
    hereSection_->add(here);
    auto* chooseRow = new Row;
    choose = new QPushButton(QStringLiteral("Додати папку…"));
    choose->setFont(Look::font(13));
    chooseRow->add(choose);
    chooseRow->addStretch();
    hereSection_->add(chooseRow);

    hosts = section(new RowList(false, 20));

    auto* mine = section(new Section(QStringLiteral("Мої команди")));
    mine->add(notebookRow(QStringLiteral("text.badge.checkmark"), QStringLiteral("Що я кажу і що має зробити Тувела"),
                          openCommands));
    mine->add(notebookRow(QStringLiteral("lightbulb"), QStringLiteral("Чого Тувела навчився сам"), openWays));

    auto* rulesSection = section(new Section(QStringLiteral("Правила для Тувели")));
    rules = new QPlainTextEdit;
    rules->setFont(Look::font(13));
    rules->setFixedHeight(84);
    rules->setFrameShape(QFrame::NoFrame);
    rules->viewport()->setAutoFillBackground(false);
    rules->setPlaceholderText(KnowledgeTab::rulesExample);
    rules->setAccessibleName(QStringLiteral("Правила для Тувели"));
    // Tab moves on, as in every other field; a tab character in the rules would only be saved.
    rules->setTabChangesFocus(true);
    rulesSection->add(rules);

    connect(choose, &QPushButton::clicked, this, [this] {
        const QStringList picked = context_.links.chooseFolders();
        // One write per added folder.
        for (const QString& path : picked) {
            // Settings are read anew for each path, so every copy starts from what the context
            // holds after the previous write. One copy taken before the loop would make each write
            // drop the folder added just before it.
            const Settings settings = context_.settings();
            if (!settings.folders.contains(path))
                context_.write(KnowledgeTab::add(settings, {path}));
        }
    });
    connect(openCommands, &QPushButton::clicked, this, [this] { context_.links.open(context_.links.commands()); });
    connect(openWays, &QPushButton::clicked, this, [this] { context_.links.open(context_.links.ways()); });
    connect(rules, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = rules->toPlainText();
        const Settings settings = context_.settings();
        // Text equal to the stored rules is not written again.
        if (settings.rules != text)
            context_.write(KnowledgeTab::setRules(settings, text));
    });
}

void KnowledgePage::remove(const QString& path) { context_.write(KnowledgeTab::remove(context_.settings(), path)); }

// Rows are keyed by path: sync() gets the keys and a maker for new lines, then present() fills
// every line, kept or new. The cast holds because lists passed here get their rows only from this
// maker.
void KnowledgePage::fill(RowList* list, const QList<FolderRow>& rows) {
    QStringList keys;
    for (const FolderRow& row : rows)
        keys << row.path;
    list->sync(keys, [this](const QString&) {
        auto* line = new FolderLine;
        line->onRemove = [this](const QString& path) { remove(path); };
        return line;
    });
    for (const FolderRow& row : rows)
        static_cast<FolderLine*>(list->row(row.path))->present(row);
}

void KnowledgePage::refresh() {
    const KnowledgeView view = KnowledgeTab::view(context_.settings(), context_.facts());
    shown_ = view;
    fill(here, view.here);
    hereSection_->tidy();

    QStringList names;
    for (const KnowledgeView::Host& host : view.hosts)
        names << host.host;
    hosts->sync(names, [this](const QString& name) {
        auto* section = new HostFolders(name);
        // The name is captured by value because the handler outlives this refresh. Settings are
        // fetched when a folder is added, not when the section is made.
        section->add->onAdd = [this, name](const QString& typed) {
            if (const auto entry = KnowledgeTab::remote(name, typed))
                context_.write(KnowledgeTab::add(context_.settings(), {*entry}));
            return true;
        };
        return section;
    });
    for (const KnowledgeView::Host& host : view.hosts) {
        auto* section = static_cast<HostFolders*>(hosts->row(host.host));
        fill(section->folders, host.folders);
        section->tidy();
    }

    // Setting the text moves the cursor and clears the undo history, so it is done only when the
    // text differs; otherwise a refresh would disturb the owner's typing.
    if (rules->toPlainText() != view.rules) {
        // Without the blocker, setPlainText() would fire textChanged and the handler would treat
        // the refreshed text as an edit.
        QSignalBlocker quiet(rules);
        rules->setPlainText(view.rules);
    }
}

} // namespace tuvela::ui
