#pragma once

#include <QString>

namespace tuvela::atspi {

// Text as a program hands it over, as it reads on the screen: without the object replacement
// characters (U+FFFC) that stand for the elements embedded in it.
QString withoutObjects(QString text);

// A name or a description as it reads: markup (Qt hands over a rich-text tooltip as the
// description) becomes its plain text, embedded elements go, and so does the space around it.
QString plainName(const QString& text);

// A name as GTK 4 gives it: an unnamed widget is named by its type ("GtkTextView"), which
// names nothing, and a button named by its label has the label's text once more ("7 7").
QString gtk4Name(const QString& name);

} // namespace tuvela::atspi
