#include "Assistant/CommandParser.h"
#include "Assistant/Prompt.h"
#include "support/Printers.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// With empty extras the prompt ends in three bare line feeds; cutting them leaves the prefix whose
// length ExtrasInOrder uses to find its tail.
QString fixed() {
    QString text = Prompt::system({}, {}, {}, {});
    return text.left(text.size() - 3);
}

TEST(Prompt, EmptyExtrasGiveTheFixedPartAndThreeLineFeeds) {
    QString text = Prompt::system({}, {}, {}, {});
    EXPECT_TRUE(text.endsWith(".\n\n\n\n")); // the last rule's line feed, then three
    EXPECT_TRUE(text.startsWith("You are Tuvela, the voice assistant that operates the owner's computer."));
    EXPECT_TRUE(text.contains("\nRules:\n- A request may come with [owner's rules]"));
    // Counts the list items by the dash at a line start, so adding or removing one in the fixed
    // text changes this number.
    EXPECT_EQ(text.count("\n- "), 33);
}

TEST(Prompt, ManualLinesArePaddedAndEveryFormIsACommand) {
    QString text = fixed();
    EXPECT_TRUE(text.contains("\nclick 12                   click element 12;"));
    EXPECT_TRUE(text.contains("\ndraw 300 200 420 260 500 210 \"caption\"   a free pen line"));
    EXPECT_TRUE(text.contains("\npress ctrl+k               a key or a shortcut"));
    // The size is asserted too, because the loop below would pass on an empty list.
    ASSERT_EQ(Prompt::manualForms().size(), 36);
    for (const auto& form : Prompt::manualForms())
        EXPECT_TRUE(CommandParser::parse(form).has_value()) << form.toStdString();
}

TEST(Prompt, ExtrasInOrder) {
    QString text = Prompt::system("office-pc", {"/home/me/Notes", "box:/srv/notes"}, {"box", "nas"}, "## привіт\n\"крок\"\n\nдалі");
    QString tail = text.mid(fixed().size());
    // The three line feeds that stand bare in the empty prompt are here the separators between the
    // four extras, which is why the last one ends without a line feed.
    QString expected =
        "- The owner's knowledge base (notes) is in: /home/me/Notes, box:/srv/notes. For questions about their affairs, "
        "search it: " +
        Prompt::searchHint("/home/me/Notes") + "; " + Prompt::searchHint("box:/srv/notes") +
        ". Then answer from the notes with done.\n"
        "- The owner has written down what to do at their words. When a request is about one of these, follow it step by "
        "step to the end; go to another app or chat, ask there, wait for the answer (wait, look) and tell it, if it says "
        "so:\n\"\"\"\n## привіт\n\"крок\"\n\nдалі\n\"\"\"\n"
        "- This computer is called \"office-pc\".\n"
        "- Other computers reachable by ssh: box, nas.";
    EXPECT_EQ(tail, expected);
}

// The hint's quoted text, once parsed, must be exactly the shell command, and that command must
// search only the folder it names, whatever characters the folder holds.
TEST(Prompt, SearchHintsParseBackToTheCommand) {
    struct Case {
        QString folder;
        QString command;
    };
    // box:/srv/notes goes through ssh, while /data/a:b, with a slash before its colon, and
    // :/srv/x, with nothing before it, are searched on this computer. An apostrophe becomes '\''
    // (close the quote, escaped apostrophe, reopen). The remote command is quoted once more as a
    // whole, because the shell on the other side parses it again.
    const Case cases[] = {
        {"/home/me/Notes", "grep -ril --include='*.md' --include='*.txt' WORD '/home/me/Notes' | head"},
        {"/home/me/Owner's notes", R"(grep -ril --include='*.md' --include='*.txt' WORD '/home/me/Owner'\''s notes' | head)"},
        {"box:/srv/notes",
         R"(ssh -T -o BatchMode=yes -o ConnectTimeout=8 -o ServerAliveInterval=5 -o ServerAliveCountMax=2 -- box 'grep -ril --include='\''*.md'\'' --include='\''*.txt'\'' WORD '\''/srv/notes'\'' | head')"},
        {"/data/a:b", "grep -ril --include='*.md' --include='*.txt' WORD '/data/a:b' | head"},
        {":/srv/x", "grep -ril --include='*.md' --include='*.txt' WORD ':/srv/x' | head"},
    };
    for (const auto& c : cases) {
        auto parsed = CommandParser::parse(Prompt::searchHint(c.folder));
        ASSERT_TRUE(parsed.has_value()) << c.folder.toStdString();
        ASSERT_TRUE(parsed->is<Command::Run>());
        EXPECT_EQ(parsed->as<Command::Run>()->line, c.command) << c.folder.toStdString();
    }
}

TEST(Prompt, AFolderNameCannotRunCommands) {
    QTemporaryDir dir;
    // Combines both forms of command substitution, both kinds of quote and a semicolon. Each touch
    // names a different file, so a file left behind tells which part was run.
    QString evil = dir.path() + "/a$(touch pwned)`touch pwned2`'\"; touch pwned3";
    QString line = CommandParser::parse(Prompt::searchHint(evil))->as<Command::Run>()->line;
    line.replace("WORD", "needle");
    QProcess shell;
    // The touch commands use relative names, so their files would land in this folder, where the
    // loop below looks.
    shell.setWorkingDirectory(dir.path());
    shell.start("/bin/bash", {"-c", line});
    ASSERT_TRUE(shell.waitForFinished(10000));
    for (const char* name : {"pwned", "pwned2", "pwned3", "; touch pwned3"})
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/" + name)) << name;

    // The remote form, run through a stand-in ssh that hands the remote command to a shell.
    QString remote = CommandParser::parse(Prompt::searchHint("box:" + evil))->as<Command::Run>()->line;
    remote.replace("WORD", "needle");
    QFile ssh(dir.path() + "/ssh");
    ASSERT_TRUE(ssh.open(QIODevice::WriteOnly));
    // Drops the arguments up to and including --, exits with 9 unless the host is box, then joins
    // the remaining words and has bash parse them again, as a remote shell does.
    ssh.write("#!/bin/bash\nwhile [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\nshift\n[ \"$1\" = box ] || exit 9\n"
              "shift\nexec /bin/bash -c \"$*\"\n");
    ssh.close();
    ssh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess run;
    run.setWorkingDirectory(dir.path());
    auto env = QProcessEnvironment::systemEnvironment();
    // The temporary folder comes first, so that bash finds this ssh before an installed one.
    env.insert("PATH", dir.path() + ":" + env.value("PATH"));
    run.setProcessEnvironment(env);
    run.start("/bin/bash", {"-c", remote});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_NE(run.exitCode(), 9);
    for (const char* name : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/" + name)) << name;
}

TEST(Prompt, SpeakingNote) {
    EXPECT_TRUE(Prompt::speaking.startsWith("[speaking] The owner has only paused"));
    EXPECT_TRUE(Prompt::speaking.endsWith("answer only: more"));
}

} // namespace
} // namespace tuvela
