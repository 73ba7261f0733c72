#include "Kernel/Words.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tuvela {
namespace {

struct Case {
    const char* text;
    const char* expected;
};

QString u(const char* text) {
    return QString::fromUtf8(text);
}

TEST(Words, Normalize) {
    const Case cases[] = {
        {"", ""},
        {" !!! — ... ", ""},
        {"  Google—Chrome!! 2 ", "google chrome 2"},
        {"Google-Chrome", "google chrome"},
        {"a\t\n\r\u2028b", "a b"},
        // The typewriter apostrophe is punctuation; the modifier-letter apostrophe is a letter.
        {"м'ята", "м ята"},
        {"мʼята", "мʼята"},
        {"М’ЯТА", "м ята"},
        // Numbers of every numeric type stay: fractions, Roman numerals, other scripts' digits.
        {"½ склянки", "½ склянки"},
        {"Розділ Ⅻ", "розділ ⅻ"},
        {"٣ windows 11", "٣ windows 11"},
        // A character is a base with its marks: a stress mark stays inside its word.
        {"ре\u0301ч", "ре\u0301ч"},
        {"И\u0306ОГА", "и\u0306ога"},
        {"a!\u0301b", "a b"},
        // Beyond the basic plane: an alphabetic letter stays, a pictograph is a space.
        {"𝐀𝐁 👍🏽ok", "𝐀𝐁 ok"},
        {"ÉCOLE Straße", "école straße"},
        {"İSTANBUL", "i\u0307stanbul"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words::normalize(u(c.text)), u(c.expected)) << c.text;
}

TEST(Words, Latin) {
    const Case cases[] = {
        {"щастя юлія", "shastiaiuliia"},
        {"Київ", "Кiiv"},
        {"b-2", "b-2"},
        {"", ""},
        {"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя ыэёъ", "abvggdeezhziiiiklmnoprstufhtschshshiuiaiee"},
        // Compared as whole characters in composed form.
        {"и\u0306од", "iod"},
        {"і\u0308жак", "izhak"},
        {"е\u0308лка", "elka"},
        {"й\u0301", "й\u0301"},
        // Only the plain space is removed; other white space and marks pass.
        {"а\u00a0б\tв", "a\u00a0b\tv"},
        {"Ж ж", "Жzh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words::latin(u(c.text)), u(c.expected)) << c.text;

    EXPECT_EQ(Words::latin(Words::normalize(u("Київ"))), u("kiiv"));
}

TEST(Words, LettersAreThirtyEightComposedCharacters) {
    const auto& letters = Words::letters();
    EXPECT_EQ(letters.size(), 38);
    for (auto it = letters.begin(); it != letters.end(); ++it) {
        EXPECT_EQ(it.key().size(), 1) << it.key().toStdString();
        EXPECT_EQ(it.key(), it.key().normalized(QString::NormalizationForm_C));
    }
}

// Restores the process locale and Qt's default locale when a test leaves.
class Locales {
public:
    Locales() : c_(std::setlocale(LC_ALL, nullptr)), qt_(QLocale()) {}
    ~Locales() {
        std::setlocale(LC_ALL, c_.c_str());
        QLocale::setDefault(qt_);
    }

private:
    std::string c_;
    QLocale qt_;
};

TEST(Words, NormalizeIsTheSameInEveryLocale) {
    // Turkish and Azeri lower-case I as dotless ı; the Unicode mapping does not.
    const QString text = u("IŞIK İz");
    const QString expected = u("işik i\u0307z");
    ASSERT_EQ(Words::normalize(text), expected);

    Locales keep;
    for (const char* name : {"tr_TR", "az_AZ", "lt_LT"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(Words::normalize(text), expected) << "Qt default " << name;
    }
    int processLocales = 0;
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "az_AZ.UTF-8", "C.UTF-8", "C.utf8"}) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        ++processLocales;
        EXPECT_EQ(Words::normalize(text), expected) << "process " << name;
    }
    if (processLocales == 0)
        GTEST_LOG_(INFO) << "no other process locale is installed here";
}

TEST(Words, WordSets) {
    EXPECT_EQ(Words::words(u("Ну, ДА: відкрий Нотатки!")), (QSet<QString>{u("відкрий"), u("нотатки")}));
    EXPECT_EQ(Words::fresh(u("відкрий нотатки зараз"), u("відкрий нотатки")), 1);
    EXPECT_TRUE(Words::alike(u("відкрий нотатки"), u("нотатки відкрий")));
    EXPECT_TRUE(Words::alike(u("нотатки"), u("створи нотатки")));
    EXPECT_FALSE(Words::alike(u("створи нову нотатку"), u("закрий старий файл")));
}

} // namespace
} // namespace tuvela
