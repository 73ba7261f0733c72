/*
 * Lets the owner choose what does the work and how, and follows who is signed in while the tab is
 * active. activate() starts the sign-in questions and deactivate() stops them; each answer is
 * stored in signedIn_ and triggers a refresh. refresh() builds a view from settings, facts and
 * those answers and keeps it in shown_, where the pick handlers look up the value for an index.
 */
#include "Tuvela/SettingsWindow/WorkPage.h"

namespace tuvela::ui {

WorkPage::WorkPage(Context& context, QWidget* parent)
    : Page(context, parent), signIns_(context.links.signIn, context.links.installed) {
    who_ = section(new Section(QStringLiteral("Хто робить"), QStringLiteral("hand.point.up.left")));
    brains = new Cards;
    who_->addPlain(brains);
    key = new KeyRow(WorkTab::openrouterAccount);
    who_->add(key);

    how_ = section(new Section(QStringLiteral("Як думає"), QStringLiteral("brain")));
    model = new PickerRow(QStringLiteral("Модель"));
    how_->add(model);
    otherModel = new AddField(QStringLiteral("Інша модель"), QStringLiteral("виробник/назва"));
    how_->add(otherModel);
    effort = new PickerRow(QStringLiteral("Думає"));
    how_->add(effort);
    host = new PickerRow(QStringLiteral("Працює"));
    how_->add(host);

    // Answers come one at a time, and a later one for the same kind replaces the earlier. The map
    // is not cleared when the tab is left, so the last known answers are there on return.
    signIns_.onAnswer = [this](BrainKind kind, bool answer) {
        signedIn_.insert(kind, answer);
        refresh();
    };
    auto settings = [this] { return context_.settings(); };
    brains->onPick = [this, settings](const QString& id) {
        if (const auto kind = brainKindFrom(id))
            context_.write(WorkTab::pickBrain(settings(), *kind));
    };
    key->onTake = [this](const QString& url) { context_.links.openLink(url); };
    key->field()->onSave = [this](const QString& account, const QString& value) {
        return context_.saveKey(account, value);
    };
    key->field()->onSaved = [this](bool) { context_.refresh(); };
    // The index counts in the list last presented, so it is checked against shown_ before use, as
    // in the two pickers below.
    model->onPick = [this, settings](int index) {
        if (index < shown_.model.options.size())
            context_.write(WorkTab::pickModel(settings(), shown_.model.options[index].value));
    };
    otherModel->onAdd = [this, settings](const QString& id) {
        // Without a maker's name it is not a model id: ignored, as if never typed.
        if (const auto changed = WorkTab::otherModel(settings(), id))
            context_.write(*changed);
        return true;
    };
    effort->onPick = [this, settings](int index) {
        if (index < shown_.effort.options.size())
            context_.write(WorkTab::pickEffort(settings(), shown_.effort.options[index].value));
    };
    host->onPick = [this, settings](int index) {
        if (shown_.host && index < shown_.host->options.size())
            context_.write(WorkTab::pickHost(settings(), shown_.host->options[index].value));
    };
}

void WorkPage::activate() {
    signIns_.start();
    refresh();
}

void WorkPage::deactivate() { signIns_.stop(); }

void WorkPage::refresh() {
    Facts facts = context_.facts();
    // The page's own answers replace whatever the facts hold on signing in, so this has to come
    // before the view is made.
    facts.signedIn = signedIn_;
    const WorkView view = WorkTab::view(context_.settings(), facts);
    shown_ = view;
    brains->present(view.brains);
    key->setVisible(view.key);
    key->setPage(view.keysPage);
    key->field()->present(facts.key(WorkTab::openrouterAccount), facts.keysTrouble);
    model->setEntries(view.model.titles(), {}, view.model.selected);
    otherModel->setVisible(view.otherModel);
    effort->setEntries(view.effort.titles(), {}, view.effort.selected);
    // The host row is shown only if the view has a host, and its handler makes the same test
    // before it reads the options.
    host->setVisible(bool(view.host));
    if (view.host)
        host->setEntries(view.host->titles(), {}, view.host->selected);
    who_->tidy();
    how_->tidy();
}

} // namespace tuvela::ui
