#include "Kernel/Stream.h"
#include "Kernel/TuvelaError.h"
#include "SpeechInput/speaking/Voice.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QCoreApplication>

#include <thread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tuvela {
namespace {

class FakeSpeech final : public SystemSynthesizer {
public:
    struct Said {
        quint64 utterance;
        QString text;
        QString locale;
    };
    void speak(quint64 utterance, const QString& text, const QString& locale) override {
        said.push_back({utterance, text, locale});
        talking = true;
    }
    bool speaking() const override { return talking; }
    void stop() override {
        ++stops;
        talking = false;
    }
    // The synthesizer's notice, as if from its own thread.
    void finish(quint64 utterance) {
        talking = false;
        onDone(utterance);
    }
    void finishLast() { finish(said.back().utterance); }

    std::vector<Said> said;
    bool talking = false;
    int stops = 0;
};

struct FakePlayback final : Playback {
    QByteArray wav;
    bool starts = true;
    bool isPlaying = false;
    bool stopped = false;
    Duration length = 2s;
    bool play() override { return isPlaying = starts; }
    bool playing() const override { return isPlaying; }
    void stop() override {
        isPlaying = false;
        stopped = true;
    }
    Duration duration() const override { return length; }
};

// What the voice holds: the test keeps the playback itself, to look at it after the voice let go.
struct Handle final : Playback {
    FakePlayback* playback;
    explicit Handle(FakePlayback* p) : playback(p) {}
    bool play() override { return playback->play(); }
    bool playing() const override { return playback->playing(); }
    void stop() override { playback->stop(); }
    Duration duration() const override { return playback->duration(); }
};

class FakeAudio final : public AudioOut {
public:
    std::unique_ptr<Playback> open(const QByteArray& wav) override {
        if (!wav.startsWith("RIFF"))
            throw TuvelaError("не відкривається");
        auto& playback = kept.emplace_back(std::make_unique<FakePlayback>());
        playback->wav = wav;
        playback->starts = !wav.contains("mute");
        opened.push_back(playback.get());
        return std::make_unique<Handle>(playback.get());
    }
    std::vector<std::unique_ptr<FakePlayback>> kept;
    std::vector<FakePlayback*> opened;
};

// Pieces whose audio the test hands over, one by one.
struct Fetches {
    struct Fetch {
        QString text;
        VoiceChoice choice;
        Cancel cancel;
        Feed<QByteArray> feed;
    };
    std::vector<Fetch> all;

    Voice::Sound sound() {
        return [this](QString text, VoiceChoice choice, Cancel cancel) -> QCoro::Task<QByteArray> {
            auto made = Stream<QByteArray>::make();
            Stream<QByteArray> stream = std::move(made.first);
            all.push_back({text, choice, cancel, made.second});
            std::optional<QByteArray> got = co_await stream.next(cancel);
            if (!got)
                throw Cancelled();
            co_return QByteArray(*got);
        };
    }
    void give(size_t i, const QByteArray& wav = "RIFF piece") { all.at(i).feed.yield(wav); }
    void fail(size_t i, const QString& message) {
        all.at(i).feed.fail(std::make_exception_ptr(TuvelaError(message)));
    }
};

class VoiceTest : public ::testing::Test {
protected:
    VoiceTest() {
        voice.onChange = [this](bool on) { changes.push_back(on); };
        voice.onNote = [this](QString line) { notes.append(line); };
        voice.onTrouble = [this](QString text) { troubles.append(text); };
    }

