#!/usr/bin/env python3
"""Tells when a window that is about to appear first shows text in given regions:
the first argument is the window's title, each further one a region as
NAME:X,Y,W,H in window pixels. It writes "ready" once it watches the screen,
then, in epoch milliseconds, "mapped <ms>" when a top-level window of that
title maps and "<NAME> <ms>" for the X server's first damage report after which
the region holds ink (pixels far from the region's most common colour); it ends
when every region has been seen, or after 60 s with "timeout"."""
import ctypes
import select
import sys
import time
from collections import Counter

x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
xdamage = ctypes.cdll.LoadLibrary('libXdamage.so.1')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_uint8)),
                ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int),
                ('bits_per_pixel', ctypes.c_int)]


SubstructureNotifyMask = 1 << 19
MapNotify = 19
XDamageReportNonEmpty = 3
XDamageNotify = 0
ZPixmap = 2
AllPlanes = 0xffffffff
# A pixel is ink when a channel differs this much from the region's most common colour (a
# border line between gutters does not); a region holds text with this many ink pixels, which
# the digit 1 at the editor's size has. Regions are picked where no caret blinks.
INK_CONTRAST = 64
INK_PIXELS = 8

title = sys.argv[1].encode()
regions = {}
for region_argument in sys.argv[2:]:
    name, box = region_argument.split(':')
    regions[name] = [int(v) for v in box.split(',')]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit('xfirsttext: cannot open the display')
event_base, error_base = ctypes.c_int(), ctypes.c_int()
if not xdamage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
    sys.exit('xfirsttext: the X server has no DAMAGE extension')
# A window that goes away under the watch gives errors that are passed over.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda _display, _error: 0)
x11.XSetErrorHandler(ignore_errors)

root = x11.XDefaultRootWindow(display)
x11.XSelectInput(display, root, SubstructureNotifyMask)
x11.XSync(display, 0)
print('ready', flush=True)


def name_of(window):
    name = ctypes.c_char_p()
    if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return None
    text = name.value
    x11.XFree(name)
    return text


def window_and_inside(window):
    """The window and every window inside it: a toolkit may draw into a child of its own."""
    parent_root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.c_void_p(), ctypes.c_uint()
    found = [window]
    if x11.XQueryTree(display, window, ctypes.byref(parent_root), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)) and children.value:
        ids = ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))
        inner = [ids[i] for i in range(count.value)]
        x11.XFree(children)
        for child in inner:
            found += window_and_inside(child)
    return found


def ink(window, x, y, width, height):
    """How many pixels of the region stand out from its most common colour."""
    pointer = x11.XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap)
    if not pointer:
        return 0
    image = ctypes.cast(pointer, ctypes.POINTER(XImage)).contents
    step = image.bits_per_pixel // 8
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    x11.XFree(image.data)
    x11.XFree(pointer)
    pixels = [raw[row * image.bytes_per_line + column * step:row * image.bytes_per_line + column * step + 3]
              for row in range(height) for column in range(width)]
    background = Counter(pixels).most_common(1)[0][0]
    return sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, background)) >= INK_CONTRAST)


# XMapEvent and XDamageNotifyEvent: type, serial, send_event, display, then the window
# (event, window, ...) or the drawable and damage.
event = (ctypes.c_long * 24)()
descriptor = x11.XConnectionNumber(display)
deadline = time.time() + 60
watched = None
while regions:
    if not x11.XPending(display):
        if not select.select([descriptor], [], [], max(0.0, deadline - time.time()))[0]:
            print('timeout', flush=True)
            sys.exit(1)
        continue
    x11.XNextEvent(display, event)
    at = time.time() * 1000
    kind = event[0] & 0x7f
    if watched is None:
        if kind == MapNotify and event[4] == root and name_of(event[5]) == title:
            watched = event[5]
            for window in window_and_inside(watched):
                xdamage.XDamageCreate(display, window, XDamageReportNonEmpty)
            x11.XSync(display, 0)
            print(f'mapped {at:.3f}', flush=True)
        continue
    if kind != event_base.value + XDamageNotify:
        continue
    xdamage.XDamageSubtract(display, event[5], 0, 0)
    # The regions are read once the reports that wait have been taken: the picture is then
    # that of the last frame reported.
    while x11.XPending(display):
        x11.XNextEvent(display, event)
        if event[0] & 0x7f == event_base.value + XDamageNotify:
            at = time.time() * 1000
            xdamage.XDamageSubtract(display, event[5], 0, 0)
    for name, box in list(regions.items()):
        if ink(watched, *box) >= INK_PIXELS:
            print(f'{name} {at:.3f}', flush=True)
            del regions[name]
