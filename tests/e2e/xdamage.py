#!/usr/bin/env python3
"""Tells when the X server sees a window drawn: watches the window given as the
first argument (an X window id such as 0x1e00003) and every window inside it
through the DAMAGE extension, and writes the time of each damage report, in
epoch milliseconds, on a line of its own, as the reports arrive. The first line
is "ready" once the watch is in place."""
import ctypes
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
xdamage = ctypes.cdll.LoadLibrary('libXdamage.so.1')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                           ctypes.POINTER(ctypes.c_uint)]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

XDamageReportNonEmpty = 3
XDamageNotify = 0

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('xdamage: cannot open the display')
event_base, error_base = ctypes.c_int(), ctypes.c_int()
if not xdamage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
    sys.exit('xdamage: the X server has no DAMAGE extension')


def window_and_inside(window):
    """The window and every window inside it: a toolkit may draw into a child of its own."""
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.c_void_p(), ctypes.c_uint()
    found = [window]
    if x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)) and children.value:
        ids = ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))
        inner = [ids[i] for i in range(count.value)]
        x11.XFree(children)
        for child in inner:
            found += window_and_inside(child)
    return found


# Windows that take input only cannot be drawn into and refuse a damage watch; their errors
# are passed over.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda _display, _error: 0)
x11.XSetErrorHandler(ignore_errors)

damages = {}
for window in window_and_inside(int(sys.argv[1], 16)):
    damages[xdamage.XDamageCreate(display, window, XDamageReportNonEmpty)] = window
x11.XSync(display, 0)
print('ready', flush=True)

# XDamageNotifyEvent: type, serial, send_event, display, drawable, damage, ...
event = (ctypes.c_long * 24)()
damage_offset = 5
descriptor = x11.XConnectionNumber(display)
while True:
    if not x11.XPending(display):
        select.select([descriptor], [], [])
        continue
    x11.XNextEvent(display, event)
    at = time.time() * 1000
    if event[0] & 0x7f != event_base.value + XDamageNotify:
        continue
    # Clearing the damage makes the next drawing report again.
    xdamage.XDamageSubtract(display, event[damage_offset], 0, 0)
    x11.XFlush(display)
    print(f'{at:.3f}', flush=True)
