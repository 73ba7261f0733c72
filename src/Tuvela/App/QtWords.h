#pragma once

class QCoreApplication;
class QTranslator;

namespace tuvela::QtWords {

// Qt's own texts (file and folder choosers, standard buttons) in Ukrainian, from the system's Qt
// translations, kept by `app`. None when they are not installed: Qt then speaks English.
QTranslator* install(QCoreApplication& app);

} // namespace tuvela::QtWords
