/*
 * Checks how names written in Cyrillic or Latin letters are matched despite case endings, short
 * forms and differing transliteration. A word is folded to a lower-case key, the key loses its
 * ending to become a stem, and two names count as the same when their stems agree or a table of
 * variant groups links them. Splitting a request into words and choosing the ones that may be
 * names is checked separately. The texts also go through in decomposed Unicode form, which must
 * give the same answers as the composed one.
 */
#include "People/Names.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Splits accented letters into a base letter and a combining mark: "й" becomes "и" plus a breve,
// two code units that still read as one character.
QString decomposed(const char* text) {
    return u(text).normalized(QString::NormalizationForm_D);
}

TEST(Names, KeysAndStems) {
    struct Case {
        const char* text;
        const char* key;
        const char* stem;
    };
    // Key and stem are listed separately because spellings often meet only at the stem: "Дмитрові"
    // gives "dmitrovi" and "Dmytro" gives "dmitro", yet both lose their endings down to "dmitr".
    const Case cases[] = {
        {"Олександра", "oleksandra", "oleksandr"},
        {"Alexander", "aleksander", "aleksander"},
        {"Khrystyna", "hristina", "hristin"},
        {"Христина", "hristina", "hristin"},
        {"Хрыстына", "hristina", "hristin"},
        {"Дмитрові", "dmitrovi", "dmitr"},
        {"Dmytro", "dmitro", "dmitr"},
        {"Petro", "petro", "petr"},
        {"Петром", "petrom", "petr"},
        {"Анною", "anoiu", "an"},
        {"Жені", "zheni", "zhen"},
        {"Євгенія", "evhenia", "evhen"},
        {"Ія", "ia", "ia"},
        {"Я", "ia", "ia"},
        // Digits and punctuation are dropped; letters with no Latin form stay, lower-cased.
        {"R2-D2", "rd", "rd"},
        {"JOSÉ", "osé", "osé"},
        {"Σοφία", "σοφία", "σοφία"},
        // An ending that would leave one letter is skipped for the next one that fits.
        {"Oia", "oia", "oi"},
        {"Wojciech", "voicech", "voicech"},
        {"Ксенія", "ksenia", "ksen"},
        {"Xenia", "ksenia", "ksen"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names::key(u(c.text)), u(c.key)) << c.text;
        EXPECT_EQ(Names::stem(u(c.text)), u(c.stem)) << c.text;
    }
}

TEST(Names, SameAndDifferent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Equal stems are not the whole rule. "Саша" and "Oleksandr" share no stem and meet through a
    // variant group. Nor does sameness carry over: "Слава" goes with both "Ярослав" and
    // "Вячеслав", which still differ from each other. A name whose key is one letter matches
    // nothing, not even itself, while "Я" passes because its key is "ia".
    const Case cases[] = {
        {"Олександра", "Alexander", true},
        {"Саша", "Oleksandr", true},
        {"Khrystyna", "Хрыстына", true},
        {"Дмитрові", "Dmytro", true},
        {"Petro", "Петром", true},
        {"Анною", "Ганна", true},
        {"Жені", "Євгенія", true},
        {"Eugene", "Женя", true},
        {"Ярослав", "Слава", true},
        {"Вячеславом", "Славі", true},
        {"Ярослав", "Вячеслав", false},
        {"Марко", "Маркс", true},
        {"Марко", "Маркусом", false},
        {"a", "a", false},
        {"Я", "Я", true},
        {"Ія", "Ія", true},
        {"Max", "Максимом", true},
        {"Андрюха", "Andriy", true},
        {"Михайлові", "Michael", true},
        {"Ольга", "Олена", false},
        {"Іван", "Ivanna", true},
        {"Тетяна", "Таня", true},
        {"Тетяна", "Таня", true},
        {"Борис", "Боря", true},
        {"Борис", "Богдан", false},
        // Letters with no Latin form are compared as they stand.
        {"Σοφία", "σοφία", true},
        {"Σοφία", "Sofia", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names::same(u(c.a), u(c.b)), c.same) << c.a << " / " << c.b;
        // The swapped call keeps the comparison symmetric, so callers need not care which side the
        // request's word is on.
        EXPECT_EQ(Names::same(u(c.b), u(c.a)), c.same) << c.b << " / " << c.a;
    }
}

