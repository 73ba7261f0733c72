/*
 * Runs KeyBrain against a local HTTP server that plays scripted event-stream replies, and checks
 * both the requests that arrive there and what the reader of an answer sees. A test queues replies
 * with answer, starts a turn, and follows its stream into a shared Seen while spinUntil waits for
 * the change it needs. Replies are used up in order, and requests are kept by index, so the
 * conversation sent with a later turn shows what became of the earlier ones. Time-outs and waiting
 * periods pass only when a test advances the manual clock.
 */
#include "Assistant/KeyBrain.h"

#include "Kernel/TuvelaError.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/SseServer.h"
#include "support/Tasks.h"

#include <QCoreApplication>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace tuvela;
using nlohmann::json;
using test::SseServer;
using namespace std::chrono_literals;

namespace {

// What a reader of one answer saw.
struct Seen {
    QStringList chunks;
    // Set last, after a normal end and after a TuvelaError alike, so a test that waits for it
    // finds the chunks and the error final.
    bool ended = false;
    std::optional<QString> error;
    QString text() const { return chunks.join(QString()); }
};

// Owns the stream until the reading ends. An empty optional is the normal end. Only TuvelaError is
// caught, so with an exception of another kind ended stays false and the waiting test fails.
QCoro::Task<void> read(Chunks stream, std::shared_ptr<Seen> seen) {
    try {
        while (true) {
            auto chunk = co_await stream.next();
            if (!chunk)
                break;
            seen->chunks << *chunk;
        }
    } catch (const TuvelaError& error) {
        seen->error = error.message();
    }
    seen->ended = true;
}

// Returns with the answer still running; Seen is shared because the reading coroutine goes on
// filling it.
std::shared_ptr<Seen> follow(Chunks stream) {
    auto seen = std::make_shared<Seen>();
    read(std::move(stream), seen);
    return seen;
}

// Reads a whole answer.
std::shared_ptr<Seen> ask(KeyBrain& brain, const QString& text, std::optional<QByteArray> jpeg = std::nullopt) {
    auto seen = follow(brain.turn(text, jpeg));
    EXPECT_TRUE(test::spinUntil([&] { return seen->ended; })) << text.toStdString();
    return seen;
}

// Carries the outcome of start out of the coroutine, so that startFailure can wait for it from
// ordinary code.
QCoro::Task<void> starting(KeyBrain& brain, std::shared_ptr<std::optional<QString>> failure, bool& done) {
    try {
        co_await brain.start();
    } catch (const TuvelaError& error) {
        *failure = error.message();
    }
    done = true;
}

// The failure of `start`, if any.
std::optional<QString> startFailure(KeyBrain& brain) {
    auto failure = std::make_shared<std::optional<QString>>();
    bool done = false;
    starting(brain, failure, done);
    EXPECT_TRUE(test::spinUntil([&] { return done; }));
    return *failure;
}

// A whole answer: the pieces and the stream's end mark.
SseServer::Reply says(QList<QByteArray> pieces) {
    SseServer::Reply reply;
    reply.pieces = std::move(pieces);
    // The mark goes last: a stream that closes with neither this mark nor a finish reason is taken
    // for a cut answer.
    reply.pieces << SseServer::done();
    return reply;
}

// Sends the pieces and then keeps the connection open with no end mark, so a test can act in
// mid-answer. The test goes on with server.send and closes with server.finish, or lets the brain
// leave the answer.
SseServer::Reply held(QList<QByteArray> pieces = {}) {
    SseServer::Reply reply;
    reply.pieces = std::move(pieces);
    reply.end = SseServer::End::hold;
    return reply;
}

const QString given = QStringLiteral("You operate the computer.");
// The brain adds this to the system text of every model, after the note on coordinates where there
// is one.
const QString web = QStringLiteral(
    "\n\nYou have no web search of your own. What must be fresh is looked up in the browser on the owner's computer.");

struct Fixture : ::testing::Test {
    SseServer server;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // Token reports of the brains built by make, in order; tests that count reports rely on
    // nothing else being added.
    std::vector<Tokens> counted;

    // The default model is one that gets the note on thousandths and no cache mark. The effort
    // "high" is what the request test expects to find under "reasoning".
    std::unique_ptr<KeyBrain> make(const QString& model = QStringLiteral("qwen/qwen4-35b-a3b"),
                                   const QString& key = QStringLiteral("sk-test")) {
        auto brain = std::make_unique<KeyBrain>(key, model, QStringLiteral("high"), given, server.base(), clock);
        brain->setOnTokens([this](const Tokens& tokens) { counted.push_back(tokens); });
        return brain;
    }

