/*
 * Turns starting with the session on and off through a desktop entry in the user's autostart
 * folder. The file itself is the only state: enabled() reads it each time, enable() writes it
 * whole and disable() deletes it.
 */
#include "Tuvela/SettingsWindow/Model/Autostart.h"

#include "Hands/DesktopEntry.h"
#include "Kernel/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tuvela {

Autostart::Autostart(std::optional<QString> program, QString file) : program_(std::move(program)), file_(std::move(file)) {}

Autostart Autostart::application() {
    // Without a running install there is no program to start, so enable() refuses, while enabled()
    // and disable() still work on the file.
    const std::optional<QString> bundle = runningInstall();
    return Autostart(bundle ? std::optional(*bundle + QStringLiteral("/bin/tuvela")) : std::nullopt, defaultFile());
}

QString Autostart::defaultFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path in the variable is ignored, as the XDG base directory rules ask.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/tuvela.desktop");
}

// Escapes in two layers, and their order matters. The argument /a $b first becomes "/a \$b" in
// quotes, then "/a \\$b" once the file format's own backslashes are doubled.
QString Autostart::quoted(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped;
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // A literal percent sign is doubled, or it would be read as a field code.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (quote)
        escaped = QLatin1Char('"') + escaped + QLatin1Char('"');
    // The string escapes of the file format come on top of the quoting.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return escaped;
}

QString Autostart::entry(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tuvela\n"
                          "Name[uk]=Тувела\n"
                          "Comment=Голосовий помічник\n"
                          "Exec=%1\n"
                          "Icon=ua.tuvela.Tuvela\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted(program));
}

bool Autostart::enabled() const {
    const std::optional<DesktopEntry> entry = DesktopEntry::read(file_);
    // An entry can exist and still be off, so its type, command and both switches are checked too.
    return entry && entry->type == u"Application" && !entry->command.isEmpty() && !entry->hidden && !entry->autostartOff;
}

bool Autostart::enable() const {
    // A line break cannot be written into the entry's one line.
    if (!program_ || program_->isEmpty() || program_->contains(QLatin1Char('\n')) || program_->contains(QLatin1Char('\r')))
        return false;
    if (!QDir().mkpath(QFileInfo(file_).absolutePath()))
        return false;
    // Writes to a temporary file that replaces the old entry only on commit(), so a failed write
    // leaves the old one whole and returns false.
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry(*program_).toUtf8());
    return file.commit();
}

bool Autostart::disable() const {
    QFile::remove(file_);
    // Success means the file is gone, so disabling twice also succeeds.
    return !QFileInfo::exists(file_);
}

} // namespace tuvela
