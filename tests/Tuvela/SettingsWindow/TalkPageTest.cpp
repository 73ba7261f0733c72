/*
 * Plays the owner's part on the talk page: clicks cards, types keys and addresses, presses Return,
 * and checks what reaches the Owner and what the page shows afterwards. Actions in the window
 * update it by themselves, while facts or settings changed from outside appear after
 * window->refresh(). Key fields save through a coroutine that may finish later; the other text
 * fields write the settings on Return. Tests set up the Owner first, then call open() or make the
 * window from altered links.
 */
#include "Owner.h"

#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "Tuvela/SettingsWindow/TalkPage.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <QScrollBar>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// Finds a card by the title shown on it, not by its id, and gives null when no card carries that
// title.
ui::Tile* tile(ui::Cards* cards, const QString& title) {
    for (ui::Tile* tile : cards->tiles())
        if (tile->card().title == title)
            return tile;
    return nullptr;
}

// The answer once it comes; `landed` is set as it is handed on.
QCoro::Task<QString> answerOf(QFuture<QString> answer, std::shared_ptr<bool> landed = {}) {
    // `answer` is taken by value and so lives in the coroutine's frame; the caller may be long
    // gone when the result arrives and the code goes on from here.
    QString text = co_await answer;
    if (landed)
        *landed = true;
    co_return text;
}

struct TalkPageTest : ::testing::Test {
    // The starting settings and keys have to be in the Owner before this call. `page` belongs to
    // the window and is valid just as long as that window lives.
    void open() {
        window = std::make_unique<SettingsWindow>(owner.links());
        window->show();
        page = window->talk();
    }
    test::Owner owner;
    // Declared after `owner` and therefore destroyed before it, as the window's callbacks use the
    // Owner until the end.
    std::unique_ptr<SettingsWindow> window;
    ui::TalkPage* page = nullptr;
};

TEST_F(TalkPageTest, ALiveServiceWithItsKeyVoicesAndSwitch) {
    open();
    EXPECT_FALSE(page->hearing->isVisibleTo(page));
    ui::Tile* gemini = tile(page->talks, "Gemini Live");
    ASSERT_NE(gemini, nullptr);
    QTest::mouseClick(gemini, Qt::LeftButton);
    // Exactly one write for one click; it also guards the access to the first element below.
    ASSERT_EQ(owner.writes.size(), 1);
    EXPECT_EQ(owner.writes[0].talk, Talk::gemini);
    EXPECT_TRUE(gemini->isOn());
    EXPECT_EQ(gemini->card().state, CardState::needs("потрібен ключ"));

    ui::KeyRow* key = page->keys["gemini"];
    EXPECT_TRUE(key->isVisibleTo(page));
    EXPECT_FALSE(page->keys["openai"]->isVisibleTo(page));
    EXPECT_EQ(key->field()->edit()->placeholderText(), "Встав сюди");
    EXPECT_EQ(key->field()->edit()->echoMode(), QLineEdit::Password);
    // With no key stored and nothing typed there is nothing to save and nothing to mark as saved.
    EXPECT_FALSE(key->field()->saveButton()->isVisibleTo(page));
    EXPECT_FALSE(key->field()->savedMark()->isVisibleTo(page));
    EXPECT_EQ(page->liveVoice->box()->count(), 8 + 2) << "two group headings";
    EXPECT_EQ(page->liveVoice->box()->currentText(), "Kore");
    EXPECT_TRUE(page->liveSpeaks->isVisibleTo(page));

    QTest::mouseClick(key->take(), Qt::LeftButton);
    // Comparing the whole list also shows that choosing the card set off no other action.
    EXPECT_EQ(owner.actions, QStringList({"link " + LiveServices::keysPage(LiveService::gemini)}));

    // Typed but not saved: the card still needs the key.
    test::type(key->field()->edit(), "AIza-new-key");
    EXPECT_TRUE(key->field()->saveButton()->isVisibleTo(page));
    // Even a full refresh must leave the card as it is: its state follows the stored key, not the
    // draft in the field.
    window->refresh();
    EXPECT_EQ(gemini->card().state, CardState::needs("потрібен ключ"));
    QTest::keyClick(key->field()->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.keys.value("gemini"), "AIza-new-key");
    EXPECT_EQ(owner.actions.count("keyChanged"), 1);
    EXPECT_EQ(gemini->card().state, CardState::ready());
    EXPECT_TRUE(key->field()->savedMark()->isVisibleTo(page));
    EXPECT_FALSE(key->field()->saveButton()->isVisibleTo(page));
    // Return again without an edit saves nothing.
    QTest::keyClick(key->field()->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.actions.count("keyChanged"), 1);

    // The voice picked stands for the listed name; the switch writes its field.
    owner.settings.talk = Talk::openai;
    window->refresh();
    EXPECT_EQ(page->liveVoice->box()->itemText(2), "Coral");
    page->liveVoice->box()->setCurrentIndex(2);
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user. The test emits it itself to play that choice.
    emit page->liveVoice->box()->activated(2);
    // The list shows "Coral", but the settings keep the id "coral", filed under the service it
    // belongs to.
    EXPECT_EQ(owner.settings.liveVoices.value("openai"), "coral");
    QTest::mouseClick(page->liveSpeaks->toggle(), Qt::LeftButton);
    EXPECT_FALSE(owner.settings.liveSpeaks);
}

