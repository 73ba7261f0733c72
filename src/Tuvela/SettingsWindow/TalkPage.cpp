/*
 * Builds the controls for live talk, for the recogniser and for the voice once, then only fills,
 * shows or hides them. Data goes round in a loop: refresh() turns the settings and facts into a
 * view, keeps it in shown_ and presents it; a control's handler takes the current settings,
 * changes a copy and writes it through the context. Pickers report only an index, so their
 * handlers find the value in shown_, which therefore has to match the entries on screen.
 */
#include "Tuvela/SettingsWindow/TalkPage.h"

#include "Tuvela/SettingsWindow/Look.h"

namespace tuvela::ui {

namespace {

// Gives one group for each option, in the order of the options and with repeats kept, so that the
// list runs parallel to the picker's titles.
template <typename T>
QStringList groupsOf(const Picker<T>& picker) {
    QStringList groups;
    for (const auto& option : picker.options)
        groups << option.group;
    return groups;
}

} // namespace

TalkPage::TalkPage(Context& context, QWidget* parent) : Page(context, parent) {
    live_ = section(new Section(QStringLiteral("З ким говориш"), QStringLiteral("person.wave.2")));
    talks = new Cards;
    live_->addPlain(talks);
    // All the key rows are made here with the same handlers and placed in their sections further
    // down. The account strings are the keys of the map, so refresh() has to use the same
    // spelling.
    for (const QString account : {"gemini", "openai", "speech-server", "voice-google", "voice-azure"}) {
        auto* row = new KeyRow(account);
        row->onTake = [this](const QString& url) { context_.links.openLink(url); };
        row->field()->onSave = [this](const QString& account, const QString& value) {
            return context_.saveKey(account, value);
        };
        // Saving a key writes no settings, so the refresh is asked for here; it goes through the
        // context to the window.
        row->field()->onSaved = [this](bool) { context_.refresh(); };
        keys.insert(account, row);
    }
    live_->add(keys["gemini"]);
    live_->add(keys["openai"]);
    liveVoice = new PickerRow(QStringLiteral("Голос"));
    live_->add(liveVoice);
    liveSpeaks = new SwitchRow(QStringLiteral("Відповідати голосом"));
    live_->add(liveSpeaks);

    hearing = section(new Section(QStringLiteral("Чим слухає"), QStringLiteral("ear")));
    recognizers = new Cards;
    hearing->addPlain(recognizers);
    parakeet = new InstallRow;
    hearing->add(parakeet);
    serverURL = new LazyField(QStringLiteral("Адреса"), QString());
    hearing->add(serverURL);
    serverModel = new LazyField(QStringLiteral("Модель"), QString());
    hearing->add(serverModel);
    hearing->add(keys["speech-server"]);
    language = new PickerRow(QStringLiteral("Мова"));
    hearing->add(language);

    speaking = section(new Section(QStringLiteral("Яким голосом відповідає"), QStringLiteral("speaker.wave.2")));
    speak = new SwitchRow(QStringLiteral("Відповідати голосом"));
    speaking->add(speak);
    voiceKinds = new Cards;
    speaking->addPlain(voiceKinds);
    supertonic = new InstallRow;
    speaking->add(supertonic);
    speaking->add(keys["voice-google"]);
    speaking->add(keys["voice-azure"]);
    region = new LazyField(QStringLiteral("Регіон"), QString());
    speaking->add(region);
    voice = new PickerRow(QStringLiteral("Голос"));
    listen = new QPushButton(Look::icon(QStringLiteral("play.fill"), Look::ink(this, 0.8), 14), QStringLiteral("Послухати"));
    listen->setFont(Look::font(13));
    voice->add(listen);
    speaking->add(voice);
    voiceNote = new QLabel;
    voiceNote->setFont(Look::font(11));
    voiceNote->setWordWrap(true);
    voiceNote->setContentsMargins(0, 6, 0, 8);
    Look::colour(voiceNote, Look::orange());
    speaking->add(voiceNote);

    // Reads the settings at the moment a handler runs. A copy kept from construction would write
    // old values back over changes made since.
    auto settings = [this] { return context_.settings(); };
    // An id that names no talk gives an empty optional, and nothing is written. The cards for
    // recognisers and voice kinds follow the same rule.
    talks->onPick = [this, settings](const QString& id) {
        if (const auto talk = Talks::from(id))
            context_.write(TalkTab::pickTalk(settings(), *talk));
    };
    // The view may have no live part, and the index may lie past its end: with 3 voices, index 3
    // is dropped and 2 takes the last one.
    liveVoice->onPick = [this, settings](int index) {
        if (!shown_.live || index >= shown_.live->voice.options.size())
            return;
        context_.write(TalkTab::pickLiveVoice(settings(), shown_.live->service, shown_.live->voice.options[index].value));
    };
    liveSpeaks->onFlip = [this, settings](bool on) {
        Settings changed = settings();
        changed.liveSpeaks = on;
        context_.write(changed);
    };
    recognizers->onPick = [this, settings](const QString& id) {
        if (const auto kind = RecognizerKinds::from(id))
            context_.write(TalkTab::pickRecognizer(settings(), *kind));
    };
    parakeet->onInstall = [this] { context_.links.installParakeet(); };
    serverURL->onCommit = [this, settings](const QString& text) {
        Settings changed = settings();
        changed.serverURL = text;
        context_.write(changed);
        return true;
    };
    serverModel->onCommit = [this, settings](const QString& text) {
        Settings changed = settings();
        changed.serverModel = text;
        context_.write(changed);
        return true;
    };
    language->onPick = [this, settings](int index) {
        if (!shown_.hearing || index >= shown_.hearing->language.options.size())
            return;
        Settings changed = settings();
        changed.language = shown_.hearing->language.options[index].value;
        context_.write(changed);
    };
    speak->onFlip = [this, settings](bool on) {
        Settings changed = settings();
        changed.speak = on;
        context_.write(changed);
    };
    voiceKinds->onPick = [this, settings](const QString& id) {
        if (const auto kind = VoiceKinds::from(id))
            context_.write(TalkTab::pickVoiceKind(settings(), *kind));
    };
    supertonic->onInstall = [this] { context_.links.installSupertonic(); };
    supertonic->onRemove = [this] { context_.links.removeSupertonic(); };
    region->onCommit = [this, settings](const QString& text) {
        Settings changed = settings();
        changed.azureRegion = text;
        context_.write(changed);
        return true;
    };
    // The name is stored for the voice kind in use, and both come from the same copy of the
    // settings. sample() takes no argument, so the new name has to be written before it is called.
    voice->onPick = [this, settings](int index) {
        if (!shown_.speaking || !shown_.speaking->names || index >= shown_.speaking->names->options.size())
            return;
        const Settings current = settings();
        context_.write(TalkTab::pickVoiceName(current, current.voiceKind, shown_.speaking->names->options[index].value));
        context_.links.sample();
    };
    connect(listen, &QPushButton::clicked, this, [this] { context_.links.sample(); });
}

void TalkPage::refresh() {
    const Settings settings = context_.settings();
    const Facts facts = context_.facts();
    const TalkView view = TalkTab::view(settings, facts);
    // Replaced before the pickers are filled, so that their handlers look up an index in the same
    // lists the entries come from.
    shown_ = view;

    for (KeyRow* row : keys)
        row->field()->present(facts.key(row->field()->account()), facts.keysTrouble);

    talks->present(view.talks);
    for (const QString account : {"gemini", "openai"})
        keys[account]->setVisible(view.live && view.live->account == account);
    liveVoice->setVisible(bool(view.live));
    liveSpeaks->setVisible(bool(view.live));
    if (view.live) {
        // The account has to be one of those made in the constructor: for an unknown one, QMap's
        // operator[] would insert a null row, and this call would go through it.
        keys[view.live->account]->setPage(view.live->keysPage);
        liveVoice->setEntries(view.live->voice.titles(), groupsOf(view.live->voice), view.live->voice.selected);
        liveSpeaks->setOn(view.live->speaks);
    }
    live_->tidy();

    hearing->setVisible(bool(view.hearing));
    if (view.hearing) {
        const TalkView::Hearing& h = *view.hearing;
        recognizers->present(h.recognizers);
        parakeet->setVisible(bool(h.install));
        if (h.install)
            parakeet->present(*h.install);
        // The values go in before the fields are revealed, so a field that appears already has its
        // current text.
        serverURL->setValue(h.serverURL);
        serverModel->setValue(h.serverModel);
        serverURL->reveal(h.server);
        serverModel->reveal(h.server);
        keys["speech-server"]->setVisible(h.server);
        language->setEntries(h.language.titles(), groupsOf(h.language), h.language.selected);
        hearing->tidy();
    } else {
        serverURL->reveal(false);
        serverModel->reveal(false);
    }

    speaking->setVisible(bool(view.speaking));
    // True only when the view has a speaking part and that part lists voice kinds. With a speaking
    // part but no kinds, the section keeps its switch, while the cards, install row, keys, region,
    // voice and note are all hidden.
    const bool kinds = view.speaking && view.speaking->kinds;
    // An empty part stands in when the view has none, so the lines below need no second branch. It
    // is a local of this function because s may refer to it until the end.
    const TalkView::Speaking none;
    const TalkView::Speaking& s = view.speaking ? *view.speaking : none;
    speak->setOn(s.speak);
    voiceKinds->setVisible(kinds);
    if (kinds)
        voiceKinds->present(*s.kinds);
    supertonic->setVisible(kinds && s.install);
    if (s.install)
        supertonic->present(*s.install);
    for (const QString account : {"voice-google", "voice-azure"}) {
        keys[account]->setVisible(kinds && s.account == account);
        if (s.account == account)
            keys[account]->setPage(s.keysPage);
    }
    // An absent region hides the field; a region that is present but still blank shows it, ready
    // to be typed in.
    region->setValue(s.region.value_or(QString()));
    region->reveal(kinds && s.region);
    voice->setVisible(kinds && s.voiceRow);
    // Without a list of names the row can still be shown: only its box is hidden, which leaves the
    // listen button.
    voice->box()->setVisible(bool(s.names));
    if (s.names)
        voice->setEntries(s.names->titles(), groupsOf(*s.names), s.names->selected);
    voiceNote->setText(s.note);
    voiceNote->setVisible(kinds && s.voiceRow && !s.note.isEmpty());
    // Comes last, once the visibility of every row in the section is decided, as with the other
    // two sections.
    speaking->tidy();
}

} // namespace tuvela::ui
