#pragma once

#include <QString>

namespace tuvela::atspi {

// Text as a program hands it over, as it reads on the screen: without the object replacement
// characters (U+FFFC) that stand for the elements embedded in it.
QString withoutObjects(QString text);

// A name or a description as it reads: markup (Qt hands over a rich-text tooltip as the
// description) becomes its plain text, embedded elements go, and so does the space around it.
QString plainName(const QString& text);

} // namespace tuvela::atspi
