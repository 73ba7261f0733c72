#pragma once

#include <QString>

#include <optional>

namespace tuvela {

// Starting with the owner's session: an XDG autostart entry for this program. Its state is read
// from the file every time, so the switch shows what the desktop will really do.
class Autostart {
public:
    // `program`: the executable the entry starts (none: nothing that may start at login);
    // `file`: where the entry lives.
    Autostart(std::optional<QString> program, QString file);
    // The installed program this one runs from (its install folder's bin/tuvela), at
    // $XDG_CONFIG_HOME/autostart/tuvela.desktop. A program run from its build tree has none: the
    // entry would start a build that may be rebuilt, moved or deleted.
    static Autostart application();
    // $XDG_CONFIG_HOME/autostart/tuvela.desktop (~/.config when unset), read at each call.
    static QString defaultFile();

    // The entry exists, is an application, and is neither hidden nor switched off.
    bool enabled() const;
    // There is a program to start.
    bool canEnable() const { return program_.has_value(); }
    // Writes the entry atomically; false when it cannot be written or there is no program.
    bool enable() const;
    // Removes the entry; false when it is still there.
    bool disable() const;

    // The desktop entry's text.
    static QString entry(const QString& program);
    // One Exec argument, quoted when it holds anything the desktop entry format reserves.
    static QString quoted(const QString& argument);

    const QString& file() const { return file_; }

private:
    std::optional<QString> program_;
    QString file_;
};

} // namespace tuvela
