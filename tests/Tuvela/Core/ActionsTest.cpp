/*
 * Runs the controller's actions (rules, reports, rest, contacts, updates, the choice of model,
 * installs) on a Rig that supplies its surroundings. Stored settings and hooks go into the rig
 * before make() builds the controller; the tests then act through c() and look at settings, log
 * lines, answers and the conductor's message. Reports and updates travel to a local site whose
 * answers come from fields that the test fills in. UpdateAnswer and NextStep are plain text
 * functions and are called directly.
 */
#include "Rig.h"
#include "Tuvela/Core/NextStep.h"
#include "Tuvela/Core/UpdateAnswer.h"

#include "Updates/Fixtures.h"
#include "Updates/Report.h"
#include "Updates/Site.h"

#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

namespace tuvela::test {
namespace {

using Phase = Conductor::Phase;

// A rule is trimmed, its line breaks become spaces, and it is stored as a line that begins with "-
// ". "Be POLITE!" counts as the "be polite" already there, since case and the closing mark do not
// matter, and a blank rule adds nothing. A list that already ends in a newline gets no empty line
// in between.
TEST(ControllerRules, RememberAppendsOnceInAnyForm) {
    struct Case {
        QString rules;
        QString rule;
        QString after;
    } cases[] = {
        {"", " be polite\n", "- be polite"},
        {"- be polite", "Be POLITE!", "- be polite"},
        {"- be polite", "use metric units", "- be polite\n- use metric units"},
        {"- be polite\n", "use metric units", "- be polite\n- use metric units"},
        {"- a", "two\nlines", "- a\n- two lines"},
        {"- a", "   ", "- a"},
    };
    for (const Case& c : cases) {
        Rig rig;
        Settings settings;
        settings.rules = c.rules;
        rig.store(settings);
        rig.make();
        rig.c().remember(c.rule);
        EXPECT_EQ(rig.c().settings().rules, c.after) << c.rule.toStdString();
        // Loaded afresh from the defaults: the change has to be stored, not just held in memory.
        EXPECT_EQ(Settings::load(*rig.defaults).rules, c.after);
    }
}

// A rule goes only on a clear match: the words that can name a rule must be in it, a rule that
// shares only a common word is no match, and two rules matching equally in part name neither.
TEST(ControllerRules, ForgetDropsOnlyAClearMatch) {
    // One rule is about talking of the weather, the other about not drinking coffee in the
    // morning. The word "про" stands only in the first, yet "про каву" must drop the second, so
    // "про" has to count as a common word.
    const QString coffee = "- говори про погоду\n- не пий каву вранці";
    // In the tea and water case each rule holds two of the three words asked for, so there is no
    // winner. Two equal lines are no such tie, because dropping either leaves the same rules.
    struct Case {
        const char* name;
        QString rules;
        QString words;
        QString dropped; // empty: no match
    } cases[] = {
        {"one word of the only rule", "- be polite", "polite", "- be polite"},
        {"a long request sharing one word", "- be polite", "be nice to the owner", ""},
        {"a common word names nothing", coffee, "про каву", "- не пий каву вранці"},
        {"only common words", coffee, "щось інше", ""},
        {"a loose request that names the rule", coffee, "забудь правило про погоду", "- говори про погоду"},
        {"two rules matching equally in part", "- пий чай\n- пий воду", "пий чай воду", ""},
        {"two equal lines: the upper goes", "- be polite\n- be polite", "polite", "- be polite"},
        {"nothing shared", coffee, "щось інше зовсім", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Settings settings;
        settings.rules = c.rules;
        rig.store(settings);
        rig.make();
        const QString line = rig.c().forget(c.words);
        if (c.dropped.isEmpty()) {
            // A miss answers with the rules as they stand and changes nothing.
            EXPECT_EQ(line, "failed: no such rule. The rules:\n" + c.rules);
            EXPECT_EQ(rig.c().settings().rules, c.rules);
        } else {
            EXPECT_EQ(line, "ok, dropped: " + c.dropped);
            QStringList left = c.rules.split('\n');
            // indexOf finds the upper of two equal lines, and just that one is taken out, so the
            // other must still be in the settings.
            left.removeAt(left.indexOf(c.dropped));
            EXPECT_EQ(rig.c().settings().rules, left.join('\n'));
            EXPECT_TRUE(rig.logLines().contains("rule dropped: " + c.dropped));
        }
    }
}

// The makers' report through the updater's sender, against a local site.
struct ReportSite {
    Site site;
    QByteArray body;
    // The status and the answer are read when a request is served, so a test may change them after
    // construction.
    int status = 200;
    QByteArray answer = "4711";
    // Declared last and therefore destroyed first, while the site that its updater talks to still
    // stands.
    Rig rig;

    explicit ReportSite(const QString& siteUrl = {}) {
        // The handler keeps a pointer to this object, as the updater hook below does, so the
        // struct must not be copied or moved.
        site.answer = [this](const SiteRequest& r) {
            // Only a report request fills the body, but whatever is asked gets the same answer.
            if (r.target.startsWith("/report"))
                body = r.body;
            return SiteResponse{status, answer};
        };
        const QUrl url = siteUrl.isEmpty() ? site.url() : QUrl(siteUrl);
        // The updater is given no installed bundle (nullopt), and a report must go out all the
        // same.
        rig.updater = [this, url](UpdaterStore store) {
            UpdaterConfig config;
            config.site = url;
            return std::make_shared<Updater>(config, std::move(store), rig.clock, std::nullopt);
        };
    }
};

TEST(ControllerReport, TheFactsWishesAndLogGoToTheMakersWithoutAnyKey) {
    ReportSite s;
    Settings settings;
    // Speaking is turned on and a voice is picked, so that the report has a voice to name in its
    // facts.
    settings.speak = true;
    settings.voiceKind = VoiceKind::google;
    s.rig.store(settings);
    // A key in the store that reaches the log and the wishes before this process knew it was a key.
    s.rig.secrets->items.insert("openai", "sk-secret-123456");
    s.rig.log->add("pasted sk-secret-123456 by mistake");
    QDir().mkpath(s.rig.path("notes"));
    QFile wishes(s.rig.path("notes/Побажання.md"));
    ASSERT_TRUE(wishes.open(QIODevice::WriteOnly));
    // The wishes are the second place that holds the key, next to the log line above.
    wishes.write("- 2026-12-26 12:00 ключ sk-secret-123456\n");
    wishes.close();
    s.rig.make();

    // The number in the reply and in the log is the body that the site answered with.
    EXPECT_EQ(run(s.rig.c().report()), "ok, sent to the makers, number 4711");
    const QString body = QString::fromUtf8(s.body);
    // The absence of the key alone would also hold if the log and the wishes were left out; the
    // mask checked next shows that the text was sent with the key replaced.
    EXPECT_FALSE(body.contains("sk-secret-123456")) << body.toStdString();
    EXPECT_TRUE(body.contains("[key]"));
    EXPECT_TRUE(body.contains("Версія: " + Controller::version())) << body.toStdString();
    EXPECT_TRUE(body.contains("Слухає: mac"));
    EXPECT_TRUE(body.contains("Розпізнавання: parakeet"));
    EXPECT_TRUE(body.contains("Відповідає голосом: google"));
    // The model's name is taken from the same settings, so a new default model does not break this
    // line.
    EXPECT_TRUE(body.contains("Робить: codex " + settings.model() + " low"));
    EXPECT_TRUE(body.contains("Дозволи: Бачити екран немає, Мікрофон є")) << body.toStdString();
    EXPECT_TRUE(s.rig.logLines().contains("report 4711"));
}

// A permission check asks the desktop, which may take seconds to answer: the report asks them off
// the main thread, which goes on meanwhile. The check here answers yes once the main thread has
// run a call posted to it (a bounded wait, so that a check on the main thread fails instead).
TEST(ControllerReport, ThePermissionChecksLeaveTheMainThreadFree) {
    ReportSite s;
    // Shared pointers, because two threads use these and the posted call may still run after the
    // check has given up waiting.
    auto served = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto done = std::make_shared<bool>(false);
    s.rig.permissions = {{QStringLiteral("Керування комп'ютером"), [served, done] {
                              // qApp lives on the main thread, so the queued call runs there once
                              // that thread gets back to its event loop.
                              QMetaObject::invokeMethod(qApp, [served, done] {
                                  std::lock_guard guard(served->first);
                                  *done = true;
                                  served->second.notify_all();
                              }, Qt::QueuedConnection);
                              std::unique_lock lock(served->first);
                              // The predicate is tested before the wait begins, so a call that was
                              // served earlier is not missed. On a timeout it gives false, and the
                              // report would then not say "є".
                              return served->second.wait_for(lock, std::chrono::seconds(20), [done] { return *done; });
                          }, [] {}}};
    s.rig.make();
    EXPECT_EQ(run(s.rig.c().report()), "ok, sent to the makers, number 4711");
    EXPECT_TRUE(QString::fromUtf8(s.body).contains("Дозволи: Керування комп'ютером є")) << s.body.toStdString();
}

// The owner is told by the conductor's message and by an answer with the same text. A 429 is told
// as the daily limit, without the body that the site sent along. After success and failure alike
// the controller must no longer count as reporting.
TEST(ControllerReport, SendReportTellsTheOwner) {
    struct Case {
        int status;
        QString told;
    } cases[] = {
        {200, "Надіслав журнал, номер 4711"},
        {429, "Не вдалося надіслати журнал: На сьогодні журналів досить"},
    };
    for (const Case& c : cases) {
        ReportSite s;
        s.status = c.status;
        s.rig.make();
        run(s.rig.c().sendReport());
        EXPECT_EQ(s.rig.conductor().message(), c.told);
        ASSERT_FALSE(s.rig.answers.isEmpty());
        EXPECT_EQ(s.rig.answers.back().first, c.told);
        EXPECT_FALSE(s.rig.c().reporting());
    }
}

TEST(ControllerReport, OnlyAnHttpsOrLoopbackEndpointIsEverAsked) {
    ReportSite s(QStringLiteral("http://example.com/release/"));
    s.rig.make();
    EXPECT_EQ(run(s.rig.c().report()), "failed: Сервер не прийняв журнал (0)");
    EXPECT_TRUE(s.site.requests.isEmpty());
    EXPECT_TRUE(s.rig.logLines().contains("report: Сервер не прийняв журнал (0)"));
}

TEST(ControllerActions, RestTurnsListeningOffWithTheHotKey) {
    Rig rig;
    rig.make();
    rig.c().rest(); // already off: not even the log line
    EXPECT_FALSE(rig.logLines().contains("rests"));
    rig.listen();
    // Reached through the conductor's callback this time, where the call above went straight to
    // the controller.
    rig.conductor().onRest();
    EXPECT_EQ(rig.phase(), Phase::off);
    EXPECT_EQ(rig.conductor().message(), "Відпочиваю. Покликати: Alt+Shift+Пробіл");
    EXPECT_EQ(rig.answers.back(), std::make_pair(QString("Відпочиваю. Покликати: Alt+Shift+Пробіл"), false));
    EXPECT_TRUE(rig.logLines().contains("rests"));
}

TEST(ControllerActions, MarkWrongIsLoggedAndConfirmed) {
    Rig rig;
    rig.make();
    rig.c().markWrong();
    EXPECT_TRUE(rig.logLines().contains("wrong"));
    EXPECT_EQ(rig.conductor().message(), "Записав, що вийшло не так");
}

TEST(ControllerActions, ContactsAreReadAndWatched) {
    Rig rig;
    rig.make();
    run(rig.c().readContacts(false)); // no folder: nothing to read
    EXPECT_TRUE(rig.c().people().contacts.isEmpty());
    QDir().mkpath(rig.path("contacts"));
    // Writes a vCard with a name and nothing else. A failing ASSERT_TRUE in here leaves only the
    // lambda, not the test.
    auto card = [&](const QString& file, const QString& name) {
        QFile out(rig.path("contacts/" + file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(("BEGIN:VCARD\nVERSION:3.0\nFN:" + name + "\nEND:VCARD\n").toUtf8());
    };
    card("a.vcf", "Андрій Коваль");
    run(rig.c().readContacts(false));
    ASSERT_EQ(rig.c().people().contacts.size(), 1);
    // No read is asked for after this card, so the second contact can come only from the watch on
    // the folder.
    card("b.vcf", "Олена Бойко");
    EXPECT_TRUE(spinUntil([&] { return rig.c().people().contacts.size() == 2; }, 10000)) << "the watch reads again";
}

// The update against a local release site.
struct Releases {
    // The order of the members matters: the key and the installed path are built from the folder
    // above them, and on the way out the rig goes first, before the site and the folder it uses.
    QTemporaryDir dir;
    Key key{dir};
    Site site;
    QHash<QByteArray, SiteResponse> files;
    QString installed = dir.filePath("apps/Tuvela.app");
    QStringList swaps;
    Rig rig;

    Releases() {
        QDir().mkpath(dir.filePath("run"));
        // Cut down to the owner alone, as the XDG rules ask of a runtime folder.
        QFile(dir.filePath("run")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.filePath("run").toUtf8());
        // The installed program is version 1.0.0, so a published 1.0.0 is nothing new and 1.1.0 is
        // an update.
        makeBundle(installed, "1.0.0");
        // The query is cut off before the lookup, and a path that was not published gives 404. The
        // files are looked up for each request, so publish() may come after construction.
        site.answer = [this](const SiteRequest& r) { return files.value(r.target.split('?').value(0), {404, {}}); };
        rig.updater = [this](UpdaterStore store) {
            UpdaterConfig config;
            config.site = site.url();
            config.publicKey = key.publicBase64;
            config.testSignature = key.testSignature;
            auto updater = std::make_shared<Updater>(config, std::move(store), rig.clock, installed);
            // Takes the place of the real swap: it notes the path and claims success, so the
            // bundle on disk stays as it was.
            updater->swap = [this](const QString& app, const QString&, const QString&) {
                swaps << app;
                return true;
            };
            return updater;
        };
    }
    // Packs a bundle of the given version with the secret key and serves three files under
    // /release/: the description, its signature and the archive, for example Tuvela-1.1.0.tgz.
    // Publishing again replaces the first two, while older archives stay available.
    void publish(const QString& version) {
        QString bundle = dir.filePath("build-" + version + "/Tuvela.app");
        makeBundle(bundle, version);
        QString out = dir.filePath("out-" + version);
        QString error;
        ASSERT_TRUE(Release::pack(bundle, key.secretFile, out, "notes", &error)) << error.toStdString();
        for (QString name : {QString("latest.json"), QString("latest.json.sig"), "Tuvela-" + version + ".tgz"}) {
            QFile file(out + "/" + name);
            file.open(QIODevice::ReadOnly);
            files["/release/" + name.toUtf8()] = {200, file.readAll()};
        }
    }
    // Gives the texts of the answers in order and leaves out the flag that goes with each.
    QStringList told() const {
        QStringList texts;
        for (const auto& a : rig.answers)
            texts << a.first;
        return texts;
    }
};

TEST(ControllerUpdate, NoNewerReleaseAndAFailure) {
    {
        Releases r;
        r.publish("1.0.0");
        r.rig.make();
        run(r.rig.c().update());
        EXPECT_EQ(r.told(), (QStringList{"Шукаю оновлення…", "У тебе найновіша версія"}));
        EXPECT_EQ(r.rig.c().updateNote(), "У тебе найновіша версія");
        EXPECT_FALSE(r.rig.c().updating());
        EXPECT_EQ(r.rig.quits, 0);
    }
    {
        Releases r; // the site has nothing at all
        r.rig.make();
        run(r.rig.c().update());
        // The note about searching and then the failure; the wording of the failure is left open
        // here and only its log line is checked.
        EXPECT_EQ(r.told().size(), 2);
        EXPECT_FALSE(r.rig.c().updating());
        EXPECT_TRUE(r.rig.logLines().filter("update failed: ").size() == 1) << r.rig.logLines().join("\n").toStdString();
    }
}

// Never the newest version without a check that found nothing newer.
TEST(ControllerUpdate, WhatTheOwnerIsToldWithoutACheck) {
    {
        Releases r; // a build tree: no installed bundle, no version
        r.publish("1.0.0");
        r.rig.updater = [&r](UpdaterStore store) {
            UpdaterConfig config;
            config.site = r.site.url();
            return std::make_shared<Updater>(config, std::move(store), r.rig.clock, std::nullopt);
        };
        r.rig.make();
        run(r.rig.c().update());
        // Without an installed bundle there is no search, so the owner does not get the searching
        // note first, even though the site has a release.
        ASSERT_EQ(r.told().size(), 1);
        EXPECT_TRUE(r.told()[0].startsWith("Ця збірка не встановлена")) << r.told()[0].toStdString();
        EXPECT_EQ(r.rig.c().updateNote(), r.told()[0]);
        EXPECT_FALSE(r.rig.c().updating());
    }
    {
        Releases r; // no way to the site: nothing listens on its port
        r.rig.updater = [&r](UpdaterStore store) {
            UpdaterConfig config;
            config.site = QUrl("http://127.0.0.1:1/release/");
            return std::make_shared<Updater>(config, std::move(store), r.rig.clock, r.installed);
        };
        r.rig.make();
        run(r.rig.c().update());
        // Here the search does begin, so its note comes first and the reason follows it.
        ASSERT_EQ(r.told().size(), 2);
        EXPECT_TRUE(r.told()[1].startsWith("Немає зв'язку із сайтом")) << r.told()[1].toStdString();
    }
}

TEST(UpdateAnswer, EachOutcomeSaysWhatHappened) {
    // A failure with its own reason shows that reason; an empty one gets a general text, so the
    // owner is not left with a blank line.
    struct Case {
        UpdateOutcome outcome;
        QString text;
    } cases[] = {
        {UpdateOutcome::newest(), "У тебе найновіша версія"},
        {UpdateOutcome::offered("2.0.1"), "Завантажую 2.0.1…"},
        {UpdateOutcome::failed("Сайт не відповідає"), "Сайт не відповідає"},
        {UpdateOutcome::failed({}), "Не вдалося оновити: немає зв'язку із сайтом"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateAnswer::text(c.outcome), c.text);
    // Only parts of this text are fixed: it must not claim the newest version, and it must say to
    // install the program.
    const QString off = UpdateAnswer::text(UpdateOutcome::notInstalled());
    EXPECT_FALSE(off.contains("найновіша"));
    EXPECT_TRUE(off.contains("встанови Тувелу"));
}

TEST(ControllerUpdate, ANewerReleaseIsInstalledAndTheProgramEnds) {
    Releases r;
    r.publish("1.1.0");
    r.rig.make();
    // Listening starts a brain, so the update has something to shut down before the program ends.
    r.rig.listen();
    run(r.rig.c().update());
    // Only the first two answers are fixed; more may follow them.
    EXPECT_EQ(r.told().mid(0, 2), (QStringList{"Шукаю оновлення…", "Завантажую 1.1.0…"}));
    // One swap, at the installed path, and further down one request to quit.
    EXPECT_EQ(r.swaps, QStringList{r.installed});
    EXPECT_EQ(r.rig.phase(), Phase::off);
    EXPECT_EQ(r.rig.brains.value(0)->stops, 1);
    EXPECT_EQ(r.rig.quits, 1);
    EXPECT_FALSE(r.rig.c().updating());
}

// The move is made from Gemini on this computer to a brain that is installed and also signed in,
// with Claude preferred when both qualify. Another brain or a brain on another host is left alone.
TEST(ControllerActions, TheQuickerBrainIsChosenOnce) {
    struct Case {
        const char* name;
        BrainKind brain;
        QString host;
        QSet<BrainKind> installed, signedIn;
        // The brain expected after the run; nullopt means that the stored one stays.
        std::optional<BrainKind> now;
        QString told;
    } cases[] = {
        {"claude not signed in, codex is", BrainKind::gemini, "", {BrainKind::claude, BrainKind::codex},
         {BrainKind::codex}, BrainKind::codex, "Тепер думає ChatGPT: відповідає в кілька разів швидше"},
        {"claude first", BrainKind::gemini, "", {BrainKind::claude, BrainKind::codex},
         {BrainKind::claude, BrainKind::codex}, BrainKind::claude, "Тепер думає Claude: відповідає в кілька разів швидше"},
        {"none signed in", BrainKind::gemini, "", {BrainKind::claude}, {}, std::nullopt, ""},
        {"another brain", BrainKind::codex, "", {BrainKind::claude}, {BrainKind::claude}, std::nullopt, ""},
        {"on another computer", BrainKind::gemini, "box", {BrainKind::claude}, {BrainKind::claude}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Settings settings;
        settings.brain = c.brain;
        settings.brainHost = c.host;
        rig.store(settings);
        rig.installed = c.installed;
        rig.signedIn = c.signedIn;
        rig.make();
        run(rig.c().chooseQuickModel());
        EXPECT_EQ(rig.c().settings().brain, c.now.value_or(c.brain));
        // The flag is set only when a change was made, so a run that found nobody signed in does
        // not use up the one chance.
        EXPECT_EQ(rig.defaults->flag("quickModel").value_or(false), c.now.has_value());
        if (c.now) {
            EXPECT_EQ(rig.conductor().message(), c.told);
            EXPECT_TRUE(rig.logLines().contains("the model is now " + text(*c.now) + " " + rig.c().settings().model()));
            // Made once: never again.
            rig.change([](Settings& s) { s.brain = BrainKind::gemini; });
            run(rig.c().chooseQuickModel());
            EXPECT_EQ(rig.c().settings().brain, BrainKind::gemini);
        } else if (c.brain == BrainKind::gemini && c.host.isEmpty()) {
            // The two other cases without a change, another brain and another host, are not
            // checked for this line.
            EXPECT_TRUE(rig.logLines().contains("no quicker model is signed in here"));
        }
    }
}

// Installs of the on-device models: one at a time per name, progress in whole hundredths.
struct Installing {
    Rig rig;
    // The sending end of the stream that the fake install waits on; empty until an install has
    // begun.
    std::optional<Feed<int>> done;
    // The reporter handed to the install, kept so that a test can call it even after the install
    // has ended.
    std::function<void(double)> progress;
    // When set, the install throws this text as its error once finish() lets it go on.
    std::optional<QString> failure;

    Installing() {
        // A fake install that hands its reporter to the test and then stays suspended until
        // finish() sends a value. Tests can therefore look at the controller while an install is
        // under way.
        rig.onDevice.installHearing = [this](std::function<void(double)> report) -> QCoro::Task<void> {
            progress = report;
            auto made = Stream<int>::make();
            Stream<int> stream = std::move(made.first);
            done = made.second;
            (void)co_await stream.next(never());
            if (failure)
                throw TuvelaError(*failure);
        };
        // Set before make(), so that the controller starts out without the model.
        rig.modelHere = false;
        rig.make();
    }
    void report(double fraction) {
        progress(fraction);
        rig.settle();
    }
    // Needs an install that has begun: before that there is no sending end, and using the empty
    // optional would be undefined.
    void finish() {
        done->yield(1);
        rig.settle();
    }
};

TEST(ControllerInstalls, ProgressIsStoredInHundredthsAndTheModelIsThenHere) {
    Installing i;
    i.rig.c().installParakeet();
    i.rig.c().installParakeet(); // the second press does nothing
    EXPECT_EQ(i.rig.logLines().filter("install parakeet").size(), 1);
    // The default of -1 tells a missing entry from one at 0: the entry must be there before any
    // progress has been reported.
    EXPECT_EQ(i.rig.c().installing().value("parakeet", -1), 0.0);
    // Progress is stored when it has grown by at least a hundredth: 0.004 and 0.009 leave the 0,
    // while 0.012 is stored unrounded. 0.005 would go backwards and is dropped, and 1.7 is capped
    // at 1.
    struct Step {
        double report;
        double stored;
    } steps[] = {{0.004, 0}, {0.009, 0}, {0.012, 0.012}, {0.005, 0.012}, {0.5, 0.5}, {1.7, 1.0}};
    for (const Step& s : steps) {
        i.report(s.report);
        EXPECT_DOUBLE_EQ(i.rig.c().installing().value("parakeet"), s.stored) << s.report;
    }
    i.finish();
    EXPECT_FALSE(i.rig.c().installing().contains("parakeet"));
    EXPECT_TRUE(i.rig.c().hearsHere());
    EXPECT_TRUE(i.rig.logLines().contains("installed parakeet"));
    i.report(0.9); // after the end: dropped
    EXPECT_TRUE(i.rig.c().installing().isEmpty());
}

TEST(ControllerInstalls, AFailedInstallIsToldAndLeavesNoEntry) {
    Installing i;
    // Thrown only when finish() is called, so the install has its entry first and must lose it
    // again through the failure.
    i.failure = "немає зв'язку";
    i.rig.c().installParakeet();
    i.finish();
    EXPECT_TRUE(i.rig.c().installing().isEmpty());
    EXPECT_FALSE(i.rig.c().hearsHere());
    EXPECT_EQ(i.rig.conductor().message(), "Не завантажилось: немає зв'язку");
    EXPECT_TRUE(i.rig.logLines().contains("install parakeet: немає зв'язку"));
}

TEST(ControllerInstalls, RemovingTheChosenVoiceFallsBackToTheSystemVoice) {
    Rig rig;
    Settings settings;
    settings.voiceKind = VoiceKind::supertonic;
    rig.store(settings);
    rig.voiceHere = true;
    int removed = 0;
    // The fake removal also clears voiceHere, so the controller no longer finds the voice on this
    // computer afterwards.
    rig.onDevice.removeVoice = [&]() -> QCoro::Task<void> {
        ++removed;
        rig.voiceHere = false;
        co_return;
    };
    rig.make();
    EXPECT_TRUE(rig.c().speaksHere());
    // The call returns no task to wait for; settle() lets the removal run before the checks.
    rig.c().removeSupertonic();
    rig.settle();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(rig.c().speaksHere());
    // The choice has to change in the running settings and in the stored ones, or the next start
    // would ask for a voice that is gone.
    EXPECT_EQ(rig.c().settings().voiceKind, VoiceKind::system);
    EXPECT_EQ(Settings::load(*rig.defaults).voiceKind, VoiceKind::system);
}

TEST(ControllerInstalls, ASavedKeyRenewsTheBrainAndTheListener) {
    Rig rig;
    Settings settings;
    // With these settings there is a recogniser as well as a brain, so the renewal of both can be
    // seen.
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    rig.store(settings);
    rig.make();
    rig.listen();
    // The brain comes up after listening was asked for, and it has to exist before the key changes
    // for its stop to be counted.
    ASSERT_TRUE(spinUntil([&] { return rig.brains.size() == 1; }));
    // Kept only to compare addresses; it must not be dereferenced after keyChanged().
    const Recognizer* before = rig.c().recognizer();
    rig.c().keyChanged();
    ASSERT_TRUE(spinUntil([&] { return rig.phase() == Phase::listening; }));
    EXPECT_EQ(rig.brains[0]->stops, 1);
    EXPECT_NE(rig.c().recognizer(), before);
    // One line from turning on and one from listening again after the key was saved.
    EXPECT_EQ(rig.logLines().filter("listens by itself").size(), 2);

    rig.c().turnOff();
    rig.c().keyChanged(); // off: only the brain and the recogniser go
    EXPECT_EQ(rig.phase(), Phase::off);
    EXPECT_EQ(rig.c().recognizer(), nullptr);
}

} // namespace
} // namespace tuvela::test

namespace tuvela {
namespace {

// The told text stays in front unchanged, and the advice follows it after a colon.
TEST(NextStep, AFailureTheProgramComposesSaysWhatToDo) {
    struct Case {
        QString told;
        QString shown;
    } cases[] = {
        {"мікрофон не знайдено", "мікрофон не знайдено: під'єднай мікрофон і ввімкни мене знову"},
        {"Не знайшов програму claude на цьому комп'ютері",
         "Не знайшов програму claude на цьому комп'ютері: встанови її або обери інший мозок у налаштуваннях, на "
         "вкладці «Робота»"},
        // Not a brain's program, or not the whole text: left as it is.
        {"Не знайшов програму gimp на цьому комп'ютері", "Не знайшов програму gimp на цьому комп'ютері"},
        {"Кажуть: Не знайшов програму claude на цьому комп'ютері", "Кажуть: Не знайшов програму claude на цьому комп'ютері"},
        {"Готово", "Готово"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextStep::added(c.told), c.shown);
}

} // namespace
} // namespace tuvela