TEST_F(TalkPageTest, KeysSavedReplacedAndEmptiedThroughTheKeyField) {
    owner.settings.talk = Talk::openai;
    owner.keys["openai"] = "sk-old-key";
    open();
    ui::KeyField* field = page->keys["openai"]->field();
    // text() returns the real contents; the password echo mode changes just what is painted.
    EXPECT_EQ(field->edit()->text(), "sk-old-key") << "masked, never shown";
    EXPECT_TRUE(field->savedMark()->isVisibleTo(page));

    // The same key with blanks around: no button, Return still stores it trimmed.
    field->edit()->selectAll();
    test::type(field->edit(), " sk-old-key ");
    EXPECT_FALSE(field->saveButton()->isVisibleTo(page));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(owner.keys.value("openai"), "sk-old-key");
    // Saving counts as a change even though the trimmed key equals the old one, so the counter
    // moves to 1 here.
    EXPECT_EQ(owner.actions.count("keyChanged"), 1);

    field->edit()->selectAll();
    test::type(field->edit(), "sk-new-key");
    QTest::mouseClick(field->saveButton(), Qt::LeftButton);
    EXPECT_EQ(owner.keys.value("openai"), "sk-new-key");

    // Blanks only delete the key; nothing follows the empty field.
    field->edit()->selectAll();
    test::type(field->edit(), "   ");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_FALSE(owner.keys.contains("openai"));
    // The blanks are cleared from the field too, so it matches the store, where the account no
    // longer exists.
    EXPECT_EQ(field->edit()->text(), "");
    EXPECT_FALSE(field->saveButton()->isVisibleTo(page));
    EXPECT_FALSE(field->savedMark()->isVisibleTo(page));
    // One for each save in this test: the same key again, the new key and the deletion.
    EXPECT_EQ(owner.actions.count("keyChanged"), 3);
}

TEST_F(TalkPageTest, WithoutASecretStoreTheFieldSaysSoAndKeepsTheTypedKey) {
    owner.settings.talk = Talk::gemini;
    owner.keysTrouble = "Немає сховища паролів: ключ не збережеться";
    open();
    ui::KeyField* field = page->keys["gemini"]->field();
    EXPECT_TRUE(field->troubleLabel()->isVisibleTo(page));
    EXPECT_EQ(field->troubleLabel()->text(), owner.keysTrouble);

    // Set after the window was opened, which works because the save callback reads the field when
    // it is called.
    owner.saveFailure = "Не вдалося зберегти ключ: немає сховища паролів";
    test::type(field->edit(), "AIza-typed");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_TRUE(owner.keys.isEmpty());
    // A failed save must not announce a new key, or the rest of the program would react to one
    // that was never stored.
    EXPECT_EQ(owner.actions.count("keyChanged"), 0);
    // The failure takes the place of the standing notice in the same label.
    EXPECT_EQ(field->troubleLabel()->text(), owner.saveFailure);
    EXPECT_EQ(field->edit()->text(), "AIza-typed") << "nothing lost";
    EXPECT_TRUE(field->saveButton()->isVisibleTo(page));
}