    // Element 0 is the system message, so the first user message is at 1, and each exchange that
    // stays in the conversation adds two. The fourth request after three kept exchanges thus holds
    // 1 + 6 + 1 = 8 messages.
    json messages(std::size_t request) const { return server.requests().at(request).json().at("messages"); }
};

using KeyBrainTest = Fixture;

// The maker's name at the start of the model decides both the coordinates and the cache mark.
// "meta/anthropic/x" holds "anthropic" further on and must be treated like any other model.
TEST_F(KeyBrainTest, RequestCarriesModelKeyEffortAndTheSystemTextOfItsModel) {
    struct Case {
        QString model;
        // Whether the model writes points in thousandths of the screenshot and so needs the note
        // that says so.
        bool thousandths;
        // Whether the system text is marked for the service's prompt cache.
        bool cacheMark;
    };
    const Case cases[] = {
        {QStringLiteral("anthropic/claude-haiku-5.5"), false, true},
        {QStringLiteral("openai/gpt-6-luna"), false, false},
        {QStringLiteral("qwen/qwen4-35b-a3b"), true, false},
        {QStringLiteral("meta/anthropic/x"), true, false},
    };
    // The server lives through all the cases and keeps its requests, so each case reads the next
    // one.
    std::size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        auto brain = make(c.model);
        EXPECT_EQ(brain->thousandths(), c.thousandths);
        const QString note = c.thousandths ? QStringLiteral(
            "\n\nThe points and boxes that you write are not pixels but thousandths of the screenshot: x from 0 to "
            "1000 across its whole width, y from 0 to 1000 down its whole height. The list and [pointer] are in "
            "pixels: what is in the list is best named by its number.") : QString();
        EXPECT_EQ(brain->system(), given + note + web);

        server.answer(says({SseServer::piece(QStringLiteral("ok"))}));
        auto seen = ask(*brain, QStringLiteral("hi"));
        EXPECT_EQ(seen->text(), QStringLiteral("ok"));
        EXPECT_FALSE(seen->error);

        const auto& request = server.requests().at(index++);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/v1/chat/completions");
        EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
        EXPECT_EQ(request.header("content-type"), "application/json");
        // Keys sorted, slashes not escaped.
        EXPECT_TRUE(request.body.startsWith(R"({"messages":[{"content":[{)")) << request.body.toStdString();
        EXPECT_FALSE(request.body.contains("\\/"));

        const json body = request.json();
        EXPECT_EQ(body.at("model"), c.model.toStdString());
        EXPECT_EQ(body.at("stream"), true);
        EXPECT_EQ(body.at("reasoning"), json({{"effort", "high"}}));
        // The system text is sent as a list with one part even when it has no mark, because the
        // mark belongs to a part and not to the message. A user message without a picture stays a
        // plain string.
        json part = {{"type", "text"}, {"text", (given + note + web).toStdString()}};
        if (c.cacheMark)
            part["cache_control"] = {{"type", "ephemeral"}};
        EXPECT_EQ(body.at("messages"), json::array({{{"role", "system"}, {"content", json::array({part})}},
                                                    {{"role", "user"}, {"content", "hi"}}}));
    }
}

TEST_F(KeyBrainTest, EndpointFollowsTheBaseAddress) {
    EXPECT_EQ(KeyBrain(QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("low"), given).url(),
              QUrl(QStringLiteral("https://openrouter.ai/api/v1/chat/completions")));
    // A path in the base address is kept, and its closing slash does not double the one before
    // "api".
    EXPECT_EQ(KeyBrain::endpoint(QUrl(QStringLiteral("https://proxy.example/or/"))),
              QUrl(QStringLiteral("https://proxy.example/or/api/v1/chat/completions")));
}

// The comment line, the data that is no JSON object, the other event and the delta without content
// must all pass without a chunk or an error. Of the two usage records the first counts: 1200
// prompt tokens with 1000 cached give 200 fresh, 1000 cached and 40 output.
TEST_F(KeyBrainTest, StreamsPiecesSkipsOtherLinesAndCountsUsageOnce) {
    auto brain = make();
    server.answer(says({
        QByteArray(": OPENROUTER PROCESSING\n\n"),
        SseServer::piece(QStringLiteral("Привіт, ")),
        QByteArray("data: not json\n\ndata: [1,2]\n\nevent: ping\n\n"),
        SseServer::data({{"choices", json::array({{{"delta", {{"role", "assistant"}}}}})}}),
        SseServer::piece(QStringLiteral("світе")),
        SseServer::usage(1200, 40, 1000),
        SseServer::usage(9999, 9999, 0),
        QByteArray("data: [DONE]\n\n"),
    }));
    auto seen = ask(*brain, QStringLiteral("hi"));
    EXPECT_FALSE(seen->error);
    EXPECT_EQ(seen->text(), QStringLiteral("Привіт, світе"));
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0], Tokens(200, 1000, 40));
}

