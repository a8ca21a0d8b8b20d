"""The real app under Xvfb follows the desktop's colour scheme: with a settings portal on the
session bus answering color-scheme 1 the window is dark; when the portal announces 2 it turns
light, and dark again on 1, without a restart. Without a portal it is light. The colour is read
from the window's pixels."""

import argparse
import ctypes
import subprocess

import atspi_driver as driver
from fake_portal import FakePortal

ARCHIVE = "🗃️ Tavrin 보관함"


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int)]


_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XGetImage.restype = ctypes.POINTER(XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XGetPixel.restype = ctypes.c_ulong
_x11.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
_display = None
# An X error (a window gone or not yet mapped) is a failed sample, not the end of the test.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                         text=True).stdout.split()
    return int(out[-1]) if out else None


def brightness(window):
    """Mean brightness (0..255) of a column of pixels along the window's left edge, over the
    screen's background (below the title, above the tab bar)."""
    global _display
    if _display is None:
        _display = _x11.XOpenDisplay(None)
    image = _x11.XGetImage(_display, window, 0, 0, 390, 700, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    samples = []
    for y in range(150, 650, 25):
        pixel = _x11.XGetPixel(image, 4, y)
        red, green, blue = (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF
        samples.append((red + green + blue) / 3)
    return sum(samples) / len(samples)


def wait_for_scheme(app, dark):
    what = "dark" if dark else "light"

    def matches():
        window = window_of(app.process.pid)
        value = brightness(window) if window else None
        return value is not None and ((value < 60) if dark else (value > 200))
    driver.wait_until(matches, timeout=15, what=f"a {what} window")


def follows_the_portal(portal):
    def steps(app):
        app.find(role="heading", name=ARCHIVE)
        wait_for_scheme(app, dark=True)
        if portal.reads < 1:
            raise driver.DriverError("the app never read the colour scheme")
        portal.set_color_scheme(2)
        wait_for_scheme(app, dark=False)
        portal.set_color_scheme(1)
        wait_for_scheme(app, dark=True)
        portal.set_color_scheme(0)
        wait_for_scheme(app, dark=False)
    return steps


def light_without_a_portal(app):
    app.find(role="heading", name=ARCHIVE)
    wait_for_scheme(app, dark=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    driver.run_app([args.app], light_without_a_portal)
    with FakePortal(color_scheme=1) as portal:
        driver.run_app([args.app], follows_the_portal(portal))
    print("appearance test passed")


if __name__ == "__main__":
    main()
