/*
 * Checks the way from vCard bytes to contacts: VCard::parse makes cards, AddressBook::contact
 * makes a contact of a card or nothing, and the book's read gathers those of a whole folder tree.
 * The parsing tests work on bytes in memory, while the folder tests write real files into a
 * temporary directory. The last test follows changes on disk, where each notice leads to a new
 * read on the main thread that replaces the whole list. Its steps build on each other, so each
 * waits until the list shows the previous change.
 */
#include "People/AddressBook.h"
#include "People/People.h"

#include "Kernel/Wake.h"

#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Makes missing parent folders and replaces the old content. The file is flushed and closed when
// it goes out of scope, so a reader may look as soon as this returns. A failed ASSERT leaves only
// this helper, and the calling test runs on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(VCard, ReadsFoldedEscapedAndEncodedValues) {
    // The first card opens with a byte order mark and has folded lines, a grouped property
    // (item1.TEL) and a quoted parameter with a comma in it. The second breaks its
    // quoted-printable name with a trailing "=", and the third names its own character set. The
    // fourth ends without END:VCARD and must still be returned.
    const QByteArray bytes =
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "N:Шевченко;Тарас\\, молодший;Григорович;;\r\n"
        "FN:Тарас Шевченко\r\n"
        "NICKNAME:Кобзар,Тарасик\r\n"
        "ORG:Товариство\\; друзів;Відділ\r\n"
        "item1.TEL;TYPE=CELL:+380 67 \r\n"
        " 123 45 67\r\n"
        "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+380-44-\r\n"
        "\t000-00-00\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:TWFu\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\n"
        "VERSION:2.1\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9A=D0=BE=D0=B2=D0=B0=D0=BB=D1=8C;=D0=9E=\n"
        "=D0=BB=D1=8F\n"
        "TEL;CELL;QUOTED-PRINTABLE:+38=30\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "VERSION:2.1\n"
        "N;CHARSET=WINDOWS-1251:\xCF\xE5\xF2\xF0\xE5\xED\xEA\xEE;\xCF\xE5\xF2\xF0\xEE\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "VERSION:4.0\n"
        "FN:Cut Short\n";
    const QList<VCard::Card> cards = VCard::parse(bytes);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].family, u("Шевченко"));
    EXPECT_EQ(cards[0].given, u("Тарас, молодший"));
    EXPECT_EQ(cards[0].formatted, u("Тарас Шевченко"));
    EXPECT_EQ(cards[0].nickname, u("Кобзар, Тарасик"));
    // Only an unescaped semicolon separates parts: the escaped one stays in the name, and the
    // department after the second is dropped.
    EXPECT_EQ(cards[0].organization, u("Товариство; друзів"));
    // Unfolding removes the line break and one space or tab. The space before the break in the
    // first number is part of the value and stays. The second number loses its "tel:" prefix.
    EXPECT_EQ(cards[0].phones, (QStringList{u("+380 67 123 45 67"), u("+380-44-000-00-00")}));
    EXPECT_EQ(cards[1].family, u("Коваль"));
    EXPECT_EQ(cards[1].given, u("Оля"));
    // The encoding is given here as a bare parameter without "ENCODING=", and "=30" is still
    // decoded to "0".
    EXPECT_EQ(cards[1].phones, QStringList{u("+380")});
    EXPECT_EQ(cards[2].family, u("Петренко"));
    EXPECT_EQ(cards[2].given, u("Петро"));
    EXPECT_EQ(cards[3].formatted, u("Cut Short"));
}

// A card with 512 KiB of continued pieces (folded lines, soft breaks of a quoted-printable value,
// or one short property after another), and how many pieces it holds. Reading it takes time
// linear in its size (bench/vcard_bench shows it).
struct Continued {
    QByteArray bytes;
    int pieces = 0;
};

Continued continuedCard(const QByteArray& head, const QByteArray& piece, const QByteArray& join) {
    // The count starts at 1 because the first piece follows the head directly. Later pieces each
    // come after a join, so the value never ends in a dangling one.
    Continued card{"BEGIN:VCARD\r\nVERSION:2.1\r\n" + head + piece, 1};
    while (card.bytes.size() < 512 * 1024) {
        card.bytes += join + piece;
        ++card.pieces;
    }
    // The phone after the long part shows that the parser finds its way back to the next property.
    card.bytes += "\r\nTEL:+380\r\nEND:VCARD\r\n";
    return card;
}

