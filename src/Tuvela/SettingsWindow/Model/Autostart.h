#pragma once

#include <QString>

namespace tuvela {

// Starting with the owner's session: an XDG autostart entry for this program. Its state is read
// from the file every time, so the switch shows what the desktop will really do.
class Autostart {
public:
    // `program`: the executable the entry starts; `file`: where the entry lives.
    Autostart(QString program, QString file);
    // This program at $XDG_CONFIG_HOME/autostart/tuvela.desktop.
    static Autostart application();
    // $XDG_CONFIG_HOME/autostart/tuvela.desktop (~/.config when unset), read at each call.
    static QString defaultFile();

    // The entry exists, is an application, and is neither hidden nor switched off.
    bool enabled() const;
    // Writes the entry atomically; false when it cannot be written.
    bool enable() const;
    // Removes the entry; false when it is still there.
    bool disable() const;

    // The desktop entry's text.
    static QString entry(const QString& program);
    // One Exec argument, quoted when it holds anything the desktop entry format reserves.
    static QString quoted(const QString& argument);

    const QString& file() const { return file_; }

private:
    QString program_;
    QString file_;
};

} // namespace tuvela
