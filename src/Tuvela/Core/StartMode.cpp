#include "Tuvela/Core/StartMode.h"

namespace tuvela {

namespace {

const QString defaultFolder = QStringLiteral("/tmp");

// The argument after the first `name`, "/tmp" when none follows.
QString folderAfter(const QStringList& arguments, qsizetype at) {
    return at + 1 < arguments.size() ? arguments[at + 1] : defaultFolder;
}

} // namespace

StartMode StartMode::from(const QStringList& arguments) {
    StartMode mode;
    mode.update = arguments.contains(QStringLiteral("--update"));
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--selftest")); at >= 0) {
        mode.kind = Kind::selfTest;
        mode.hearing = arguments.last() == QLatin1String("hearing");
        // "--selftest hearing" names the scenarios, not a folder.
        const bool onlyHearing = mode.hearing && at + 2 == arguments.size();
        mode.folder = onlyHearing ? defaultFolder : folderAfter(arguments, at);
        return mode;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--load")); at >= 0) {
        mode.kind = Kind::load;
        mode.folder = folderAfter(arguments, at);
        return mode;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--permissions")); at >= 0 && at + 1 < arguments.size()) {
        mode.kind = Kind::permissions;
        mode.report = arguments[at + 1];
    }
    return mode;
}

} // namespace tuvela