TEST(VCard, LongContinuedLinesAreReadWhole) {
    struct Case {
        const char* name;
        Continued card;
        QString formatted; // repeated once per piece
        QString nickname;  // joined by ", ", once per piece
    };
    // Each expected text is for one piece and is multiplied by the count: three folded pieces "ab"
    // must read as "ababab", with no gap at the folds. The head without a colon yields no value at
    // all, but its card still counts.
    const std::vector<Case> cases = {
        {"folded with spaces", continuedCard("FN:", "Тарас", "\r\n "), u("Тарас"), {}},
        {"folded with tabs", continuedCard("FN:", "ab", "\r\n\t"), "ab", {}},
        {"quoted-printable soft breaks", continuedCard("FN;ENCODING=QUOTED-PRINTABLE:", "=D0=A2", "=\r\n"), u("Т"), {}},
        {"a head that never reaches its colon", continuedCard("FN;X-LONG=", "\"", "\r\n "), {}, {}},
        {"one nickname after another", continuedCard("", "NICKNAME:Кобзар", "\r\n"), {}, u("Кобзар")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.card.bytes.size(), 512 * 1024);
        const QList<VCard::Card> cards = VCard::parse(c.card.bytes);
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].formatted, c.formatted.repeated(c.card.pieces));
        // Without a nickname the join would give a long row of commas, so that case expects an
        // empty string.
        EXPECT_EQ(cards[0].nickname, c.nickname.isEmpty() ? QString() : QStringList(c.card.pieces, c.nickname).join(", "));
        EXPECT_EQ(cards[0].phones, QStringList{"+380"});
    }
}

TEST(VCard, NonsenseGivesNoCards) {
    EXPECT_TRUE(VCard::parse("").isEmpty());
    EXPECT_TRUE(VCard::parse("hello\nworld:\n\xFF\xFE").isEmpty());
    // A property before any BEGIN belongs to no card, and a lone END does not make one.
    EXPECT_TRUE(VCard::parse("N:Outside;Card\nEND:VCARD\n").isEmpty());
}

