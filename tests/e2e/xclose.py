#!/usr/bin/env python3
"""Types keys through the X server's test extension into the window that holds
the keyboard focus and, with no pause after the last one, ends the program, so
that the close comes while the keys are still on their way to its page.

Usage: xclose.py [--gap=MS] [--after=MS] HOW TARGET KEY...
  HOW "delete": TARGET is an X window id, sent the window manager's close
  (WM_DELETE_WINDOW, what Alt+F4 sends); HOW a signal name such as "TERM" or
  "HUP": TARGET is a process id, sent that signal once the X server has the keys.
Each KEY is an X keysym name such as "a", "equal" or "Return". --gap puts that
many milliseconds between two keys, --after between the last key and the close
(both 0 unless given). Writes the time of the close, in epoch milliseconds."""
import ctypes
import os
import signal
import sys
import time

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
xtst = ctypes.cdll.LoadLibrary('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class ClientMessage(ctypes.Structure):
    _fields_ = [
        ('type', ctypes.c_int),
        ('serial', ctypes.c_ulong),
        ('send_event', ctypes.c_int),
        ('display', ctypes.c_void_p),
        ('window', ctypes.c_ulong),
        ('message_type', ctypes.c_ulong),
        ('format', ctypes.c_int),
        ('data', ctypes.c_long * 5),
    ]


class Event(ctypes.Union):
    # An XEvent is 24 longs whatever its kind.
    _fields_ = [('client', ClientMessage), ('pad', ctypes.c_long * 24)]


def send_delete(display, window):
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))


def main():
    args = sys.argv[1:]
    waits = {'--gap': 0.0, '--after': 0.0}
    while args and args[0].split('=')[0] in waits:
        name, value = args.pop(0).split('=')
        waits[name] = float(value) / 1000
    if len(args) < 2:
        sys.exit(__doc__)
    how, target, names = args[0], int(args[1], 0), args[2:]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('xclose: cannot open the display')
    codes = []
    for name in names:
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
        if code == 0:
            sys.exit(f'xclose: no key for {name!r}')
        codes.append(code)
    for index, code in enumerate(codes):
        if index > 0 and waits['--gap'] > 0:
            x11.XSync(display, 0)
            time.sleep(waits['--gap'])
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    if waits['--after'] > 0:
        x11.XSync(display, 0)
        time.sleep(waits['--after'])
    print(f'{time.time() * 1000:.3f}', flush=True)
    if how == 'delete':
        send_delete(display, target)
        x11.XSync(display, 0)
    else:
        x11.XSync(display, 0)
        os.kill(target, getattr(signal, 'SIG' + how))


main()