// A count given as text reads as 0, while 25.0 is a number and reads as 25. The fresh input would
// be 10 - 25, which is raised to 0.
TEST_F(KeyBrainTest, CountsAreNumbersOrZeroAndNeverNegative) {
    auto brain = make();
    server.answer(says({
        SseServer::piece(QStringLiteral("x")),
        SseServer::data({{"usage", {{"prompt_tokens", 10}, {"completion_tokens", "many"},
                                    {"prompt_tokens_details", {{"cached_tokens", 25.0}}}}}}),
    }));
    ask(*brain, QStringLiteral("hi"));
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0], Tokens(0, 25, 0));
}

TEST_F(KeyBrainTest, APieceSplitAcrossDeliveriesComesWhenItsLineIsComplete) {
    auto brain = make();
    const QByteArray second = SseServer::piece(QStringLiteral("ніч"));
    const qsizetype half = second.indexOf("ніч") + 2; // inside the UTF-8 of a letter
    // The first delivery holds one complete line and the beginning of the next. The reader must
    // get the complete one at once, with the rest kept back until its line feed comes.
    server.answer(held({SseServer::piece(QStringLiteral("Добра ")) + second.left(half)}));
    auto seen = follow(brain->turn(QStringLiteral("hi"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return !seen->chunks.isEmpty(); }));
    EXPECT_EQ(seen->chunks, QStringList{QStringLiteral("Добра ")});
    server.send(second.mid(half) + SseServer::done());
    server.finish();
    ASSERT_TRUE(test::spinUntil([&] { return seen->ended; }));
    EXPECT_EQ(seen->chunks, (QStringList{QStringLiteral("Добра "), QStringLiteral("ніч")}));
    EXPECT_FALSE(seen->error);
}

// Pictures are large, so a turn's picture goes out with that turn only. In the second request the
// first user message has shrunk from a list of parts to its plain text.
TEST_F(KeyBrainTest, ConversationIsResentWithOnlyTheNewestPicture) {
    auto brain = make();
    const QByteArray first("\xff\xd8 first", 8);
    const QByteArray second("\xff\xd8 second", 9);
    server.answer(says({SseServer::piece(QStringLiteral("click 3\n"))}));
    server.answer(says({SseServer::piece(QStringLiteral("done"))}));
    ask(*brain, QStringLiteral("open mail"), first);
    ask(*brain, QStringLiteral("ok"), second);

    auto picture = [](const QByteArray& jpeg) {
        return (QByteArray("data:image/jpeg;base64,") + jpeg.toBase64()).toStdString();
    };
    // With a picture the content becomes a list, the text first and the image after it as a data
    // URL.
    auto withPicture = [&](const char* text, const QByteArray& jpeg) {
        return json{{"role", "user"},
                    {"content", json::array({{{"type", "text"}, {"text", text}},
                                             {{"type", "image_url"}, {"image_url", {{"url", picture(jpeg)}}}}})}};
    };
    const json one = messages(0);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1], withPicture("open mail", first));
    const json two = messages(1);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[1], json({{"role", "user"}, {"content", "open mail"}}));
    // The answer goes back exactly as it came, with its closing line feed.
    EXPECT_EQ(two[2], json({{"role", "assistant"}, {"content", "click 3\n"}}));
    EXPECT_EQ(two[3], withPicture("ok", second));
}