// The keychain takes its time (an unlock may wait for the owner) without holding the window up:
// meanwhile the field keeps the typed key with its button off, and the outcome shows when it
// lands. A window gone by then is left alone.
TEST_F(TalkPageTest, AKeySaveLandsInItsOwnTimeAndShowsThen) {
    owner.settings.talk = Talk::gemini;
    // Lets the test decide when the save ends: the coroutine waits on this promise's future until
    // finish() is called below.
    auto answer = std::make_shared<QPromise<QString>>();
    answer->start();
    int saves = 0;
    SettingsLinks links = owner.links();
    // The future is copied into the callback, so giving `answer` a new promise further down leaves
    // this save tied to its own.
    links.saveKey = [&, future = answer->future()](QString account, QString value) {
        ++saves;
        // The key is in the store at once while the answer is still to come. The saved mark must
        // wait for the answer and not for the key to turn up, which is what the checks before
        // addResult rely on.
        owner.keys.insert(account, value);
        return answerOf(future);
    };
    window = std::make_unique<SettingsWindow>(links);
    window->show();
    page = window->talk();
    ui::KeyField* field = page->keys["gemini"]->field();
    test::type(field->edit(), "AIza-slow");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    // The second Return comes while the first save is still waiting, and it must not start
    // another.
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(saves, 1) << "one save at a time";
    EXPECT_FALSE(field->saveButton()->isEnabled());
    EXPECT_FALSE(field->savedMark()->isVisibleTo(page));
    EXPECT_EQ(field->edit()->text(), "AIza-slow");
    // A refresh in the middle must not be taken for the end of the save.
    window->refresh();
    EXPECT_EQ(owner.actions.count("keyChanged"), 0);

    answer->addResult(QString());
    answer->finish();
    // The waiting coroutine goes on from the event loop, so the loop has to run before the outcome
    // can show. The other key tests need no such wait, as the Owner's own saveKey finishes within
    // the call.
    ASSERT_TRUE(test::spinUntil([&] { return owner.actions.count("keyChanged") == 1; }));
    EXPECT_TRUE(field->savedMark()->isVisibleTo(page));
    EXPECT_FALSE(field->saveButton()->isVisibleTo(page));
    // Hidden now, but enabled again, so that the next edit finds a button that works.
    EXPECT_TRUE(field->saveButton()->isEnabled());

    // The window closes while a save is under way; its failure lands on nothing.
    answer = std::make_shared<QPromise<QString>>();
    answer->start();
    auto landed = std::make_shared<bool>(false);
    // Both captures are copies and nothing here refers to the window: this answer has to be able
    // to arrive after the window is gone.
    links.saveKey = [future = answer->future(), landed](QString, QString) { return answerOf(future, landed); };
    window = std::make_unique<SettingsWindow>(links);
    window->show();
    // Looked up through the new window, because `page` still points into the one that was just
    // replaced.
    field = window->talk()->keys["gemini"]->field();
    // The key stored in the first half stands in this field, and without the selection the new
    // text would be added to it.
    field->edit()->selectAll();
    test::type(field->edit(), "AIza-late");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    // Destroys the window while its save is still waiting for the answer.
    window.reset();
    answer->addResult(QString("Не вдалося зберегти ключ"));
    answer->finish();
    // Waits until the late answer has really been delivered; ending sooner would leave the
    // interesting moment untested.
    ASSERT_TRUE(test::spinUntil([&] { return *landed; }));
    // Still the one from the first half: the failed save adds none.
    EXPECT_EQ(owner.actions.count("keyChanged"), 1);
}

