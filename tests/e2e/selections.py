#!/usr/bin/python3
"""Holds the X primary selection and the clipboard with the text given as its
argument, as another program would, until standard input closes. Prints
"ready" once it owns both."""
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    for selection in (Gdk.SELECTION_PRIMARY, Gdk.SELECTION_CLIPBOARD):
        Gtk.Clipboard.get(selection).set_text(sys.argv[1], -1)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: Gtk.main_quit())
    print('ready', flush=True)
    Gtk.main()


main()