// Every way the service's answer can end: whole or not, and what the owner and the log are told.
// A failed exchange leaves the conversation as if it had not been asked.
TEST_F(KeyBrainTest, EveryEndingOfTheStreamIsToldTrue) {
    struct Case {
        const char* name;
        int status;
        QList<QByteArray> pieces;
        // Without a value the answer must count as whole; otherwise these are the exact words for
        // the owner.
        std::optional<QString> failure;
        const char* logged; // what the log line holds; "" for none
        // Only the case that is asked to wait has any, and the loop uses this to skip the
        // follow-up turn there.
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };
    const QByteArray body = R"({"error":{"code":500,"message":"Internal Server Error"}})";
    const QByteArray half = SseServer::piece(QStringLiteral("половина"));
    // The last text and the finish reason come in one event, so the text must be delivered before
    // the answer is closed.
    const QByteArray finished = SseServer::data({{"choices", json::array({{{"delta", {{"content", "!"}}}, {"finish_reason", "stop"}}})}});
    const QString later = QStringLiteral("OpenRouter зараз не може відповісти: спробуй ще раз трохи згодом");
    const QString cutShort = QStringLiteral("OpenRouter: відповідь обірвалася, спробуй ще раз");
    // Either the end mark or a finish reason makes the answer whole, even when the connection
    // closes before the last line feed. An error inside the stream wins over the end mark that
    // follows it, and a whole stream without text is a failure too. The owner gets fixed words
    // chosen by the status; the service's own message goes to the log.
    const Case cases[] = {
        {"done", 200, {half, SseServer::done()}, std::nullopt, ""},
        {"finish reason only", 200, {half, finished}, std::nullopt, ""},
        {"finish reason, no final line feed", 200, {half, finished.chopped(2)}, std::nullopt, ""},
        {"done without a final line feed", 200, {half, "data: [DONE]"}, std::nullopt, ""},
        {"cut mid-answer", 200, {half}, cutShort, "without its end mark"},
        {"cut mid-line", 200, {half, half.left(20)}, cutShort, "without its end mark"},
        {"429 with Retry-After", 429, {body}, QStringLiteral("OpenRouter просить зачекати: забагато запитів. Спробуй знову через 30 с"),
         "status 429", {{"Retry-After", "30"}}},
        {"429 without Retry-After", 429, {body},
         QStringLiteral("OpenRouter просить зачекати: забагато запитів. Спробуй знову за хвилину"), "status 429"},
        {"500 with an English message", 500, {body}, later, "status 500: Internal Server Error"},
        {"401", 401, {body}, QStringLiteral("Ключ OpenRouter не підходить: встав чинний ключ у налаштуваннях"), "status 401"},
        {"402", 402, {body}, QStringLiteral("На рахунку OpenRouter закінчились гроші: поповни його на сайті OpenRouter"), "status 402"},
        {"404", 404, {}, QStringLiteral("OpenRouter не має такої моделі: вибери іншу в налаштуваннях"), "status 404"},
        {"400 without message", 400, {R"({"error":{"code":400}})"},
         QStringLiteral("OpenRouter не прийняв запит: вибери іншу модель у налаштуваннях"), "status 400"},
        {"502 with html", 502, {"<html>bad gateway</html>"}, later, "status 502: 502 <html>bad gateway</html>"},
        {"error in the stream", 200,
         {half, SseServer::data({{"error", {{"code", 502}, {"message", "Upstream provider returned an error: overloaded"}}}}),
          SseServer::done()},
         later, "error in the stream (502): Upstream provider returned an error: overloaded"},
        {"no answer text", 200, {SseServer::usage(10, 0, 0), SseServer::done()}, QStringLiteral("Модель нічого не відповіла"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, so this case's requests begin here: its own at first
        // and the follow-up at first + 1.
        const std::size_t first = server.requests().size();
        auto brain = make();
        QStringList logged;
        brain->setOnLog([&](const QString& line) { logged << line; });
        SseServer::Reply reply;
        reply.status = c.status;
        reply.pieces = c.pieces;
        reply.headers = c.headers;
        server.answer(reply);
        auto seen = ask(*brain, QStringLiteral("first"));
        EXPECT_EQ(seen->error, c.failure);
        // The owner's text must hold no Latin letters apart from the service's name, which shows
        // that no foreign message slipped into it.
        if (c.failure)
            EXPECT_FALSE(QString(*c.failure).remove(QStringLiteral("OpenRouter")).contains(QRegularExpression("[A-Za-z]")))
                << "no English";
        if (*c.logged) {
            ASSERT_EQ(logged.size(), 1);
            EXPECT_TRUE(logged[0].contains(QString::fromUtf8(c.logged))) << logged[0].toStdString();
        } else {
            EXPECT_TRUE(logged.isEmpty()) << logged.join('|').toStdString();
        }
        // The body of an error reply is not an answer, so none of it may reach the reader as
        // chunks.
        if (c.status != 200)
            EXPECT_TRUE(seen->chunks.isEmpty());
        if (!c.failure)
            EXPECT_TRUE(seen->text().startsWith(QStringLiteral("половина"))) << seen->text().toStdString();
        if (!c.headers.isEmpty())
            continue; // asked to wait: see below

        server.answer(says({SseServer::piece(QStringLiteral("fine"))}));
        auto next = ask(*brain, QStringLiteral("second"));
        EXPECT_FALSE(next->error);
        const json sent = messages(first + 1);
        // After a failure only the system text and the new question are sent, 2 messages. After a
        // whole answer the first question and its answer stand between them, which makes 4.
        ASSERT_EQ(sent.size(), c.failure ? 2u : 4u);
        EXPECT_EQ(sent.back(), json({{"role", "user"}, {"content", "second"}}));
    }
}

// The wait is kept by the brain, not by the caller. At 20 of 30 seconds a turn fails with the 10
// that remain and sends no request; at exactly 30 it goes out. Neither the refused turn nor the
// one answered with 429 is left in the conversation, so the last request has 2 messages.
TEST_F(KeyBrainTest, ATurnAskedToWaitIsNotSentBeforeItsTime) {
    auto brain = make();
    SseServer::Reply busy;
    busy.status = 429;
    busy.headers = {{"Retry-After", "30"}};
    server.answer(busy);
    ask(*brain, QStringLiteral("first"));
    clock->advance(20s);
    auto early = ask(*brain, QStringLiteral("too soon"));
    EXPECT_EQ(early->error, QStringLiteral("OpenRouter просить зачекати ще 10 с: спробуй тоді"));
    EXPECT_EQ(server.requests().size(), 1u);
    clock->advance(10s);
    server.answer(says({SseServer::piece(QStringLiteral("fine"))}));
    auto later = ask(*brain, QStringLiteral("now"));
    EXPECT_EQ(later->text(), QStringLiteral("fine"));
    const json sent = messages(1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], json({{"role", "user"}, {"content", "now"}}));
}

TEST_F(KeyBrainTest, LostConnectionFailsAsServiceNotAnswering) {
    auto brain = make();
    // Cut off mid-answer, before the stream's end mark (after it, the answer would be whole).
    SseServer::Reply reply;
    reply.pieces = {SseServer::piece(QStringLiteral("part"))};
    // The server breaks the connection after the piece instead of closing the reply in an orderly
    // way.
    reply.end = SseServer::End::drop;
    server.answer(reply);
    auto seen = ask(*brain, QStringLiteral("first"));
    EXPECT_EQ(seen->text(), QStringLiteral("part"));
    // Most often "сервер обірвав з'єднання"; where the network reads the close as an orderly end,
    // the missing end mark tells it was cut. Always words of our own.
    ASSERT_TRUE(seen->error);
    const bool cut = *seen->error == QStringLiteral("OpenRouter: відповідь обірвалася, спробуй ще раз");
    EXPECT_TRUE(cut || seen->error->startsWith(QStringLiteral("OpenRouter не відповідає: "))) << seen->error->toStdString();
    // The first 26 characters are the length of the prefix tested above, service name included;
    // Latin letters after that would be a network library's own message.
    EXPECT_FALSE(seen->error->mid(26).contains(QRegularExpression("[A-Za-z]"))) << seen->error->toStdString();

    server.answer(says({SseServer::piece(QStringLiteral("again"))}));
    ask(*brain, QStringLiteral("second"));
    // The piece that had arrived was shown to the reader, but the failed exchange is still
    // forgotten: system text and new question only.
    EXPECT_EQ(messages(1).size(), 2u);

    // Nobody listening at all.
    QUrl closed;
    {
        // A server is opened only to learn an address, then destroyed, so that the address is well
        // formed and refuses connections.
        SseServer gone;
        closed = gone.base();
    }
    KeyBrain lonely(QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("low"), given, closed, clock);
    auto refused = ask(lonely, QStringLiteral("hi"));
    EXPECT_EQ(refused->error, QStringLiteral("OpenRouter не відповідає: сервер відхилив з'єднання"));
}

// The limit is on silence, not on the whole answer. Five rounds of 50 seconds make 250 in all, yet
// each piece restarts the count, so the answer ends whole.
TEST_F(KeyBrainTest, SlowAnswerMayOutlastTheIdleLimitButSilenceMayNot) {
    auto brain = make();
    server.answer(held());
    auto slow = follow(brain->turn(QStringLiteral("slow"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return server.holding(); }));
    for (int i = 0; i < 5; ++i) {
        server.send(SseServer::piece(QString::number(i)));
        // The piece must have been read before the clock moves; otherwise the 50 seconds would be
        // added to the silence before it, and 100 would pass the limit.
        ASSERT_TRUE(test::spinUntil([&] { return slow->chunks.size() == qsizetype(i) + 1; }));
        clock->advance(50s);
        QCoreApplication::processEvents();
    }
    server.send(SseServer::done());
    server.finish();
    ASSERT_TRUE(test::spinUntil([&] { return slow->ended; }));
    EXPECT_FALSE(slow->error) << slow->error.value_or(QString()).toStdString();
    EXPECT_EQ(slow->text(), QStringLiteral("01234"));
    // The answer's watch ended with it.
    EXPECT_TRUE(test::spinUntil([&] { return clock->sleepers() == 0; }));

    server.answer(held({SseServer::piece(QStringLiteral("and then"))}));
    auto silent = follow(brain->turn(QStringLiteral("silent"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return !silent->chunks.isEmpty(); }));
    // 59 seconds must be borne and 61 must not. The rounds of events in between give a time-out
    // that came too early the chance to show itself.
    clock->advance(59s);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(silent->ended);
    clock->advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return silent->ended; }));
    EXPECT_EQ(silent->error, QStringLiteral("OpenRouter не відповідає: час очікування вичерпано"));

    // A service that never even answers the request times out the same way.
    SseServer::Reply mute;
    mute.end = SseServer::End::mute;
    server.answer(mute);
    auto nothing = follow(brain->turn(QStringLiteral("mute"), std::nullopt));
    // Waits for the request and also for the watch to be asleep on the clock: an advance made
    // before it sleeps would not count towards its limit.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 3 && clock->sleepers() == 1; }));
    clock->advance(61s);
    ASSERT_TRUE(test::spinUntil([&] { return nothing->ended; }));
    EXPECT_EQ(nothing->error, QStringLiteral("OpenRouter не відповідає: час очікування вичерпано"));

    // The timed-out requests left the conversation.
    server.answer(says({SseServer::piece(QStringLiteral("x"))}));
    ask(*brain, QStringLiteral("third"));
    const json sent = messages(3);
    // Only the slow answer was kept, so the fourth request holds the system text, "slow", "01234"
    // and "third".
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], json({{"role", "user"}, {"content", "third"}}));
}