TEST_F(TalkPageTest, LazyFieldsCommitOnlyOnReturnOrSaveExactlyAsTyped) {
    owner.settings.talk = Talk::mac;
    owner.settings.recognizer = RecognizerKind::server;
    owner.settings.serverURL = "";
    open();
    ui::LazyField* address = page->serverURL;
    ASSERT_TRUE(address->isVisibleTo(page));
    EXPECT_FALSE(address->saveButton()->isVisibleTo(page));
    EXPECT_EQ(tile(page->recognizers, "Свій сервер")->card().state, CardState::needs("потрібна адреса"));

    test::type(address->edit(), "x");
    EXPECT_TRUE(address->saveButton()->isVisibleTo(page));
    // Erasing the letter brings the draft back to the stored value and the button goes away, so it
    // follows a comparison of the two and not a note that something was typed.
    QTest::keyClick(address->edit(), Qt::Key_Backspace);
    EXPECT_FALSE(address->saveButton()->isVisibleTo(page));
    EXPECT_TRUE(owner.writes.isEmpty());

    test::type(address->edit(), " https://speech.example/v1/audio/transcriptions ");
    // Another change meanwhile does not touch the draft, the field or its focus.
    QLineEdit* edit = address->edit();
    // A change that has nothing to do with the address, used to make the page update while a draft
    // is open.
    owner.facts.installing["supertonic"] = 0.3;
    window->refresh();
    // The same widget as before: a refresh updates the page in place. Building the field anew
    // would lose the draft, the cursor and the focus.
    EXPECT_EQ(address->edit(), edit);
    EXPECT_EQ(window->focusWidget(), edit);
    EXPECT_EQ(edit->text(), " https://speech.example/v1/audio/transcriptions ");
    EXPECT_TRUE(owner.writes.isEmpty());

    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(owner.writes.size(), 1);
    // Return on an unchanged draft writes the same text again.
    QTest::keyClick(edit, Qt::Key_Return);
    // Unlike the key field, which ignores a second Return without an edit, this one writes each
    // time.
    ASSERT_EQ(owner.writes.size(), 2);
    EXPECT_EQ(owner.writes[1], owner.writes[0]);
    // The blanks around the address are kept, whereas a key is stored trimmed.
    EXPECT_EQ(owner.settings.serverURL, " https://speech.example/v1/audio/transcriptions ");
    EXPECT_FALSE(address->saveButton()->isVisibleTo(page));
    // With an address present the card no longer asks for one, yet it doesn't claim that the
    // server works: the state is unknown, not ready.
    EXPECT_EQ(tile(page->recognizers, "Свій сервер")->card().state, CardState::unknown());
    EXPECT_EQ(tile(page->talks, "На цьому комп'ютері")->card().state, CardState::ready());

    // Hidden by another choice and shown again: a fresh draft from the value.
    test::type(page->serverModel->edit(), "-draft");
    owner.settings.recognizer = RecognizerKind::parakeet;
    window->refresh();
    EXPECT_FALSE(page->serverModel->isVisibleTo(page));
    owner.settings.recognizer = RecognizerKind::server;
    window->refresh();
    // The typed "-draft" is gone, since the field starts over from the settings when it is shown
    // again.
    EXPECT_EQ(page->serverModel->edit()->text(), "gpt-4o-mini-transcribe");
}

