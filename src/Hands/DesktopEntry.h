#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

// What the program catalogue reads from one XDG desktop entry (the "[Desktop Entry]" group).
struct DesktopEntry {
    QString type;
    QString name;
    // The owner's languages: Name[uk] and Name[ru] (or their country forms), as written.
    QStringList localizedNames;
    // The program and its arguments, field codes removed; never run through a shell.
    QStringList command;
    QString tryExec;
    bool hidden = false;
    bool noDisplay = false;
    // An autostart entry switched off by X-GNOME-Autostart-enabled=false.
    bool autostartOff = false;
    // The desktops whose menus show the entry, and those whose menus leave it out.
    QStringList onlyShowIn;
    QStringList notShowIn;
    // The menu categories ("WebBrowser", "TerminalEmulator", ...), as written.
    QStringList categories;
    // DBusActivatable=true: the program is reached on the session bus under the entry's id.
    bool dbusActivatable = false;

    // Whether a menu of these desktops ($XDG_CURRENT_DESKTOP, in order) shows the entry, by
    // OnlyShowIn and NotShowIn: the first desktop named in either decides; with none named, an
    // entry with OnlyShowIn is left out.
    bool shownIn(const QStringList& desktops) const;

    // Nothing when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(const QByteArray& text);
    static std::optional<DesktopEntry> read(const QString& path);

    // The Exec value as an argument list: quoting and escapes resolved, field codes dropped,
    // "%%" a plain percent sign. Nothing when a quote is left open.
    static std::optional<QStringList> arguments(const QString& exec);

    // The well-known bus name that a D-Bus activatable entry with this desktop-file id goes by:
    // the id without ".desktop", when that is a valid name (dot-separated elements of letters,
    // digits, "_" and "-", at least two, none starting with a digit); empty otherwise.
    static QString busName(const QString& id);
};

} // namespace tuvela