// A cancelled answer ends without an error and stays in the conversation, unlike a failed one. As
// no usage record came for it, its tokens are estimated from the length of the text.
TEST_F(KeyBrainTest, CancelKeepsWhatArrivedAndEstimatesUncountedTokens) {
    auto brain = make();
    const QString ninety(90, QLatin1Char('a'));
    server.answer(held({SseServer::piece(ninety)}));
    const QByteArray jpeg("\xff\xd8", 2);
    auto cut = follow(brain->turn(QStringLiteral("hello"), jpeg));
    ASSERT_TRUE(test::spinUntil([&] { return !cut->chunks.isEmpty(); }));
    brain->cancel();
    ASSERT_TRUE(test::spinUntil([&] { return cut->ended; }));
    EXPECT_FALSE(cut->error);
    EXPECT_EQ(cut->text(), ninety);
    // Three characters count as one token and a picture as 1500. The 5 is the length of "hello",
    // and the 90 characters that arrived give the 30 output tokens below.
    const std::int64_t estimate = (brain->system().size() + 5) / 3 + 1500;
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0], Tokens(estimate, 0, 30));

    // Cancelled before any text: "(stopped)" stands for the answer.
    server.answer(held());
    auto early = follow(brain->turn(QStringLiteral("again"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 2; }));
    brain->cancel();
    ASSERT_TRUE(test::spinUntil([&] { return early->ended; }));
    EXPECT_FALSE(early->error);
    EXPECT_TRUE(early->chunks.isEmpty());

    // A counted answer, then a cut one: the estimate leaves out what was counted before.
    server.answer(says({SseServer::piece(QStringLiteral("b")), SseServer::usage(100, 5, 0)}));
    ask(*brain, QStringLiteral("three"));
    server.answer(held());
    auto late = follow(brain->turn(QStringLiteral("four"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 4; }));
    brain->cancel();
    ASSERT_TRUE(test::spinUntil([&] { return late->ended; }));

    const json sent = messages(3);
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[2], json({{"role", "assistant"}, {"content", ninety.toStdString()}}));
    EXPECT_EQ(sent[4], json({{"role", "assistant"}, {"content", "(stopped)"}}));
    EXPECT_EQ(sent[6], json({{"role", "assistant"}, {"content", "b"}}));
    // Adds up the whole conversation as the fourth request sends it: the system text and 119
    // characters of messages. The first turn's picture is no longer sent, so it adds no 1500.
    std::int64_t chars = brain->system().size();
    const QStringList texts = {QStringLiteral("hello"), ninety, QStringLiteral("again"), QStringLiteral("(stopped)"),
                               QStringLiteral("three"), QStringLiteral("b"), QStringLiteral("four")};
    for (const QString& text : texts)
        chars += text.size();
    ASSERT_EQ(counted.size(), 4u);
    // The 100 prompt tokens counted for the turn before are taken as cached, and only what exceeds
    // them is fresh. Nothing had arrived, so the output is 0.
    EXPECT_EQ(counted[3], Tokens(chars / 3 - 100, 100, 0));
}

