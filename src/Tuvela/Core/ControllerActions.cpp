/*
 * Carries out what the owner asks of the controller: it applies changed settings, edits the rules,
 * sends the makers' report, stops or rests the work, reads contacts, describes the setup to the
 * recorder, moves to a quicker brain and updates the program. Changes to the settings go through
 * setSettings, which saves them, announces them and lets settingsChanged redo just the parts that
 * depend on them. The long actions are coroutines that may outlive the controller, so they hold it
 * by QPointer and look at it again after an await before touching members. Notices reach the owner
 * mostly through tell.
 */
#include "Tuvela/Core/Controller.h"

#include "Kernel/Text.h"
#include "Kernel/Computer.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Words.h"
#include "Live/LiveTalk.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Records.h"
#include "Tuvela/Core/UpdateAnswer.h"
#include "Updates/Report.h"

#include <QFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace tuvela {

namespace {

// Set once chooseQuickModel has switched the brain; from then on that method returns at once.
const QString quickModelKey = QStringLiteral("quickModel");

// The caller picks the words for "no mode": the report shows a readable phrase, the recorder gets
// an empty text.
QString talkText(std::optional<Talk> talk, const QString& none) { return talk ? Talks::rawValue(*talk) : none; }

// Kind, model and effort in one line, shared by the report and the recorder so that both describe
// the brain alike.
QString brainText(const Settings& s) {
    return text(s.brain) + QLatin1Char(' ') + s.model() + QLatin1Char(' ') + text(s.effort());
}

// A set, so a word repeated in a rule or a request counts once when forget scores them.
QSet<QString> wordsOf(const QString& text) {
    QSet<QString> words;
    for (const QString& word : Words::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.insert(word);
    return words;
}

// Words that name no rule by themselves: the short function words of the owner's three
// languages. A request made only of them names nothing.
const QSet<QString>& commonWords() {
    // Built at the first call and kept. A word listed under two languages simply falls together in
    // the set. Lookups are made with words from wordsOf, which are already normalized.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {// Ukrainian
              "і", "й", "та", "а", "але", "або", "чи", "в", "у", "на", "з", "із", "зі", "зо", "до", "про", "по", "за",
              "для", "від", "під", "над", "при", "через", "без", "не", "ні", "що", "щоб", "це", "як", "так", "то",
              "ти", "я", "ми", "ви", "він", "вона", "воно", "вони", "мене", "мені", "мій", "моя", "моє", "мої",
              "тебе", "тобі", "твій", "його", "її", "їх", "цей", "ця", "ці", "той", "та", "те", "ті", "бо", "ж",
              "же", "вже", "ще", "лише", "тільки", "щось", "інше", "інший", "інша", "інші", "правило", "правила",
              // Russian
              "и", "или", "но", "о", "об", "с", "со", "к", "ко", "от", "из", "при", "что", "чтобы", "это", "как",
              "мне", "меня", "мой", "моя", "мои", "ты", "он", "она", "оно", "они", "мы", "вы", "его", "ее", "их",
              "этот", "эта", "эти", "тот", "уже", "еще", "только", "что-то", "другое", "другой", "правило",
              // English
              "a", "an", "the", "to", "of", "in", "on", "at", "for", "from", "by", "with", "about", "and", "or", "but",
              "not", "no", "be", "is", "are", "am", "it", "this", "that", "these", "those", "i", "me", "my", "you",
              "your", "he", "she", "we", "they", "them", "his", "her", "its", "our", "their", "do", "so", "as",
              "something", "else", "other", "rule", "rules"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    return words;
}

} // namespace

// --- settings ---

void Controller::setSettings(Settings value) {
    if (value == settings_)
        return;
    // The old value is kept because settingsChanged works by comparing. By the time `changed` is
    // emitted the new settings are both in place and saved, so a listener reads the new ones; the
    // parts are adjusted after that.
    const Settings old = settings_;
    settings_ = std::move(value);
    settings_.save(*parts_.defaults);
    emit changed();
    settingsChanged(old);
}

// Compares old and new field by field and redoes as little as it can: the recogniser first, then
// the talk mode, the brain last. A new setting that a running part depends on needs its own
// comparison here, or it takes effect only when that part is next made.
void Controller::settingsChanged(const Settings& old) {
    const Settings now = settings_;
    if (now.hotKey != old.hotKey)
        onHotKey();
    const bool brainChanged = now.brain != old.brain || now.models != old.models || now.efforts != old.efforts;
    // The recorder's description names the talk mode and the brain, so a change of either renews
    // it, not just the recorder's own switch.
    if (now.records != old.records || now.talk != old.talk || brainChanged)
        startRecords();
    if (now.recognizer != old.recognizer || now.language != old.language || now.serverURL != old.serverURL ||
        now.serverModel != old.serverModel) {
        // The kept recogniser was made for the old choice, so it and its kind go together.
        // Listening restarts at once unless a live talk runs, which goes on undisturbed.
        recognizer_.reset();
        recognizerKind_.reset();
        if (isOn() && !talk_)
            restart();
    }
    // Passed on at every settings change; this one needs no new connection.
    if (talk_)
        talk_->setSpeaks(now.liveSpeaks);
    if (now.talk != old.talk || now.liveVoices != old.liveVoices) {
        if (isOn())
            restart();
    }
    // These are the settings makeBrain builds its order from. If none of them changed, the present
    // brain still fits and its conversation is kept.
    if (!brainChanged && now.brainHost == old.brainHost && now.folders == old.folders && now.hosts == old.hosts)
        return;
    conductor_->resetBrain();
    if (!isOn())
        return;
    // A live talk is started anew for another brain or model. A change of effort alone does not
    // break it off: it goes on to the warming below, with the new brain.
    if (talk_ && (now.brain != old.brain || now.models != old.models)) {
        restart();
        return;
    }
    // The job holds the conductor itself and not the controller, so the warming can finish even if
    // the controller goes meanwhile.
    std::shared_ptr<Conductor> conductor = conductor_;
    Job<>::start([conductor](Cancel) -> QCoro::Task<void> { co_await conductor->warm(); });
}

void Controller::restart() {
    turnOff();
    turnOn();
}

// --- rules ---

void Controller::remember(const QString& ruleIn) {
    // The rules are one text split at line breaks, so a rule has to fit on one line; a break
    // inside it would make two rules.
    const QString rule = oneLine(ruleIn).trimmed();
    if (rule.isEmpty())
        return;
    // Compared in normalized form, so a rule that differs from a kept one only in what normalizing
    // removes is not added twice. Nothing is saved or logged then.
    const QString wanted = Words::normalize(rule);
    for (const QString& line : settings_.rules.split(QLatin1Char('\n')))
        if (Words::normalize(line) == wanted)
            return;
    Settings next = settings_;
    // The owner may have edited the text without a final line break; without this the new rule
    // would run on into the last one.
    if (!next.rules.isEmpty() && !next.rules.endsWith(QLatin1Char('\n')))
        next.rules += QLatin1Char('\n');
    next.rules += QStringLiteral("- ") + rule;
    setSettings(next);
    parts_.log->add(QStringLiteral("rule: ") + rule);
}

// Drops at most one rule: the line sharing the most distinct telling words with the request. The
// answer starts with "ok" or "failed", and a failure lists the rules so that the asker can name
// one better.
QString Controller::forget(const QString& words) {
    // Only the words that can name a rule count: a request of common words alone names none, and
    // a rule that shares only a common word with the request is no match.
    QSet<QString> asked;
    for (const QString& word : wordsOf(words))
        if (!commonWords().contains(word))
            asked.insert(word);
    const QStringList lines = settings_.rules.split(QLatin1Char('\n'));
    int best = 0;
    QList<qsizetype> bestLines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int score = 0;
        for (const QString& word : wordsOf(lines[i]))
            if (asked.contains(word))
                ++score;
        // A better line starts the list of winners afresh, an equal one joins it. Lines with no
        // shared word never enter, so bestLines is empty exactly when best is 0.
        if (score > best) {
            best = score;
            bestLines = {i};
        } else if (score == best && score > 0) {
            bestLines << i;
        }
    }
    // Two rules that match the request equally well and only in part: it names neither clearly.
    const bool clear = best > 0 && 2 * best >= asked.size() && (bestLines.size() == 1 || best == asked.size());
    // At least half of the asked words must match. With three asked, one match fails (2 < 3) and
    // two pass (4 >= 3) if a single line has them; two lines with two matches each fail, while two
    // lines with all three pass. A request of common words alone leaves best at 0 and fails.
    if (!clear)
        return QStringLiteral("failed: no such rule. The rules:\n") + settings_.rules;
    QStringList kept = lines;
    // When several lines match in full, the first goes and the others stay.
    const QString dropped = kept.takeAt(bestLines.first());
    Settings next = settings_;
    next.rules = kept.join(QLatin1Char('\n'));
    setSettings(next);
    parts_.log->add(QStringLiteral("rule dropped: ") + dropped);
    return QStringLiteral("ok, dropped: ") + dropped;
}

