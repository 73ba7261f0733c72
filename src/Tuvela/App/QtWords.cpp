#include "Tuvela/App/QtWords.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tuvela::QtWords {

QTranslator* install(QCoreApplication& app) {
    auto* words = new QTranslator(&app);
    if (!words->load(QLocale(QLocale::Ukrainian, QLocale::Ukraine), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete words;
        return nullptr;
    }
    QCoreApplication::installTranslator(words);
    return words;
}

} // namespace tuvela::QtWords