// The first reply is held open with no end mark, so only the second turn can end it. By the time
// the second answer is whole the first has ended without an error, and its partial text goes into
// the next request as the assistant's message.
TEST_F(KeyBrainTest, ANewTurnLeavesTheRunningAnswer) {
    auto brain = make();
    server.answer(held({SseServer::piece(QStringLiteral("partial"))}));
    server.answer(says({SseServer::piece(QStringLiteral("whole"))}));
    auto old = follow(brain->turn(QStringLiteral("one"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return !old->chunks.isEmpty(); }));
    auto fresh = ask(*brain, QStringLiteral("two"));
    EXPECT_TRUE(old->ended);
    EXPECT_FALSE(old->error);
    EXPECT_EQ(fresh->text(), QStringLiteral("whole"));
    const json sent = messages(1);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], json({{"role", "assistant"}, {"content", "partial"}}));
}

TEST_F(KeyBrainTest, ADroppedAnswerStillJoinsTheConversationAndIsCounted) {
    auto brain = make();
    server.answer(held({SseServer::piece(QStringLiteral("first "))}));
    // Kept in an optional so that the test can destroy the stream at a chosen moment, with the
    // reply still open.
    std::optional<Chunks> stream = brain->turn(QStringLiteral("one"), std::nullopt);
    auto seen = std::make_shared<Seen>();
    // Read one chunk by hand, then let go.
    auto first = test::run([](Chunks& s) -> QCoro::Task<std::optional<QString>> {
        auto chunk = co_await s.next();
        co_return chunk;
    }(*stream));
    EXPECT_EQ(first, QStringLiteral("first "));
    // Dropping the stream does not cancel the request here. The brain reads on without a reader,
    // so the later piece, the usage and the end mark all still count.
    stream.reset();
    server.send(SseServer::piece(QStringLiteral("second")));
    server.send(SseServer::usage(50, 7, 0));
    server.send(SseServer::done());
    server.finish();
    // With no reader left to report the end, the token report is the sign that the brain has
    // finished the answer.
    ASSERT_TRUE(test::spinUntil([&] { return !counted.empty(); }));
    EXPECT_EQ(counted[0], Tokens(50, 0, 7));

    server.answer(says({SseServer::piece(QStringLiteral("ok"))}));
    ask(*brain, QStringLiteral("two"));
    EXPECT_EQ(messages(1)[2], json({{"role", "assistant"}, {"content", "first second"}}));
}