// --- the makers' report ---

QList<std::pair<QString, QString>> Controller::facts(const Permissions::States& granted) const {
    QList<std::pair<QString, QString>> list;
    list.append({QStringLiteral("Версія"), version()});
    const QString model = Records::model();
    list.append({Computer::factKey(), (model.isEmpty() ? QString() : model + QStringLiteral(", ")) +
                                          Computer::system() + QLatin1Char(' ') + Records::system()});
    list.append({QStringLiteral("Слухає"), talkText(chosenTalk(), QStringLiteral("не обрано"))});
    list.append({QStringLiteral("Розпізнавання"), RecognizerKinds::rawValue(settings_.recognizer)});
    list.append({QStringLiteral("Відповідає голосом"),
                 settings_.speak ? VoiceKinds::rawValue(settings_.voiceKind) : QStringLiteral("ні")});
    list.append({QStringLiteral("Робить"), brainText(settings_)});
    QStringList permissions;
    for (const auto& [title, yes] : granted)
        permissions << title + (yes ? QStringLiteral(" є") : QStringLiteral(" немає"));
    // Sorted by text, so the line does not depend on the order in which the answers were held.
    std::sort(permissions.begin(), permissions.end());
    list.append({QStringLiteral("Дозволи"), permissions.join(QStringLiteral(", "))});
    return list;
}

