#!/usr/bin/python3
# A small GTK window for the reader's desktop tests: GtkWindow.py 3|4 [title]
#   a field named only by the label beside it, a button that writes a result, a toggle button,
#   a greyed-out button and a drawing area that describes nothing; with GTK 3 also a hidden menu
#   bar before the shown one, whose File menu holds a checked item and a submenu, and an open
#   expander holding a check box; with GTK 4 a menu button on top, whose popover menu (over the
#   buttons below) can write the result or not.
import sys

import gi

version = sys.argv[1] if len(sys.argv) > 1 else "3"
title = sys.argv[2] if len(sys.argv) > 2 else "Fixture " + version
gi.require_version("Gtk", version + ".0")
from gi.repository import Gio, Gtk  # noqa: E402


def content(box, add):
    row = Gtk.Box(spacing=6)
    label = Gtk.Label(label="_Name:", use_underline=True)
    entry = Gtk.Entry()
    label.set_mnemonic_widget(entry)
    add(row, label)
    add(row, entry)
    add(box, row)
    result = Gtk.Label(label="Nothing yet")
    press = Gtk.Button(label="Press me")
    press.connect("clicked", lambda *_: result.set_label("Pressed once"))
    add(box, press)
    add(box, Gtk.ToggleButton(label="Bold"))
    greyed = Gtk.Button(label="Unavailable")
    greyed.set_sensitive(False)
    add(box, greyed)
    add(box, result)
    canvas = Gtk.DrawingArea()
    canvas.set_size_request(460, 220)
    add(box, canvas)
    return result


if version == "4":
    def activate(app):
        window = Gtk.ApplicationWindow(application=app, title=title)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8, margin_top=16, margin_start=24,
                      margin_end=24, margin_bottom=16)
        result = content(box, lambda parent, child: parent.append(child))
        write = Gio.SimpleAction.new("write", None)
        write.connect("activate", lambda *_: result.set_label("Chosen from the menu"))
        app.add_action(write)
        menu = Gio.Menu()
        menu.append("Write a result", "app.write")
        menu.append("Not available", "app.missing")
        box.prepend(Gtk.MenuButton(label="Actions", menu_model=menu))
        window.set_child(box)
        window.present()

    app = Gtk.Application()
    app.connect("activate", activate)
    app.run([])
else:
    window = Gtk.Window(title=title)
    window.connect("destroy", Gtk.main_quit)
    outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)

    def bar(name, items):
        menubar = Gtk.MenuBar()
        top = Gtk.MenuItem(label=name)
        menu = Gtk.Menu()
        for item in items:
            menu.append(item)
        top.set_submenu(menu)
        menubar.append(top)
        return menubar

    hidden = bar("Hidden", [Gtk.MenuItem(label="Never shown")])
    wrap = Gtk.CheckMenuItem(label="Word Wrap")
    wrap.set_active(True)
    recent = Gtk.MenuItem(label="Recent")
    submenu = Gtk.Menu()
    submenu.append(Gtk.MenuItem(label="one.txt"))
    recent.set_submenu(submenu)
    shown = bar("File", [Gtk.MenuItem(label="Open"), wrap, recent])
    outer.pack_start(hidden, False, False, 0)
    outer.pack_start(shown, False, False, 0)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8, margin=16)
    content(box, lambda parent, child: parent.pack_start(child, False, False, 0))
    more = Gtk.Expander(label="More options")
    more.add(Gtk.CheckButton(label="Keep backups"))
    more.set_expanded(True)
    box.pack_start(more, False, False, 0)
    outer.pack_start(box, True, True, 0)
    window.add(outer)
    window.show_all()
    hidden.hide()
    Gtk.main()