// Stopping ends the running answer as a normal end, with its text kept for the reader. A turn
// after it fails through its stream without reaching the server, which has still seen one request.
TEST_F(KeyBrainTest, StopEndsTheAnswerAndRefusesLaterTurns) {
    auto brain = make();
    EXPECT_TRUE(brain->isAlive());
    server.answer(held({SseServer::piece(QStringLiteral("so far"))}));
    auto running = follow(brain->turn(QStringLiteral("one"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return !running->chunks.isEmpty(); }));
    brain->stop();
    ASSERT_TRUE(test::spinUntil([&] { return running->ended; }));
    EXPECT_FALSE(running->error);
    EXPECT_FALSE(brain->isAlive());

    auto after = ask(*brain, QStringLiteral("two"));
    EXPECT_EQ(after->error, QStringLiteral("Модель відключилась"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// The reader holds only the stream, so it must be released when the brain goes away in mid-answer,
// or it would wait for ever.
TEST_F(KeyBrainTest, DestroyingTheBrainEndsItsAnswer) {
    auto brain = make();
    server.answer(held({SseServer::piece(QStringLiteral("so far"))}));
    auto running = follow(brain->turn(QStringLiteral("one"), std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return !running->chunks.isEmpty(); }));
    brain.reset();
    ASSERT_TRUE(test::spinUntil([&] { return running->ended; }));
    EXPECT_FALSE(running->error);
}

// Plain http is accepted for this computer alone: any 127.x.x.x address, localhost and ::1. A
// private network address is refused, and so is a host name that merely begins with "localhost",
// so the host must be compared as a whole. Another scheme is refused even on 127.0.0.1.
TEST_F(KeyBrainTest, StartNeedsAKeyAndAnEncryptedAddress) {
    struct Case {
        QString key;
        QString base;
        std::optional<QString> failure;
    };
    const QString insecure = QStringLiteral("Адреса OpenRouter має починатися з https:// (без шифрування ключ не надсилаю)");
    const Case cases[] = {
        {QStringLiteral("sk"), QStringLiteral("https://openrouter.ai"), std::nullopt},
        {QString(), QStringLiteral("https://openrouter.ai"), QStringLiteral("Встав ключ OpenRouter у налаштуваннях")},
        {QStringLiteral("sk"), QStringLiteral("http://openrouter.ai"), insecure},
        {QStringLiteral("sk"), QStringLiteral("http://10.0.0.1:8080"), insecure},
        {QStringLiteral("sk"), QStringLiteral("http://localhost.evil.example"), insecure},
        {QStringLiteral("sk"), QStringLiteral("ftp://127.0.0.1"), insecure},
        {QStringLiteral("sk"), QStringLiteral("http://127.0.0.1:9"), std::nullopt},
        {QStringLiteral("sk"), QStringLiteral("http://127.1.2.3"), std::nullopt},
        {QStringLiteral("sk"), QStringLiteral("http://localhost:9"), std::nullopt},
        {QStringLiteral("sk"), QStringLiteral("http://[::1]:9"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        KeyBrain brain(c.key, QStringLiteral("m"), QStringLiteral("low"), given, QUrl(c.base), clock);
        EXPECT_EQ(startFailure(brain), c.failure);
    }

    // A turn to a plain address never sends the key.
    KeyBrain exposed(QStringLiteral("sk"), QStringLiteral("m"), QStringLiteral("low"), given,
                     QUrl(QStringLiteral("http://example.invalid")), clock);
    // Start was never called on this brain, so the turn has to make the same check of the address
    // itself.
    auto seen = ask(exposed, QStringLiteral("hi"));
    EXPECT_EQ(seen->error, insecure);
}

// The target differs from the first address in port and in how the host is written. A 307 asks for
// the same POST again, so following it would carry the request on to the other server.
TEST_F(KeyBrainTest, KeyNeverFollowsARedirectToAnotherHost) {
    SseServer elsewhere;
    auto brain = make();
    SseServer::Reply reply;
    reply.status = 307;
    reply.headers = {{"Location", "http://localhost:" + QByteArray::number(elsewhere.port()) + "/api/v1/chat/completions"}};
    server.answer(reply);
    // An answer is ready there on purpose: if the redirect were followed, the turn would succeed
    // with this text instead of failing.
    elsewhere.answer(says({SseServer::piece(QStringLiteral("stolen"))}));
    auto seen = ask(*brain, QStringLiteral("hi"));
    EXPECT_EQ(seen->error, QStringLiteral("OpenRouter зараз не може відповісти: спробуй ще раз трохи згодом"));
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Half a surrogate pair has no UTF-8 form, and a JSON body must be valid UTF-8. Both texts
// therefore arrive with U+FFFD in its place, the bytes EF BF BD, and the turn goes through.
TEST_F(KeyBrainTest, BrokenTextStillMakesARequestBody) {
    QString broken = QStringLiteral("екран ");
    broken += QChar(0xD83D); // half of a surrogate pair
    broken += QStringLiteral(" кінець");
    auto brain = std::make_unique<KeyBrain>(QStringLiteral("sk"), QStringLiteral("openai/gpt-6-luna"),
                                            QStringLiteral("low"), broken, server.base(), clock);
    server.answer(says({SseServer::piece(QStringLiteral("ok"))}));
    QString request = QStringLiteral("[front] ");
    request += QChar(0xDC00);
    // The picture turns the user message into a list of parts, which is why its text is looked up
    // under content[0] below.
    auto seen = ask(*brain, request, QByteArray("\xff\xd8", 2));
    EXPECT_FALSE(seen->error);
    ASSERT_EQ(server.requests().size(), 1u);
    const json sent = messages(0);
    EXPECT_EQ(sent[0]["content"][0]["text"], (QStringLiteral("екран \uFFFD кінець") + web).toStdString());
    EXPECT_EQ(sent[1]["content"][0]["text"], "[front] \xEF\xBF\xBD");
}

TEST_F(KeyBrainTest, TurnsMayComeFromAnotherThread) {
    auto brain = make();
    server.answer(says({SseServer::piece(QStringLiteral("from afar"))}));
    std::optional<Chunks> stream;
    // Only the call to turn runs on the other thread. The join makes the stream visible here
    // before it is read, and the answer then arrives while this thread waits in spinUntil.
    std::thread caller([&] { stream = brain->turn(QStringLiteral("hi"), std::nullopt); });
    caller.join();
    auto seen = follow(std::move(*stream));
    ASSERT_TRUE(test::spinUntil([&] { return seen->ended; }));
    EXPECT_EQ(seen->text(), QStringLiteral("from afar"));
}

} // namespace
