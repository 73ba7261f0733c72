#include "Live/FakeGemini.h"

#include "support/Tasks.h"

#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::spinUntil;

TEST(FakeGemini, RecordsEverythingAndAnswersAnyMentionOfSetup) {
    FakeGemini fake;
    fake.send(QStringLiteral("{}")); // nobody there yet: nothing happens
    const auto port = fake.start();
    ASSERT_TRUE(port);
    EXPECT_EQ(fake.address(), QStringLiteral("ws://127.0.0.1:%1/live").arg(*port));

    QStringList replies;
    auto connectClient = [&](QWebSocket& client) {
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) { replies << text; });
        client.open(QUrl(fake.address()));
        return spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; });
    };
    QWebSocket first;
    ASSERT_TRUE(connectClient(first));
    first.sendTextMessage(R"({"note":"setup"})");
    first.sendBinaryMessage(QByteArray("bin\xff", 4));
    ASSERT_TRUE(spinUntil([&] { return fake.messages().size() == 2 && replies.size() == 1; }));
    EXPECT_EQ(replies, QStringList{R"({"setupComplete":{}})"});
    EXPECT_EQ(fake.messages()[1], QStringLiteral(u"bin\uFFFD"));

    // A broken connection; the client's next one becomes the current one and both land in one list.
    fake.drop();
    ASSERT_TRUE(spinUntil([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    QWebSocket second;
    ASSERT_TRUE(connectClient(second));
    second.sendTextMessage(R"({"setup":{}})");
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(fake.connections(), 2);
    EXPECT_EQ(fake.messages().size(), 3);
    fake.send(R"({"goAway":{}})");
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 3; }));
    fake.cancel();
    EXPECT_TRUE(spinUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
} // namespace tuvela