// Works in three steps: the permission checks on a worker, the assembling on a worker, then the
// sending. Failure comes back as a text starting with "failed", which sendReport relies on.
QCoro::Task<QString> Controller::report() {
    QPointer<Controller> self(this);
    // The checks ask the desktop (the accessibility bus may take seconds to answer): off the
    // main thread.
    const Permissions permissions = parts_.permissions;
    QFuture<Permissions::States> checking = QtConcurrent::run([permissions] { return permissions.current(); });
    const Permissions::States granted = co_await checking;
    if (!self)
        co_return QStringLiteral("failed");
    // Gathered here on the main thread, because it reads the settings; the worker below gets
    // finished copies and never touches the controller.
    const auto facts = this->facts(granted);
    Keychain* keychain = parts_.keychain;
    Log* log = parts_.log;
    const QString wishesFile = parts_.wishes.url;
    // Off the main thread: the log is read after everything queued before, and every key is
    // read once so that none of them can leave in the wishes or in older lines of the log.
    auto assemble = [facts, keychain, log, wishesFile] {
        for (const QString& account : Keychain::accounts())
            keychain->keyWaiting(account);
        // A wishes file that cannot be opened counts as no wishes; the report still goes out.
        QFile file(wishesFile);
        const QString wishes = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        const QByteArray logged = Keychain::redact(QString::fromUtf8(log->read())).toUtf8();
        Report::Facts redacted;
        for (const auto& [key, value] : facts)
            redacted.append({key, Keychain::redact(value)});
        return Report::text(redacted, Keychain::redact(wishes), logged);
    };
    // Named, not a temporary inside the await (GCC 12 destroys those too early).
    QFuture<QByteArray> assembling = QtConcurrent::run(assemble);
    const QByteArray body = co_await assembling;
    if (!self)
        co_return QStringLiteral("failed");
    // Held here so that the updater lives through the sending even if the controller does not.
    // After that await only locals are used, which is why `self` is not looked at again.
    std::shared_ptr<Updater> updater = updater_;
    QString number;
    QString failure;
    try {
        number = co_await updater->send(body);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!failure.isEmpty()) {
        log->add(QStringLiteral("report: ") + failure);
        co_return QStringLiteral("failed: ") + failure;
    }
    log->add(QStringLiteral("report ") + number);
    co_return QStringLiteral("ok, sent to the makers, number ") + number;
}

