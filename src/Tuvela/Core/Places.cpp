#include "Tuvela/Core/Places.h"

#include <QDir>
#include <QtGlobal>

namespace tuvela::Places {

namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the default applies.
QString xdg(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(home() + QLatin1Char('/') + fallback);
}

} // namespace

QString home() {
    const QString value = qEnvironmentVariable("HOME");
    return value.isEmpty() ? QDir::homePath() : QDir::cleanPath(value);
}

QString data() { return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Tuvela"); }
QString records() { return data() + QStringLiteral("/Records"); }
QString state() { return xdg("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Tuvela"); }
QString log() { return state() + QStringLiteral("/Tuvela.log"); }
QString config() { return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Tuvela"); }
QString defaults() { return config() + QStringLiteral("/defaults.json"); }
QString notebooks() { return home() + QStringLiteral("/Tuvela"); }

} // namespace tuvela::Places
