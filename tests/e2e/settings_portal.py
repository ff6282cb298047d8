#!/usr/bin/python3
"""The desktop's settings portal as the program meets it on the session bus,
with only the appearance's colour scheme. Prints "ready" once it owns its
name; each line on standard input ("dark", "light" or "none") then becomes
the desktop's preference, announced as the portal announces a change.
"""
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
INTERFACE = 'org.freedesktop.portal.Settings'
SCHEMES = {'none': 0, 'dark': 1, 'light': 2}

XML = f'''<node><interface name="{INTERFACE}">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>'''

scheme = SCHEMES[sys.argv[1] if len(sys.argv) > 1 else 'none']
connection = None


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    group, key = parameters.unpack()
    if method == 'ReadOne' and (group, key) == ('org.freedesktop.appearance', 'color-scheme'):
        invocation.return_value(GLib.Variant('(v)', (GLib.Variant('u', scheme),)))
    else:
        invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound', 'Requested setting not found')


def on_property(*_args):
    return GLib.Variant('u', 2)


def on_line(source, _condition):
    global scheme
    line = source.readline()
    if not line:
        loop.quit()
        return False
    scheme = SCHEMES[line.strip()]
    connection.emit_signal(None, PATH, INTERFACE, 'SettingChanged',
                           GLib.Variant('(ssv)', ('org.freedesktop.appearance', 'color-scheme',
                                                  GLib.Variant('u', scheme))))
    connection.flush_sync(None)
    print('changed', flush=True)
    return True


def on_bus(bus, _name):
    global connection
    connection = bus
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, on_call, on_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *_: print('ready', flush=True), lambda *_: loop.quit())
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
loop.run()