TEST(AddressBook, ContactsOfEveryKindOfCard) {
    struct Case {
        const char* card;
        std::optional<Contact> expected;
    };
    // The given name goes before the family name, and either is enough alone. Without them the
    // formatted name or the nickname serves, and a name already used is not listed again, as with
    // "Женя". A card with only phones gives no contact.
    const Case cases[] = {
        {"N:Коваль;Оля;;;\nNICKNAME:Олечка\nORG:Школа №5\nTEL:1\nTEL:2\nTEL:3\n",
         Contact{u("Оля Коваль"), {u("Олечка"), u("Школа №5")}, {u("1"), u("2"), u("3")}}},
        {"N:;;;;\nFN:Acme\nORG:Acme;Sales\nX-ABShowAs:COMPANY\nTEL:555\n", Contact{u("Acme"), {}, {u("555")}}},
        {"N:;;;;\nNICKNAME:Бодя\nORG:Acme\n", Contact{u("Бодя"), {}, {}}},
        {"N:Мельник;;;;\n", Contact{u("Мельник"), {}, {}}},
        {"N:;Ірина;;;\n", Contact{u("Ірина"), {}, {}}},
        {"TEL:+380000000\nTEL:+380000001\n", std::nullopt},
        {"FN:Dmytro K\nTEL:7\n", Contact{u("Dmytro K"), {}, {u("7")}}},
        {"N:;;;;\nFN:Женя\nNICKNAME:Женя\n", Contact{u("Женя"), {}, {}}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = QByteArray("BEGIN:VCARD\nVERSION:3.0\n") + c.card + "END:VCARD\n";
        const QList<VCard::Card> cards = VCard::parse(bytes);
        ASSERT_EQ(cards.size(), 1) << c.card;
        EXPECT_EQ(AddressBook::contact(cards[0]), c.expected) << c.card;
    }
}

TEST(AddressBook, ReadsEveryCardBelowTheFolder) {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/contacts");
    // The middle card has no name and must vanish without stopping the cards after it.
    write(folder + QStringLiteral("/b.vcf"), "BEGIN:VCARD\nN:Б;Борис\nEND:VCARD\nBEGIN:VCARD\nN:;;\nEND:VCARD\n"
                                             "BEGIN:VCARD\nN:В;Василь\nEND:VCARD\n");
    write(folder + QStringLiteral("/a.vcf"), "BEGIN:VCARD\nN:А;Анна\nEND:VCARD\n");
    // Covers three things at once: nested folders, an extension in capitals, and an organization
    // serving as the name.
    write(folder + QStringLiteral("/work/team/c.VCF"), "BEGIN:VCARD\nORG:Ґрунт\nEND:VCARD\n");
    write(folder + QStringLiteral("/notes.txt"), "BEGIN:VCARD\nN:Не;Картка\nEND:VCARD\n");

    const AddressBook book(folder);
    EXPECT_TRUE(book.isAllowed());
    EXPECT_TRUE(book.isAsked());
    EXPECT_TRUE(test::run(book.ask()));
    QStringList names;
    for (const Contact& contact : test::run(book.read()))
        names.append(contact.name);
    // The order is part of the check: a.vcf comes before b.vcf although it was written later, and
    // cards of one file keep their order.
    EXPECT_EQ(names, (QStringList{u("Анна А"), u("Борис Б"), u("Василь В"), u("Ґрунт")}));

    const AddressBook missing(home.path() + QStringLiteral("/nowhere"));
    // A missing folder is reported as not allowed, and reading it gives an empty list.
    EXPECT_FALSE(missing.isAllowed());
    EXPECT_FALSE(test::run(missing.ask()));
    EXPECT_TRUE(test::run(missing.read()).isEmpty());
}

// A card file larger than the memory (a sparse one: its end holds nothing but zero bytes) is read
// up to the bound, and the cards there are kept.
TEST(AddressBook, AHugeCardFileIsReadUpToTheBound) {
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/contacts/huge.vcf");
    write(path, "BEGIN:VCARD\nN:Г;Галина\nEND:VCARD\n");
    // Grows the file to 64 GiB; without the qint64 the shift would overflow an int. The ASSERT
    // needs a file system that accepts such a size.
    ASSERT_TRUE(QFile(path).resize(qint64(64) << 30));
    write(home.path() + QStringLiteral("/contacts/small.vcf"), "BEGIN:VCARD\nN:Д;Данило\nEND:VCARD\n");
    QStringList names;
    for (const Contact& contact : AddressBook(home.path() + QStringLiteral("/contacts")).readHere())
        names.append(contact.name);
    // Данило shows that reading goes on to the next file after the bound is reached.
    EXPECT_EQ(names, (QStringList{u("Галина Г"), u("Данило Д")}));
}

// The owner's wiring: every change notice starts a main-thread read that replaces the contacts.
struct Follower {
    // Held by shared pointer, so a read that is still waiting can finish after the Follower is
    // gone.
    struct State {
        People people{std::nullopt};
        QList<Qt::HANDLE> threads;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<QObject> watch;

    // Static, with parameters taken by value: the coroutine keeps its own copies across co_await,
    // where a reference or "this" could dangle.
    static QCoro::Task<> refresh(std::shared_ptr<State> state, AddressBook book) {
        QList<Contact> contacts = co_await book.read();
        // Recorded after the co_await, so it names the thread on which the contacts are really
        // replaced.
        state->threads.append(QThread::currentThreadId());
        state->people.contacts = contacts;
    }

    explicit Follower(const AddressBook& book) {
        // Captures copies of the state pointer and the book, not "this". Through onMain the read
        // starts on the main thread, whichever thread the notice comes on.
        watch = book.watch([state = state, book] { onMain([state, book] { refresh(state, book); }); });
    }

    QStringList names() const {
        QStringList result;
        for (const Contact& contact : state->people.contacts)
            result.append(contact.name);
        return result;
    }
};

TEST(AddressBook, ChangesOnDiskReplaceTheContactsOnTheMainThread) {
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/contacts");
    const AddressBook book(folder);
    Follower follower(book);
    const Qt::HANDLE mainThread = QThread::currentThreadId();

    // The folder is made after the watch started.
    write(folder + QStringLiteral("/a.vcf"), "BEGIN:VCARD\nN:;Анна\nEND:VCARD\n");
    // Waits for the resulting names and not for a number of notices, since one change on disk may
    // bring several.
    ASSERT_TRUE(test::spinUntil([&] { return follower.names() == QStringList{u("Анна")}; }));

    write(folder + QStringLiteral("/sub/b.vcf"), "BEGIN:VCARD\nN:;Борис\nEND:VCARD\n");
    ASSERT_TRUE(test::spinUntil([&] { return follower.names() == (QStringList{u("Анна"), u("Борис")}); }));

    // A card replaced the way editors save (a new file renamed over the old one).
    write(folder + QStringLiteral("/sub/b.vcf.new"), "BEGIN:VCARD\nN:;Богдан\nEND:VCARD\n");
    // QFile::rename does not overwrite an existing file, so the old card goes first. The list may
    // lack it for a moment, which the wait tolerates.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/sub/b.vcf")));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/sub/b.vcf.new"), folder + QStringLiteral("/sub/b.vcf")));
    ASSERT_TRUE(test::spinUntil([&] { return follower.names() == (QStringList{u("Анна"), u("Богдан")}); }));

    // A card edited in place.
    write(folder + QStringLiteral("/sub/b.vcf"), "BEGIN:VCARD\nN:;Богдана\nEND:VCARD\n");
    ASSERT_TRUE(test::spinUntil([&] { return follower.names() == (QStringList{u("Анна"), u("Богдана")}); }));

    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/a.vcf")));
    ASSERT_TRUE(test::spinUntil([&] { return follower.names() == QStringList{u("Богдана")}; }));

    // The waits above succeed only after a refresh has run, so this list is not empty.
    for (Qt::HANDLE thread : follower.state->threads)
        EXPECT_EQ(thread, mainThread);
}

} // namespace
} // namespace tuvela
