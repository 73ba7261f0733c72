/*
 * Checks that texts from Qt's own dialogs come out in Ukrainian once the translator is installed
 * on the application.
 */
#include "Tuvela/App/QtWords.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The folder chooser and the standard buttons speak the owner's language.
TEST(QtWords, QtsOwnDialogsSpeakUkrainian) {
    QTranslator* words = QtWords::install(*qApp);
    ASSERT_NE(words, nullptr) << "qt6-translations-l10n is installed by scripts/deps.sh";
    for (const auto& [context, text] : {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Directory:"},
                                        std::pair{"QPlatformTheme", "Cancel"}}) {
        const QString shown = QCoreApplication::translate(context, text);
        EXPECT_NE(shown, QString::fromLatin1(text)) << context << " " << text;
        // A changed text could still be in another language, so a Cyrillic letter is required too.
        // The letters іїєґ are listed because they lie outside the range а-я.
        EXPECT_TRUE(shown.contains(QRegularExpression("[а-яіїєґ]", QRegularExpression::CaseInsensitiveOption)))
            << shown.toStdString();
    }
    // The application object is shared by the tests of this process, so the translator is taken
    // off it again.
    QCoreApplication::removeTranslator(words);
    delete words;
}

} // namespace
} // namespace tuvela