// Far down the page: the download starts where the owner is, and its failure shows there too.
TEST_F(TalkPageTest, ADownloadKeepsThePageWhereItIsAndItsFailureShowsBesideTheButton) {
    owner.settings.talk = Talk::mac;
    owner.settings.speak = true;
    owner.settings.voiceKind = VoiceKind::supertonic;
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ui::InstallRow* row = page->supertonic;
    ASSERT_TRUE(row->installButton()->isVisibleTo(page));
    // Brings the button into view first, so the position noted below is the one an owner would
    // have when pressing it.
    page->ensureWidgetVisible(row->installButton());
    QCoreApplication::processEvents();
    const int scrolled = page->verticalScrollBar()->value();
    // At zero the later comparisons would prove nothing, as a page that jumped to its top would
    // pass them too.
    ASSERT_GT(scrolled, 0) << "the row lies below the first screen";
    // The button must hold the focus when it disappears. Qt then passes the focus to another
    // widget, and a scroll area may follow it there; that is the jump this test watches for.
    row->installButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->installButton(), Qt::Key_Space);
    EXPECT_EQ(owner.actions.last(), "installSupertonic");
    // The presence of the entry means that a download runs. At 0.0 it has only begun, and the
    // button must already be gone.
    owner.facts.installing["supertonic"] = 0.0;
    window->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->installButton()->isVisibleTo(page));
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);

    // The running entry goes and the failure comes before a single refresh, so the page passes
    // straight from progress to failure, with the button back for another try.
    owner.facts.installing.clear();
    owner.facts.installFailed["supertonic"] = "Не завантажилось: модель прийшла пошкодженою, спробуй ще раз";
    window->refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->installButton()->isVisibleTo(page));
    EXPECT_TRUE(row->failure()->isVisibleTo(page));
    EXPECT_EQ(row->failure()->text(), owner.facts.installFailed["supertonic"]);
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
}

TEST_F(TalkPageTest, InstallRowsVoicesAndTheSample) {
    owner.settings.talk = Talk::mac;
    open();
    ASSERT_TRUE(page->parakeet->isVisibleTo(page));
    EXPECT_EQ(page->parakeet->installButton()->text(), QString("Завантажити та встановити, %1 МБ").arg(Parakeet::megabytes));
    QTest::mouseClick(page->parakeet->installButton(), Qt::LeftButton);
    EXPECT_EQ(owner.actions, QStringList({"installParakeet"}));
    // Progress is a fraction of one and is shown as a whole percentage: 0.42 becomes "42 %".
    owner.facts.installing["parakeet"] = 0.42;
    window->refresh();
    EXPECT_FALSE(page->parakeet->installButton()->isVisibleTo(page)) << "no second click while it runs";
    EXPECT_EQ(page->parakeet->percent()->text(), "42 %");

    // Speaking off shows only its switch.
    EXPECT_TRUE(page->speak->isVisibleTo(page));
    EXPECT_FALSE(page->voiceKinds->isVisibleTo(page));
    QTest::mouseClick(page->speak->toggle(), Qt::LeftButton);
    EXPECT_TRUE(owner.settings.speak);
    // No refresh is called here: the click's own write makes the rest of the section appear.
    EXPECT_TRUE(page->voiceKinds->isVisibleTo(page));
    // The system voice: the row without a picker.
    EXPECT_TRUE(page->voice->isVisibleTo(page));
    EXPECT_FALSE(page->voice->box()->isVisibleTo(page));
    QTest::mouseClick(page->listen, Qt::LeftButton);
    EXPECT_EQ(owner.actions.last(), "sample");

    QTest::mouseClick(tile(page->voiceKinds, "Supertonic"), Qt::LeftButton);
    EXPECT_EQ(owner.settings.voiceKind, VoiceKind::supertonic);
    EXPECT_EQ(page->supertonic->installButton()->text(), QString("Завантажити та встановити, %1 МБ").arg(Supertonic::megabytes));
    // Chosen but not yet on this computer, so there is no voice to pick; the row returns once
    // speaksHere is true.
    EXPECT_FALSE(page->voice->isVisibleTo(page));
    owner.facts.speaksHere = true;
    window->refresh();
    EXPECT_TRUE(page->supertonic->installed()->isVisibleTo(page));
    QTest::mouseClick(page->supertonic->removeButton(), Qt::LeftButton);
    EXPECT_EQ(owner.actions.last(), "removeSupertonic");
    ASSERT_TRUE(page->voice->box()->isVisibleTo(page));
    // The number of actions so far, so that mid() below leaves just what the pick itself caused.
    const int actions = owner.actions.size();
    emit page->voice->box()->activated(page->voice->box()->findText("Чоловічий 2"));
    EXPECT_EQ(owner.settings.voiceNames.value("supertonic"), "M2");
    // Picking a voice plays a sample of it at once, without a press of the listen button.
    EXPECT_EQ(owner.actions.mid(actions), QStringList({"sample"}));
}

} // namespace
} // namespace tuvela
