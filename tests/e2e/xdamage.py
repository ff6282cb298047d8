#!/usr/bin/env python3
"""Tells when the X server reports new damage (drawing) over a window and its
children: given the window's id, writes the time of each report, in epoch
milliseconds, on a line of its own, from the moment it writes "ready"."""
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
xdamage = ctypes.cdll.LoadLibrary('libXdamage.so.1')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

report_non_empty = 3  # one report each time the damaged region stops being empty
damage_notify = 0

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('xdamage: cannot open the display')
event_base, error_base = ctypes.c_int(), ctypes.c_int()
if not xdamage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
    sys.exit('xdamage: the X server has no DAMAGE extension')
damage = xdamage.XDamageCreate(display, int(sys.argv[1], 0), report_non_empty)
x11.XFlush(display)
print('ready', flush=True)
event = ctypes.create_string_buffer(192)  # an XEvent
while True:
    x11.XNextEvent(display, event)
    at = time.time() * 1000
    if ctypes.c_int.from_buffer(event).value == event_base.value + damage_notify:
        # Emptied again, so that the next drawing is reported.
        xdamage.XDamageSubtract(display, damage, 0, 0)
        print(f'{at:.3f}', flush=True)
