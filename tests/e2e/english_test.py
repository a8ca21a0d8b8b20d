"""The real app with LANGUAGE=en speaks English: the empty archive, the settings, the passcode set-up
and the lock screen, walked through AT-SPI under Xvfb, show no Hangul (the archive is empty, so
there is no user content). Every Hangul text found is printed with its screen, role and place."""

import argparse
import re
import sys
import warnings

import gi

import atspi_driver as driver

PASSCODE = "246801"
WRONG = "000000"
warnings.filterwarnings("ignore", category=DeprecationWarning)  # the text interface's accessor
HANGUL = re.compile("[\u1100-\u11ff\u3130-\u318f\uac00-\ud7a3]")


def texts(node):
    """The texts a user or a screen reader meets on a node: name, description and shown text."""
    found = [driver.name_of(node), node.get_description() or ""]
    text = node.get_text_iface()
    if text is not None:
        found.append(text.get_text(0, text.get_character_count()))
    return [value for value in found if value]


class Walk:
    """Collects the Hangul texts of every showing node, screen by screen."""

    def __init__(self):
        self.found = []  # (screen, role, text)
        self.screens = []

    def screen(self, app, name):
        driver.Atspi.Accessible.clear_cache(app.application)
        count = 0
        for node in driver._walk(app.application):
            try:
                if not driver.is_showing(node):
                    continue
                role = driver.role_of(node)
                values = texts(node)
            except gi.repository.GLib.Error:
                continue  # gone while the tree was walked
            count += 1
            for value in dict.fromkeys(values):
                if HANGUL.search(value):
                    self.found.append((name, role, value))
        self.screens.append((name, count))


def set_up_passcode(app, walk):
    app.find(role="page tab", name="Archive")
    walk.screen(app, "empty archive")
    driver.press(app.find(role="page tab", name="Settings"))
    app.find(role="check box", name="Use app lock")
    walk.screen(app, "settings")
    driver.toggle(app.find(role="check box", name="Use app lock"))
    app.find(role="label", name="Enter a 6-digit passcode")
    walk.screen(app, "passcode set-up")
    for digit in PASSCODE:
        driver.press(app.find(role="push button", name=digit))
    app.find(role="label", name="Enter the passcode once more")
    walk.screen(app, "passcode confirmation")
    for digit in PASSCODE:
        driver.press(app.find(role="push button", name=digit))
    app.find(role="label", name="Passcode set")
    walk.screen(app, "passcode set")
    app.wait_gone(role="push button", name="Done")
    app.find(role="push button", name="Change passcode")
    walk.screen(app, "settings with a passcode")


def unlock(app, walk):
    app.find(role="panel", name="Lock screen")
    app.find(role="label", name="Enter passcode")
    walk.screen(app, "lock screen")
    for digit in WRONG:
        driver.press(app.find(role="push button", name=digit))
    app.find(role="label", name="Wrong passcode")
    walk.screen(app, "lock screen, wrong passcode")
    for digit in PASSCODE:
        driver.press(app.find(role="push button", name=digit))
    app.find(role="page tab", name="Settings")
    app.wait_gone(role="panel", name="Lock screen")
    walk.screen(app, "unlocked")


def run(app_path, env, steps):
    app = driver.AtspiApp.launch([app_path], env=env)
    try:
        steps(app)
    except (driver.DriverError, AssertionError):
        print(app.dump(), file=sys.stderr)
        raise
    finally:
        out, err = app.stop()
        sys.stderr.write(err)
    if "Language: en" not in (out + err).splitlines():
        raise driver.DriverError(f"the app did not say it chose English:\n{out}{err}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    walk = Walk()
    with driver.TemporaryHome() as home:
        # A Korean locale beside it: LANGUAGE decides.
        env = home.environment(language="en")
        env["LANG"] = "ko_KR.UTF-8"
        run(args.app, env, lambda app: set_up_passcode(app, walk))
        run(args.app, env, lambda app: unlock(app, walk))
    for name, count in walk.screens:
        print(f"{name}: {count} showing nodes walked")
    for screen, role, text in walk.found:
        print(f"Hangul on {screen}: {role} {text!r}")
    if walk.found:
        raise driver.DriverError(f"{len(walk.found)} Korean texts in the English app")
    print("english test passed")


if __name__ == "__main__":
    main()
