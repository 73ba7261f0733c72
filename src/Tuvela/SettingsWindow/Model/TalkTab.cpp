/*
 * Works out what the talk tab shows from the settings and facts, and writes the owner's picks back
 * into a copy of the settings. `view` first settles which way of talking is chosen, then fills
 * either the live service's section or the hearing and speaking sections of this computer. A
 * card's state says whether its option is usable yet, and is worked out for unchosen cards too.
 */
#include "Tuvela/SettingsWindow/Model/TalkTab.h"

#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "SpeechInput/speaking/VoiceService.h"

namespace tuvela::TalkTab {

namespace {

const QString needsKey = QStringLiteral("потрібен ключ");
const QString needsAddress = QStringLiteral("потрібна адреса");
// `Here::onThis` is an inline constant defined earlier through the headers, so it is initialised
// before this text is built from it.
const QString notHere = QStringLiteral("недоступно ") + Here::onThis;

QString megabytesNote(int megabytes) { return QStringLiteral("завантажити, %1 МБ").arg(megabytes); }

// Ready means only that a key is stored; whether the service accepts it is not asked here.
CardState keyed(const Facts& facts, const QString& account) {
    return facts.key(account).isEmpty() ? CardState::needs(needsKey) : CardState::ready();
}

// The account names here and in `voiceAccount` are the ones under which `Facts::keys` is searched.
// Changing one makes the key stored under the old name look missing.
QString liveAccount(LiveService service) { return LiveServices::rawValue(service); }

// A service other than Google falls to the Azure account, so a new voice service needs its own
// case here.
QString voiceAccount(VoiceService service) {
    return service == VoiceService::google ? QStringLiteral("voice-google") : QStringLiteral("voice-azure");
}

CardState appleState(const Facts& facts) { return facts.appleHere ? CardState::ready() : CardState::needs(notHere); }

// Women's names are added before men's, which keeps each group in one piece. A voice that is in
// neither list leaves the picker with nothing selected.
Picker<QString> liveVoices(const Settings& settings, LiveService service) {
    QList<Option<QString>> options;
    for (const QString& name : LiveServices::women(service))
        options.append({capitalised(name), name, QStringLiteral("Жіночі")});
    for (const QString& name : LiveServices::men(service))
        options.append({capitalised(name), name, QStringLiteral("Чоловічі")});
    return pickerOf(options, settings.liveVoice(service));
}

// Two passes over the same list gather each group together while keeping the catalogue's order
// inside it.
Picker<QString> voiceNames(const Settings& settings, VoiceKind kind) {
    const QList<VoiceKinds::Name> names = VoiceKinds::names(kind, settings.language);
    QList<Option<QString>> options;
    for (const VoiceKinds::Name& name : names)
        if (name.woman)
            options.append({name.title, name.id, QStringLiteral("Жіночі")});
    for (const VoiceKinds::Name& name : names)
        if (!name.woman)
            options.append({name.title, name.id, QStringLiteral("Чоловічі")});
    return pickerOf(options, settings.voiceName(kind));
}

TalkView::Hearing hearing(const Settings& settings, const Facts& facts) {
    TalkView::Hearing section;
    const CardState parakeet =
        facts.hearsHere ? CardState::ready() : CardState::needs(megabytesNote(Parakeet::megabytes));
    // With an address set the state is unknown, since nothing here has asked the server.
    // `macHears` takes the same address as enough to be ready.
    const CardState server = settings.serverURL.isEmpty() ? CardState::needs(needsAddress) : CardState::unknown();
    section.recognizers.columns = 3;
    section.recognizers.cards = {
        {RecognizerKinds::rawValue(RecognizerKind::parakeet), QStringLiteral("ear"),
         RecognizerKinds::title(RecognizerKind::parakeet), QStringLiteral("Найточніше й найшвидше, без інтернету"),
         parakeet},
        {RecognizerKinds::rawValue(RecognizerKind::apple), QStringLiteral("desktopcomputer"),
         RecognizerKinds::title(RecognizerKind::apple), QStringLiteral("Одразу, без завантаження"), appleState(facts)},
        {RecognizerKinds::rawValue(RecognizerKind::server), QStringLiteral("server.rack"),
         RecognizerKinds::title(RecognizerKind::server), QStringLiteral("Whisper, Groq чи OpenAI"), server},
    };
    section.recognizers.chosen = RecognizerKinds::rawValue(settings.recognizer);
    // The row exists only while the chosen recogniser is missing, so it shows either the offer or
    // the progress, and is passed as neither installed nor removable.
    if (settings.recognizer == RecognizerKind::parakeet && !facts.hearsHere)
        section.install = installRow(QStringLiteral("Розпізнавання мови"), Parakeet::megabytes,
                                     facts.installing.contains(QStringLiteral("parakeet"))
                                         ? std::optional<double>(facts.installing.value(QStringLiteral("parakeet")))
                                         : std::nullopt,
                                     false, false, facts.installFailed.value(QStringLiteral("parakeet")));
    section.server = settings.recognizer == RecognizerKind::server;
    section.serverURL = settings.serverURL;
    section.serverModel = settings.serverModel;
    // A language outside these three selects no entry.
    section.language = pickerOf<QString>({{QStringLiteral("Українська"), QStringLiteral("uk"), {}},
                                          {QStringLiteral("Російська"), QStringLiteral("ru"), {}},
                                          {QStringLiteral("Англійська"), QStringLiteral("en"), {}}},
                                         settings.language);
    return section;
}

TalkView::Speaking speaking(const Settings& settings, const Facts& facts) {
    TalkView::Speaking section;
    section.speak = settings.speak;
    // With speech off, the other fields keep their defaults, so the section carries no kinds,
    // install row or voice names.
    if (!settings.speak)
        return section;
    const VoiceKind kind = settings.voiceKind;
    CardGrid kinds;
    kinds.columns = 2;
    const CardState supertonic =
        facts.speaksHere ? CardState::ready() : CardState::needs(megabytesNote(Supertonic::megabytes));
    kinds.cards = {
        {VoiceKinds::rawValue(VoiceKind::system), QStringLiteral("speaker.wave.2"), VoiceKinds::title(VoiceKind::system),
         QStringLiteral("Одразу, один голос"), CardState::ready()},
        {VoiceKinds::rawValue(VoiceKind::supertonic), QStringLiteral("sparkles"),
         VoiceKinds::title(VoiceKind::supertonic), QStringLiteral("10 голосів, безкоштовно, без інтернету"),
         supertonic},
        {VoiceKinds::rawValue(VoiceKind::google), QStringLiteral("g.circle"), VoiceKinds::title(VoiceKind::google),
         QStringLiteral("8 голосів, 1 млн символів на місяць безкоштовно"),
         keyed(facts, voiceAccount(VoiceService::google))},
        {VoiceKinds::rawValue(VoiceKind::azure), QStringLiteral("cloud"), VoiceKinds::title(VoiceKind::azure),
         QStringLiteral("2 голоси, пів мільйона символів на місяць безкоштовно"),
         keyed(facts, voiceAccount(VoiceService::azure))},
    };
    kinds.chosen = VoiceKinds::rawValue(kind);
    section.kinds = kinds;

    if (kind == VoiceKind::supertonic) {
        // The iterator tells an install that has just begun at 0 from one that is not running;
        // `value` would give 0 for both. The first shows "0 %", the second the offer or the
        // installed mark.
        const auto running = facts.installing.constFind(QStringLiteral("supertonic"));
        // Unlike the recogniser's row, this one stays after the install, so that the voices can be
        // removed again.
        section.install = installRow(QStringLiteral("Голоси Supertonic"), Supertonic::megabytes,
                                     running == facts.installing.constEnd() ? std::nullopt
                                                                            : std::optional<double>(*running),
                                     facts.speaksHere, true, facts.installFailed.value(QStringLiteral("supertonic")));
    }
    // This has to run before the switch below, which reads `section.account` for Google and Azure
    // without testing it. `VoiceKinds::service` must therefore give a service for both kinds.
    if (const auto service = VoiceKinds::service(kind)) {
        section.account = voiceAccount(*service);
        section.keysPage = VoiceServices::keysPage(*service).toString();
        if (*service == VoiceService::azure)
            section.region = settings.azureRegion;
    }
    // The voice row appears once the kind can be used: at once for the system voice, after the
    // download for Supertonic, and after a key is stored for the two online services.
    switch (kind) {
    case VoiceKind::system: section.voiceRow = true; break;
    case VoiceKind::supertonic: section.voiceRow = facts.speaksHere; break;
    case VoiceKind::google:
    case VoiceKind::azure: section.voiceRow = !facts.key(*section.account).isEmpty(); break;
    }
    // The system kind keeps its row but gets no list of names and no note, as it has a single
    // voice.
    if (section.voiceRow && kind != VoiceKind::system)
        section.names = voiceNames(settings, kind);
    if (section.voiceRow && kind != VoiceKind::system)
        section.note = facts.voiceNote;
    return section;
}

} // namespace

// An explicit choice wins, even when its option is not ready. Without one, this computer is taken
// if its recogniser is installed; otherwise no card is marked and neither section is filled.
std::optional<Talk> chosen(const Settings& settings, const Facts& facts) {
    if (settings.talk)
        return settings.talk;
    if (facts.hearsHere)
        return Talk::mac;
    return std::nullopt;
}

// Judges this computer's card by the chosen recogniser alone. With the server chosen and no
// address the card needs an address, even if the on-device recogniser is installed. The voice has
// no part in it.
CardState macHears(const Settings& settings, const Facts& facts) {
    switch (settings.recognizer) {
    case RecognizerKind::parakeet:
        return facts.hearsHere ? CardState::ready() : CardState::needs(QStringLiteral("треба завантажити"));
    case RecognizerKind::apple: return appleState(facts);
    case RecognizerKind::server:
        return settings.serverURL.isEmpty() ? CardState::needs(needsAddress) : CardState::ready();
    }
    // Reached only by a value outside the enum, since each case above returns.
    return CardState::unknown();
}

TalkView view(const Settings& settings, const Facts& facts) {
    TalkView view;
    const std::optional<Talk> talk = chosen(settings, facts);
    view.talks.columns = 3;
    view.talks.cards = {
        {Talks::rawValue(Talk::gemini), QStringLiteral("waveform"), LiveServices::title(LiveService::gemini),
         QStringLiteral("Жива розмова, перебивай коли хочеш"), keyed(facts, liveAccount(LiveService::gemini))},
        {Talks::rawValue(Talk::openai), QStringLiteral("bubble.left.and.bubble.right"),
         LiveServices::title(LiveService::openai), QStringLiteral("Жива розмова, дорожча"),
         keyed(facts, liveAccount(LiveService::openai))},
        {Talks::rawValue(Talk::mac), QStringLiteral("laptopcomputer"), Here::thisOne,
         QStringLiteral("Безкоштовно, без ключа"), macHears(settings, facts)},
    };
    if (talk)
        view.talks.chosen = Talks::rawValue(*talk);

    // `Talks::service` gives nothing for a way of talking without a live service, so both the
    // choice and its service are tested before they are read.
    if (talk && Talks::service(*talk)) {
        const LiveService service = *Talks::service(*talk);
        view.live = TalkView::Live{service, liveAccount(service), LiveServices::keysPage(service),
                                   liveVoices(settings, service), settings.liveSpeaks};
    }
    // An empty `talk` compares unequal to `Talk::mac`, so no separate test for "nothing chosen" is
    // needed.
    if (talk == Talk::mac) {
        view.hearing = hearing(settings, facts);
        view.speaking = speaking(settings, facts);
    }
    return view;
}

QString capitalised(const QString& name) {
    // Everything is lowered first, then a letter is raised only at the start or right after a
    // space: "ANNA-MARIA lee" becomes "Anna-maria Lee". A word that begins with a digit keeps its
    // letters small, so "2ND" becomes "2nd".
    QString result = name.toLower();
    bool start = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i].isLetter() && start)
            result[i] = result[i].toUpper();
        start = result[i].isSpace();
    }
    return result;
}

Settings pickTalk(Settings settings, Talk talk) {
    settings.talk = talk;
    return settings;
}

// The name is kept under its service, so a pick for one service leaves the other's voice as it
// was.
Settings pickLiveVoice(Settings settings, LiveService service, const QString& name) {
    settings.liveVoices.insert(LiveServices::rawValue(service), name);
    return settings;
}

Settings pickRecognizer(Settings settings, RecognizerKind kind) {
    settings.recognizer = kind;
    return settings;
}

Settings pickVoiceKind(Settings settings, VoiceKind kind) {
    settings.voiceKind = kind;
    return settings;
}

// Stores the catalogue's id, not the title shown, because `voiceNames` matches the current voice
// by id. The pick is kept per kind and does not switch `voiceKind`.
Settings pickVoiceName(Settings settings, VoiceKind kind, const QString& id) {
    settings.voiceNames.insert(VoiceKinds::rawValue(kind), id);
    return settings;
}

} // namespace tuvela::TalkTab