QCoro::Task<void> Controller::sendReport() {
    if (reporting_)
        co_return;
    QPointer<Controller> self(this);
    // Set before the first await, so a second press while a report is under way does nothing.
    reporting_ = true;
    emit changed();
    const QString line = co_await report();
    if (!self)
        co_return;
    if (line.startsWith(QLatin1String("ok"))) {
        QString digits;
        // The fixed words of the success line hold no digits, so what is collected is the
        // number's: "ok, sent to the makers, number 42" gives "42".
        for (const QChar c : line)
            if (c.isDigit())
                digits += c;
        tell(QStringLiteral("Надіслав журнал, номер ") + digits);
    } else {
        // Cuts the six letters of "failed" and keeps the rest: "failed: no network" becomes ": no
        // network" after the notice, and a bare "failed" adds nothing.
        tell(QStringLiteral("Не вдалося надіслати журнал") + line.mid(6));
    }
    reporting_ = false;
    emit changed();
}

// --- rest, the mark, contacts, the recorder ---

void Controller::rest() {
    if (!isOn())
        return;
    parts_.log->add(QStringLiteral("rests"));
    // Turned off before the notice is told, so that the notice is the message left standing.
    turnOff();
    tell(QStringLiteral("Відпочиваю. Покликати: ") + HotKeys::label(settings_.hotKey));
}

void Controller::stopWork() {
    if (talk_)
        talk_->hush();
    const QString note = QStringLiteral("Зупинився");
    conductor_->stopWork(note);
    // Said where the owner looks, whichever way the stop came.
    onAnswer(note, false);
}

// The line goes through the log, which also hands it to the recorder, so the mark stands among the
// recorded lines at the moment it was made.
void Controller::markWrong() {
    parts_.log->add(QStringLiteral("wrong"));
    tell(QStringLiteral("Записав, що вийшло не так"));
}

QCoro::Task<void> Controller::readContacts(bool ask) {
    QPointer<Controller> self(this);
    const AddressBook book = parts_.contacts;
    // The owner is asked only if the caller allows it and no question was put before; with `ask`
    // false the contacts are read only where leave already exists.
    if (ask && !book.isAsked())
        (void)co_await book.ask();
    if (!self || !book.isAllowed())
        co_return;
    QList<Contact> contacts = co_await book.read();
    if (!self)
        co_return;
    people_->contacts = std::move(contacts);
    // One watch is enough however often this is called; later calls just renew the contacts.
    if (watchingContacts_)
        co_return;
    // The watch is kept by the controller and holds it weakly. Each change reads the whole book
    // again and replaces the list, rather than merging.
    watchingContacts_ = book.watch([self, book] {
        Job<>::start([self, book](Cancel) -> QCoro::Task<void> {
            if (!self)
                co_return;
            QList<Contact> fresh = co_await book.read();
            if (self)
                self->people_->contacts = std::move(fresh);
        });
    });
}

void Controller::startRecords() {
    // A note belongs to the recorder's former state, so it is cleared before the recorder is set
    // up again.
    if (!recordsNote_.isEmpty()) {
        recordsNote_.clear();
        emit changed();
    }
    Records* records = parts_.records;
    records->use(settings_.records);
    QMap<QString, QString> about;
    about.insert(QStringLiteral("computer"), Records::computer());
    about.insert(QStringLiteral("model"), Records::model());
    about.insert(QStringLiteral("macos"), Records::system());
    about.insert(QStringLiteral("app"), version());
    about.insert(QStringLiteral("talk"), talkText(chosenTalk(), QString()));
    about.insert(QStringLiteral("brain"), brainText(settings_));
    about.insert(QStringLiteral("host"), settings_.effectiveHost(parts_.installed));
    about.insert(QStringLiteral("microphone"), parts_.microphone());
    records->about(about);
}

