#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace tuvela {

// One privacy permission the assistant needs: its title (the key everywhere), whether it is
// granted now (asked afresh at every call) and a way to ask for it. Where nothing here can ask,
// `unaskable` says what is missing and what to do instead (empty: `ask` helps); a button that
// can do nothing is never shown.
struct Permission {
    QString title;
    std::function<bool()> check;
    std::function<void()> ask;
    std::function<QString()> unaskable = [] { return QString(); };
};

// The four permissions of this computer, in the order the access tab lists them.
class Permissions {
public:
    using States = QList<std::pair<QString, bool>>;

    explicit Permissions(QList<Permission> all) : all_(std::move(all)) {}
    // Controlling the computer (the accessibility bus answers and is enabled), seeing the screen
    // (the X display can be captured), the contacts (their folder can be read; no folder is
    // nothing to read and nothing to ask) and the microphone (a capture device opens; asking
    // opens the desktop's sound settings). Needs no display and no window; the microphone's
    // check needs a running QCoreApplication.
    static Permissions desktop();
    // The program that shows the desktop's sound settings, as its argument list, found through
    // `find` (a program's name to its path, empty when absent); empty when none is installed.
    static QStringList soundSettings(const std::function<QString(const QString&)>& find);

    const QList<Permission>& all() const { return all_; }
    // Every title with its check's answer now, in the order of `all`.
    States current() const;

    // The report: one line "title=true|false" per permission, sorted by their characters, joined
    // by line feeds, with no line feed after the last.
    static QString report(const States& states);
    // Writes the report atomically (a temporary file moved over the target). False when it could
    // not be written.
    static bool write(const QString& path, const QString& report);

private:
    QList<Permission> all_;
};

} // namespace tuvela