    // Lets queued work run, then moves the clock in ticks.
    void pump(Duration total = 0ms) {
        QCoreApplication::processEvents();
        for (Duration passed = 0ms; passed < total; passed += 40ms) {
            clock->advance(40ms);
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    Fetches fetches;
    Voice voice{speech, audio, fetches.sound(), clock};
    std::vector<bool> changes;
    QStringList notes;
    QStringList troubles;
};

const VoiceChoice systemUk{VoiceKind::system, "", "uk", "", ""};
const VoiceChoice google{VoiceKind::google, "Kore", "en", "KEY", ""};

TEST_F(VoiceTest, SystemTextsInOrderWithOneStartAndOneEnd) {
    voice.say("Перший текст.\nЩе рядок, довгий, довгий, довгий, довгий, довгий, довгий, довгий. Кінець!", systemUk);
    voice.say("Другий", {VoiceKind::system, "", "ru", "", ""});
    pump();
    ASSERT_EQ(speech->said.size(), 1u); // the whole text in one utterance
    EXPECT_EQ(speech->said[0].locale, "uk-UA");
    EXPECT_TRUE(speech->said[0].text.contains('\n'));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(voice.isSpeaking());
    pump(200ms);
    speech->finishLast();
    pump(80ms);
    ASSERT_EQ(speech->said.size(), 2u);
    EXPECT_EQ(speech->said[1].text, "Другий");
    EXPECT_EQ(speech->said[1].locale, "ru-RU");
    EXPECT_EQ(changes, std::vector<bool>{true});
    speech->finishLast();
    pump(80ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(voice.isSpeaking());
    EXPECT_TRUE(notes.isEmpty());
    // Idle again: the next text starts a new run.
    voice.say("Ще", systemUk);
    pump();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(VoiceTest, WatchesAnEndNotToldAndSpeechThatDoesNotEnd) {
    // Quiet without a notice: after more than a second the queue goes on.
    voice.say("Раз", systemUk);
    voice.say(QString(40, QLatin1Char('a')), systemUk);
    pump();
    speech->talking = false;
    pump(960ms);
    EXPECT_EQ(speech->said.size(), 1u);
    pump(80ms);
    EXPECT_EQ(notes, QStringList{"the end of the speech was not told"});
    ASSERT_EQ(speech->said.size(), 2u);
    // The late notice of the first utterance leaves the second one alone.
    speech->talking = true;
    speech->finish(speech->said[0].utterance);
    speech->talking = true;
    // 40 characters: 40 × 0.125 + 4 = 9 s.
    pump(8900ms);
    EXPECT_EQ(notes.size(), 1);
    EXPECT_EQ(speech->stops, 0);
    pump(200ms);
    EXPECT_EQ(notes.last(), "the speech does not end by itself");
    EXPECT_EQ(speech->stops, 1);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(VoiceTest, AnEndToldFromTheSynthesizersThreadMovesTheQueueOn) {
    voice.say("Раз", systemUk);
    voice.say("Два", systemUk);
    pump();
    const quint64 first = speech->said[0].utterance;
    speech->talking = false;
    std::thread([&] { speech->onDone(first); }).join();
    pump(40ms);
    ASSERT_EQ(speech->said.size(), 2u);
    EXPECT_TRUE(notes.isEmpty());
    speech->finishLast(); // on the main thread: at once
    pump(40ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(VoiceTest, PiecesPlayInOrderWithTheNextOneFetchedAhead) {
    const QString text = "Перше речення досить довге, щоб бути окремим шматком тексту тут.\n"
                         "Друге.\nТретє.";
    voice.say(text, google);
    pump();
    ASSERT_EQ(fetches.all.size(), 1u);
    EXPECT_EQ(fetches.all[0].choice, google);
    EXPECT_TRUE(changes.empty()); // nothing is heard before the first piece is ready
    fetches.give(0, "RIFF one");
    pump();
    ASSERT_EQ(audio->opened.size(), 1u);
    EXPECT_EQ(changes, std::vector<bool>{true});
    ASSERT_EQ(fetches.all.size(), 2u); // one ahead, never more
    EXPECT_EQ(fetches.all[1].text, "Друге.");
    fetches.give(1, "RIFF two");
    pump(400ms);
    EXPECT_EQ(fetches.all.size(), 2u);
    EXPECT_EQ(audio->opened.size(), 1u);
    audio->opened[0]->isPlaying = false;
    pump(80ms);
    ASSERT_EQ(audio->opened.size(), 2u);
    EXPECT_EQ(audio->opened[1]->wav, "RIFF two");
    ASSERT_EQ(fetches.all.size(), 3u);
    // A piece that plays past its duration and 1.5 s is cut off without a note.
    fetches.give(2);
    pump(2000ms + 1500ms + 80ms);
    EXPECT_TRUE(audio->opened[1]->stopped);
    ASSERT_EQ(audio->opened.size(), 3u);
    audio->opened[2]->isPlaying = false;
    pump(80ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(speech->said.empty());
}

TEST_F(VoiceTest, AFailingPieceHandsTheRestToTheSystemVoice) {
    QStringList sentences;
    for (int i = 1; i <= 5; ++i)
        sentences.append(QStringLiteral("Речення номер %1.").arg(i));
    voice.say(sentences.join('\n'), google);
    pump();
    for (size_t i = 0; i < 2; ++i) {
        fetches.give(i);
        pump(80ms);
        audio->opened.back()->isPlaying = false;
        pump(80ms);
    }
    ASSERT_EQ(fetches.all.size(), 3u);
    fetches.fail(2, "Google: ліміт вичерпано");
    pump();
    EXPECT_EQ(audio->opened.size(), 2u);
    ASSERT_EQ(speech->said.size(), 1u);
    EXPECT_EQ(speech->said[0].text, "Речення номер 3. Речення номер 4. Речення номер 5.");
    EXPECT_EQ(speech->said[0].locale, "en-US");
    EXPECT_EQ(troubles, QStringList{"Google: ліміт вичерпано"});
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("voice google: ")) << notes[0].toStdString();
    speech->finishLast();
    pump(80ms);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    // The failed voice is tried again for the next text; a key refused before any piece plays
    // hands the whole text over.
    voice.say("Ще одне.", google);
    pump();
    ASSERT_EQ(fetches.all.size(), 4u);
    fetches.fail(3, "Google: потрібен ключ");
    pump();
    EXPECT_EQ(speech->said.back().text, "Ще одне.");
    EXPECT_EQ(troubles.last(), "Google: потрібен ключ");
    speech->finishLast();
    pump(80ms);
    // A foreign error's English text never reaches the owner.
    voice.say("Ще.", google);
    pump();
    fetches.all.back().feed.fail(std::make_exception_ptr(std::runtime_error("socket reset by peer")));
    pump();
    EXPECT_EQ(troubles.last(), "Google: не вдалося озвучити");
    EXPECT_TRUE(notes.last().contains("socket reset by peer"));
}

TEST_F(VoiceTest, AudioThatDoesNotOpenOrStartFallsBack) {
    const struct {
        QByteArray wav;
        QString trouble;
    } cases[] = {{"ID3 not a wav", "не відкривається"}, {"RIFF mute", "звук не відтворюється"}};
    for (const auto& c : cases) {
        const size_t before = fetches.all.size();
        voice.say("Один шматок.", {VoiceKind::supertonic, "F1", "uk", "", ""});
        pump();
        ASSERT_EQ(fetches.all.size(), before + 1);
        fetches.give(before, c.wav);
        pump();
        EXPECT_EQ(troubles.last(), c.trouble);
        EXPECT_TRUE(notes.last().startsWith("voice supertonic: "));
        EXPECT_EQ(speech->said.back().text, "Один шматок.");
        speech->finishLast();
        pump(80ms);
    }
}

TEST_F(VoiceTest, StopSilencesEverythingAndSayStartsAfresh) {
    voice.say("Перший шматок.", google);
    voice.say("Не скажеться.", systemUk);
    pump();
    ASSERT_EQ(fetches.all.size(), 1u);
    voice.stop();
    EXPECT_TRUE(changes.empty());
    fetches.give(0); // the fetch that was awaited ends: its sound is dropped
    pump(80ms);
    EXPECT_TRUE(audio->opened.empty());
    EXPECT_TRUE(speech->said.empty());

    voice.say("Другий шматок. Довгий, довгий, довгий, довгий, довгий, довгий, текст.\nІ ще.", google);
    pump();
    ASSERT_EQ(fetches.all.size(), 2u);
    fetches.give(1);
    pump();
    ASSERT_EQ(audio->opened.size(), 1u);
    ASSERT_EQ(fetches.all.size(), 3u);
    FakePlayback* playing = audio->opened[0];
    voice.stop();
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(playing->stopped);
    pump(80ms);
    EXPECT_TRUE(fetches.all[2].cancel.cancelled()); // the piece fetched ahead
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // Punctuation alone is not spoken and starts nothing.
    voice.say(". - ...", google);
    pump(80ms);
    EXPECT_EQ(fetches.all.size(), 3u);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tuvela
