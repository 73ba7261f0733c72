#include "support/SseServer.h"
#include "support/Tasks.h"
#include "SpeechInput/SpeechError.h"
#include "SpeechInput/hearing/SpeechServer.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::SseServer;

test::SseServer::Reply reply(int status, QByteArray body) { return {status, {std::move(body)}, test::SseServer::End::finish, {}}; }

QString endpoint(const SseServer& server) { return server.base().toString() + "/v1/audio/transcriptions"; }

TEST(SpeechServer, UploadsTheExactMultipartForm) {
    SseServer server;
    server.answer(reply(200, R"({"text": "Привіт"})"));
    SpeechServer recognizer(endpoint(server), "gpt-4o-mini-transcribe", "sk-1", "uk");
    const Samples phrase(1600, 0.5f);
    EXPECT_EQ(test::run(recognizer.text(phrase)), "Привіт");
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/audio/transcriptions");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-1");
    const QByteArray type = request.header("content-type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    const QByteArray boundary = type.mid(30);
    EXPECT_EQ(boundary.size(), 36);
    EXPECT_EQ(boundary, boundary.toUpper());
    const QByteArray b = request.body;
    for (const auto& [name, value] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"model", "gpt-4o-mini-transcribe"}, {"language", "uk"}, {"response_format", "json"}})
        EXPECT_TRUE(b.contains("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                               value + "\r\n"))
            << name.toStdString();
    const QByteArray fileHead = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.wav\"\r\n"
                                "Content-Type: audio/wav\r\n\r\n";
    const qsizetype at = b.indexOf(fileHead);
    ASSERT_GE(at, 0);
    EXPECT_EQ(b.mid(at + fileHead.size()), Audio::wav(phrase, 16000) + "\r\n--" + boundary + "--\r\n");
}

TEST(SpeechServer, LeavesOutEmptyFieldsAndTheKeyWhereItIsNotSafe) {
    const struct {
        QString url, model, key, language;
        int parts;
        bool authorized;
    } cases[] = {
        {"http://127.0.0.1:9/x", "m", "k", "", 2, true},
        {"http://127.0.0.1:9/x", "", "", "", 1, false},
        {"https://speech.example/x", "m", "k", "uk", 3, true},
        {"http://speech.example/x", "m", "k", "uk", 3, false}, // the key never goes out in the clear
        {"http://localhost:9/x", "m", "k", "uk", 3, true},
    };
    for (const auto& c : cases) {
        SpeechServer recognizer(c.url, c.model, c.key, c.language);
        const auto up = recognizer.upload({});
        ASSERT_TRUE(up) << c.url.toStdString();
        EXPECT_EQ(up->body.count("Content-Disposition: form-data; name=") - 1, c.parts) << c.url.toStdString();
        EXPECT_EQ(up->request.hasRawHeader("Authorization"), c.authorized) << c.url.toStdString();
    }
}

TEST(SpeechServer, RepliesAndAddresses) {
    const struct {
        int status;
        QByteArray body;
        QString text;
        int code; // 0: no coded error; -1: some other error
    } cases[] = {
        {200, R"({"text": "Привіт"})", "Привіт", 0},
        {200, R"({"text": " так "})", " так ", 0},
        {200, R"({"text": 5})", "", 0},
        {200, "{}", "", 0},
        {200, "[]", "", 4},
        {200, "not json", "", 4},
        {401, R"({"text": "Привіт"})", "", 4},
        {201, R"({"text": "Привіт"})", "", 4},
    };
    for (const auto& c : cases) {
        SseServer server;
        server.answer(reply(c.status, c.body));
        SpeechServer recognizer(endpoint(server), "m", "", "");
        try {
            EXPECT_EQ(test::run(recognizer.text(Samples(100))), c.text) << c.body.toStdString();
            EXPECT_EQ(c.code, 0) << c.body.toStdString();
        } catch (const SpeechError& e) {
            EXPECT_EQ(e.number(), c.code) << c.body.toStdString();
        } catch (...) {
            EXPECT_EQ(c.code, -1) << c.body.toStdString();
        }
        if (c.status == 200 || c.status == 401) {
            ASSERT_EQ(server.requests().size(), 1u);
        }
        EXPECT_TRUE(server.requests().empty() || !server.requests()[0].header("authorization").size());
    }
    for (const QString& url : {QString(), QStringLiteral("not a url")}) {
        SpeechServer recognizer(url, "m", "k", "");
        try {
            test::run(recognizer.text({}));
            ADD_FAILURE() << "no error";
        } catch (const SpeechError& e) {
            EXPECT_EQ(e.number(), 3);
        }
    }
}

TEST(SpeechServer, AnUnreachableServerIsToldInUkrainian) {
    QString closed;
    {
        SseServer gone;
        closed = endpoint(gone);
    }
    SpeechServer recognizer(closed, "m", "", "");
    QString got;
    try {
        test::run(recognizer.text(Samples(100)));
    } catch (...) {
        got = describe(std::current_exception());
    }
    EXPECT_EQ(got, "Сервер розпізнавання недоступний: сервер відхилив з'єднання");
}

} // namespace
} // namespace tuvela