TEST(Names, VariantTable) {
    const QList<QSet<QString>>& forms = Names::forms();
    // The size is asserted, not just expected, because the fixed indexes below reach up to row 48.
    // They also tie this test to the order of the rows.
    ASSERT_EQ(forms.size(), 49);
    EXPECT_TRUE(forms[0].contains(u("oleksandr")));
    EXPECT_TRUE(forms[0].contains(u("aleks")));
    EXPECT_TRUE(forms[4].contains(u("zhen")));
    EXPECT_TRUE(forms[48].contains(u("andriuh")));
    // "слава" stays in each of its three rows.
    int slava = 0;
    // The groups hold stems, so the word is stemmed before the lookup. Each group that contains it
    // adds one.
    for (const QSet<QString>& group : forms)
        slava += group.contains(Names::stem(u("слава")));
    EXPECT_EQ(slava, 3);
}

TEST(Names, Apostrophes) {
    // The three apostrophes keep a word whole and do not change the name.
    const char* const forms[] = {"Вʼячеслав", "В'ячеслав", "В’ячеслав"};
    for (const char* form : forms) {
        // The word comes back with its own apostrophe, while the key drops it.
        EXPECT_EQ(Names::candidates(u(form)), QStringList{u(form)}) << form;
        EXPECT_EQ(Names::key(u(form)), u("viacheslav")) << form;
        EXPECT_TRUE(Names::same(u(form), u("Славік"))) << form;
        EXPECT_TRUE(Names::same(u(form), u("Вячеславе"))) << form;
    }
    EXPECT_TRUE(Names::same(u("Марʼяна"), u("Мар'яною")));
}

TEST(Names, Candidates) {
    // Being written in lower case does not rule a word out: "напиши" stays, and the one-letter "й"
    // goes.
    EXPECT_EQ(Names::candidates(u("напиши Олені й Дмитру")),
              (QStringList{u("напиши"), u("Олені"), u("Дмитру")}));
    // A candidate needs three characters, so "та" and "no" fall out and "Аня" stays. "Ян3Ян" is
    // dropped whole rather than split at the digit, and a repeated name is returned twice.
    EXPECT_EQ(Names::candidates(u("Олі, Олі!! та Ян3Ян, no; 12345 Аня")),
              (QStringList{u("Олі"), u("Олі"), u("Аня")}));
    EXPECT_TRUE(Names::candidates(u("я і ти — 42")).isEmpty());
    // Characters, not code units: a letter with a combining mark is one.
    EXPECT_EQ(Names::candidates(decomposed("Йо")), QStringList{});
    // Decomposed "Йо" above has three code units but two characters, so it is too short; "Йоя" has
    // three characters and is returned still decomposed.
    EXPECT_EQ(Names::candidates(decomposed("Йоя")), QStringList{decomposed("Йоя")});
    // Words are split at a hyphen but not at an apostrophe.
    EXPECT_EQ(Names::words(u("Анна-Марія О'Ніл")), (QStringList{u("Анна"), u("Марія"), u("О'Ніл")}));
}

TEST(Names, DecomposedTextMatchesComposed) {
    const char* const names[] = {"Юрій", "Андрій", "Їжак", "José", "Йосип", "Сергій"};
    for (const char* name : names) {
        const QString nfd = decomposed(name);
        // Proves that the name really contains a letter that decomposes; otherwise the checks
        // below would compare a text with itself.
        ASSERT_NE(nfd, u(name)) << name;
        EXPECT_EQ(Names::key(nfd), Names::key(u(name))) << name;
        EXPECT_EQ(Names::stem(nfd), Names::stem(u(name))) << name;
        EXPECT_TRUE(Names::same(nfd, u(name))) << name;
    }
    // Endings must be recognised in decomposed text as well, not only whole names.
    EXPECT_TRUE(Names::same(decomposed("Юрію"), u("Yurii")));
    EXPECT_TRUE(Names::same(decomposed("Андрієві"), u("Andrew")));
}

} // namespace
} // namespace tuvela