// --- the quicker brain ---

QCoro::Task<void> Controller::chooseQuickModel() {
    QPointer<Controller> self(this);
    // Leaves the owner's choice alone: it acts only on Gemini without a host set, and only until
    // it has switched once. If nobody is signed in the flag stays unset, so a later call looks
    // again.
    if (settings_.brain != BrainKind::gemini || !settings_.brainHost.isEmpty() ||
        parts_.defaults->flag(quickModelKey).value_or(false))
        co_return;
    struct Candidate {
        BrainKind kind;
        QString shown;
    };
    const QList<Candidate> candidates{{BrainKind::claude, QStringLiteral("Claude")},
                                      {BrainKind::codex, QStringLiteral("ChatGPT")}};
    for (const Candidate& candidate : candidates) {
        if (!self || !parts_.installed(candidate.kind))
            continue;
        // A copy of the function, so that it stays alive through the await even if the controller
        // and its parts go.
        auto signedIn = parts_.signedIn;
        const bool in = co_await signedIn(candidate.kind);
        if (!self)
            co_return;
        // The owner may have picked another brain during the check; that choice is not
        // overwritten.
        if (!in || settings_.brain != BrainKind::gemini)
            continue;
        // Remembered before the switch, so an owner who goes back to Gemini is not moved away
        // again.
        parts_.defaults->setFlag(quickModelKey, true);
        Settings next = settings_;
        next.brain = candidate.kind;
        setSettings(next);
        parts_.log->add(QStringLiteral("the model is now ") + text(candidate.kind) + QLatin1Char(' ') +
                        settings_.model());
        tell(QStringLiteral("Тепер думає ") + candidate.shown + QStringLiteral(": відповідає в кілька разів швидше"));
        co_return;
    }
    if (self)
        parts_.log->add(QStringLiteral("no quicker model is signed in here"));
}

// --- the self-update ---

void Controller::setUpdateNote(const QString& text) {
    updateNote_ = text;
    emit changed();
    tell(text);
}

QCoro::Task<void> Controller::update() {
    if (updating_)
        co_return;
    QPointer<Controller> self(this);
    std::shared_ptr<Updater> updater = updater_;
    // A build that was not installed checks nothing: saying it is the newest would be untrue.
    if (updater->isOff()) {
        setUpdateNote(UpdateAnswer::text(UpdateOutcome::notInstalled()));
        co_return;
    }
    // Set before the first await, so a second call returns at once instead of installing twice.
    updating_ = true;
    emit changed();
    setUpdateNote(QStringLiteral("Шукаю оновлення…"));
    // Carried out of the handler so that `self` is checked first: logging and the note both need
    // the controller.
    std::exception_ptr failure;
    bool installed = false;
    try {
        std::optional<Offer> offer = co_await updater->check();
        // If the controller went during the check, nothing is installed. `installed` becomes true
        // only after install returned without throwing.
        if (self && offer) {
            setUpdateNote(UpdateAnswer::text(UpdateOutcome::offered(offer->version())));
            co_await updater->install();
            installed = true;
        } else if (self) {
            setUpdateNote(UpdateAnswer::text(UpdateOutcome::newest()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        parts_.log->add(QStringLiteral("update failed: ") + describe(failure));
        // The owner sees the message of the program's own error type; for other exceptions the
        // reason stays empty, and the log holds the description either way.
        QString why;
        try {
            std::rethrow_exception(failure);
        } catch (const TuvelaError& e) {
            why = e.message();
        } catch (...) {
        }
        setUpdateNote(UpdateAnswer::text(UpdateOutcome::failed(why)));
    }
    updating_ = false;
    emit changed();
    // Comes last, after the state is settled: quit turns listening off, waits a bounded time for
    // the brain to end and then ends the program.
    if (installed)
        co_await quit();
}

} // namespace tuvela
