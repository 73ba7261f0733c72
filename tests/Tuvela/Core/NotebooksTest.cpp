#include "support/FileModes.h"
#include "support/Fixtures.h"
#include "support/ManualClock.h"
#include "Tuvela/Core/Notebooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace tuvela {
namespace {

QString contentOf(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

void put(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
}

struct NotebooksTest : ::testing::Test {
    QTemporaryDir dir;
    Playbook playbook{dir.filePath("Tuvela/Команди.md")};
    WaysFile ways{dir.filePath("Tuvela/Способи.md")};
};

TEST_F(NotebooksTest, StartTemplatesAreMadeOnceAndTheCommandsOneIsEmptyText) {
    EXPECT_EQ(playbook.text(), "");
    EXPECT_FALSE(playbook.has("Що в мене по плану на сьогодні"));
    playbook.create();
    ways.create();
    EXPECT_EQ(contentOf(playbook.url), Playbook::start());
    EXPECT_EQ(contentOf(ways.url), WaysFile::start());
    EXPECT_EQ(Playbook::start().count('\n'), 11);
    EXPECT_EQ(playbook.text(), "");
    EXPECT_FALSE(playbook.has("Що в мене по плану на сьогодні"));

    put(playbook.url, "mine");
    playbook.create();
    EXPECT_EQ(contentOf(playbook.url), "mine");

    // The remote-desktop way names only what this desktop has: no other system's tools.
    EXPECT_TRUE(WaysFile::start().endsWith("run \"sleep 1; xdotool type --delay 50 -- 'ТЕКСТ'\"\n"));
    EXPECT_FALSE(WaysFile::start().contains("pbcopy"));
    EXPECT_FALSE(WaysFile::start().contains("osascript"));
}

TEST_F(NotebooksTest, TeachingAppendsAfterTheCommentAndReplacesTheSameHeading) {
    EXPECT_EQ(playbook.teach("Що в мене по плану на сьогодні", "Скажи «нічого»."), "ok, written down");
    EXPECT_EQ(contentOf(playbook.url),
              Playbook::start() + "\n## Що в мене по плану на сьогодні\nСкажи «нічого».\n");
    EXPECT_TRUE(playbook.has("що в мене по плану на сьогодні?"));

    EXPECT_EQ(playbook.teach("ЩО В МЕНЕ по плану на сьогодні", "Відкрий календар."), "ok, written down");
    const QString after = contentOf(playbook.url);
    EXPECT_EQ(after.count("плану на сьогодні"), 2); // the template's example and one section
    EXPECT_TRUE(after.endsWith("\n## ЩО В МЕНЕ по плану на сьогодні\nВідкрий календар.\n"));
}

TEST_F(NotebooksTest, ASectionInTheMiddleIsReplacedUpToTheNextHeading) {
    put(playbook.url, "# Мої команди\n\n## Перша\nкрок 1\nкрок 2\n\n## Друга\nінше\n\n\n");
    EXPECT_EQ(playbook.teach("перша", "новий\nкрок"), "ok, written down");
    EXPECT_EQ(contentOf(playbook.url), "# Мої команди\n\n## перша\nновий\nкрок\n\n## Друга\nінше\n\n\n");
    EXPECT_EQ(playbook.teach("Третя\nчастина", "х"), "ok, written down");
    EXPECT_TRUE(contentOf(playbook.url).endsWith("## Друга\nінше\n\n## Третя частина\nх\n"));
    EXPECT_TRUE(playbook.has("Друга!"));
    EXPECT_FALSE(playbook.has("Четверта"));
}

TEST_F(NotebooksTest, ATaughtSectionIsNeverHiddenInAComment) {
    // A comment the owner left open at the end, and a heading of the same words inside a comment.
    put(playbook.url, "# Мої команди\n\n## Перша\nкрок\n\n<!-- потім\n## Друга\nстаре\n");
    EXPECT_EQ(playbook.teach("Друга", "нове"), "ok, written down");
    EXPECT_EQ(contentOf(playbook.url), "# Мої команди\n\n## Перша\nкрок\n\n<!-- потім\n## Друга\nстаре\n-->\n\n## Друга\nнове\n");
    EXPECT_TRUE(playbook.has("друга"));
    EXPECT_FALSE(playbook.text().contains("старе"));
}

TEST_F(NotebooksTest, UsableTextNeedsAHeadingOrMoreThanFortyCharacters) {
    const struct {
        QString content;
        QString text;
    } cases[] = {
        {"<!-- x -->\n  " + QString(40, 'a') + "  \n", ""},
        {QString(41, 'a'), QString(41, 'a')},
        {"## Го\nкрок", "## Го\nкрок"},
        {"### Го", "### Го"},
        {"## " + QString(19'997, 'b'), "## " + QString(15'997, 'b')},
    };
    for (const auto& c : cases) {
        put(playbook.url, c.content);
        EXPECT_EQ(playbook.text(), c.text) << c.content.left(20).toStdString();
    }
    put(playbook.url, "### Го\nінше");
    EXPECT_FALSE(playbook.has("Го"));
}

TEST_F(NotebooksTest, LearningGoesIntoTheProgramsSection) {
    EXPECT_EQ(ways.learn("Firefox", "нова вкладка: ctrl t"), "ok, kept for the next time");
    EXPECT_EQ(ways.learn("AnyDesk", "вихід: ctrl q"), "ok, kept for the next time");
    const QString text = contentOf(ways.url);
    EXPECT_TRUE(text.startsWith("# Як що робиться в програмах\n\n## AnyDesk\n- вставити текст"));
    EXPECT_TRUE(text.contains("- вихід: ctrl q"));
    EXPECT_TRUE(text.contains("## Firefox\n- нова вкладка: ctrl t"));
    // An empty way is no way: the answer says nothing was kept, and the notebook stays as it was.
    for (const char* empty : {"", "  ", "\n\t"}) {
        EXPECT_TRUE(ways.learn("AnyDesk", empty).startsWith("failed: ")) << empty;
        EXPECT_EQ(contentOf(ways.url), text);
    }
}

TEST_F(NotebooksTest, WishesGoOneUnderAnother) {
    auto clock = std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    QStringList logged;
    Wishes wishes{dir.filePath("Tuvela/Побажання.md"), clock, [&](const QString& line) { logged << line; }};

    EXPECT_EQ(wishes.add("швидше\nвідповідай"), "ok, the wish is written down");
    const QString stamp = clock->wall().toLocalTime().toString("yyyy-MM-dd HH:mm");
    EXPECT_EQ(contentOf(wishes.url), "# Побажання до Тувели\n\n- " + stamp + " швидше відповідай\n");
    EXPECT_EQ(logged, QStringList{"wish: швидше\nвідповідай"});

    // The owner saved the file without a final line break.
    put(wishes.url, "# Мої\n- стара");
    wishes.add("нова");
    EXPECT_EQ(contentOf(wishes.url), "# Мої\n- стара\n- " + stamp + " нова\n");

    Wishes nowhere{"/proc/no/such/Побажання.md", clock, {}};
    EXPECT_TRUE(nowhere.add("x").startsWith("failed: "));
}

// A notebook whose bytes the program cannot read as they are is never rewritten: each writer
// refuses with one line and the file keeps every byte.
TEST_F(NotebooksTest, WritersNeverRewriteANotebookTheyCouldNotRead) {
    auto clock = std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    Wishes wishes{dir.filePath("Tuvela/Побажання.md"), clock, {}};
    struct Writer {
        const char* name;
        QString path;
        std::function<QString()> write;
    };
    const std::vector<Writer> writers = {
        {"teach", playbook.url, [&] { return playbook.teach("Відпиши Андрію", "Напиши «так»."); }},
        {"learn", ways.url, [&] { return ways.learn("Firefox", "нова вкладка: ctrl t"); }},
        {"wish", wishes.url, [&] { return wishes.add("швидше"); }},
    };
    const QByteArray cp1251 = test::fixtureBytes("notebook-cp1251.md");
    ASSERT_FALSE(cp1251.isEmpty());
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        QDir().mkpath(QFileInfo(writer.path).absolutePath());
        {
            QFile out(writer.path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(cp1251);
        }
        EXPECT_EQ(writer.write(), "failed: " + writer.path + " is not UTF-8 text; it was left unchanged");
        QFile in(writer.path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), cp1251);
        in.close();

        ASSERT_EQ(::chmod(QFile::encodeName(writer.path).constData(), 0200), 0);
        ASSERT_TRUE(test::heldToFileModes(
            [&] { EXPECT_EQ(writer.write(), "failed: could not read " + writer.path); }));
        ::chmod(QFile::encodeName(writer.path).constData(), 0600);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), cp1251);
        in.close();
        // Something that is not a file at all stands at the notebook's place.
        ASSERT_TRUE(QFile::remove(writer.path));
        ASSERT_TRUE(QDir().mkpath(writer.path));
        EXPECT_EQ(writer.write(), "failed: could not read " + writer.path);
        EXPECT_TRUE(QFileInfo(writer.path).isDir());
        ASSERT_TRUE(QDir(writer.path).removeRecursively());
    }
}

TEST_F(NotebooksTest, AByteOrderMarkSurvivesAWrite) {
    const QByteArray marked = "\xEF\xBB\xBF# Як що робиться в програмах\n";
    QDir().mkpath(QFileInfo(ways.url).absolutePath());
    QFile out(ways.url);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(marked);
    out.close();
    EXPECT_EQ(ways.learn("Firefox", "нова вкладка: ctrl t"), "ok, kept for the next time");
    QFile in(ways.url);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll().startsWith(marked));
}

} // namespace
} // namespace tuvela
