""""파일로 저장" in the real app under Xvfb: with a file chooser portal on the session bus the copy
is written where the portal said, the request carrying the window's handle, the copy's name,
the Documents folder and audio filters; a cancel writes nothing; without a portal the app's own
dialog opens in Documents with the copy's name in its name field."""

import argparse
import os
import subprocess
import urllib.parse

from gi.repository import GLib

import atspi_driver as driver
from fake_portal import FakePortal

RECORDING = "240501_093000_7.wav"
COPY = "Tavrin_" + RECORDING


def open_share_sheet(app):
    driver.press(app.find(role="push button", name="녹음 7"))
    driver.press(app.find(role="push button", name="내보내기"))
    return app.find(role="push button", name="파일로 저장", timeout=10)


def saves_where_the_portal_says(portal, target, documents):
    def steps(app):
        save = open_share_sheet(app)
        portal.answer = (1, {})  # cancelled first
        driver.press(save)
        driver.wait_until(lambda: len(portal.requests) == 1, what="the portal to be asked")
        method, parent, title, options = portal.requests[0]
        if method != "SaveFile" or title != "파일로 저장" or not parent.startswith("x11:"):
            raise driver.DriverError(f"unexpected request: {method} {parent!r} {title!r}")
        if options.get("current_name") != COPY:
            raise driver.DriverError(f"suggested name {options.get('current_name')!r}")
        folder = bytes(options.get("current_folder", [])).rstrip(b"\0").decode()
        if folder != documents:
            raise driver.DriverError(f"suggested folder {folder!r}, not {documents!r}")
        globs = [rule[1] for _, rules in options.get("filters", []) for rule in rules if rule[0] == 0]
        if "*.wav" not in globs:
            raise driver.DriverError(f"no audio filter: {options.get('filters')!r}")
        driver.wait_until(lambda: portal.answered == 1, what="the cancel to arrive")
        if os.path.exists(target):
            raise driver.DriverError("a cancelled chooser wrote a file")

        portal.answer = (0, {"uris": GLib.Variant("as", ["file://" + urllib.parse.quote(target)])})

        # A press while the cancel is still on its way is ignored (one chooser at a time).
        def ask_again():
            driver.press(save)
            return len(portal.requests) == 2
        driver.wait_until(ask_again, what="a second request")
        driver.wait_until(lambda: os.path.exists(target), 10, "the copy where the portal said")
        app.find(role="label", name="저장했습니다: " + target)
        if app.nodes(role="dialog", name="파일로 저장"):
            raise driver.DriverError("the app's own dialog opened beside the portal's")
    return steps


def falls_back_without_a_portal(documents):
    def steps(app):
        driver.press(open_share_sheet(app))
        app.find(role="dialog", name="파일로 저장")
        name = app.find(role="text", name="파일 이름")
        if driver.text_of(name) != COPY:
            raise driver.DriverError(f"the name field reads {driver.text_of(name)!r}")
        extents = name.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
        if extents.width < 250:
            raise driver.DriverError(f"the name field is {extents.width} px wide")
        folder = app.find(role="label", name=documents)
        if not folder:
            raise driver.DriverError("the dialog does not name Documents")
        driver.press(app.find(role="push button", name="저장"))
        driver.wait_until(lambda: os.path.exists(os.path.join(documents, COPY)), 10, "the copy in Documents")
    return steps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    # Without a portal first: a portal's name, once owned, stays with this process.
    for with_portal in (False, True):
        with driver.TemporaryHome() as home:
            env = home.environment()
            env["HOME"] = home.root
            documents = os.path.join(home.root, "Documents")
            os.makedirs(documents)
            container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
            os.makedirs(container, mode=0o700)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                            os.path.join(container, RECORDING)], check=True)
            if with_portal:
                target = os.path.join(home.root, "chosen 폴더", "녹음.wav")
                os.makedirs(os.path.dirname(target))
                portal = FakePortal(file_chooser=None)
                portal.answer = (1, {})
                portal.answered = 0

                def answer(method, parent, title, options):
                    portal.answered += 1
                    return portal.answer
                portal.file_chooser = answer
                with portal:
                    driver.run_steps([args.app], env, saves_where_the_portal_says(portal, target, documents))
            else:
                driver.run_steps([args.app], env, falls_back_without_a_portal(documents))
    print("save dialog test passed")


if __name__ == "__main__":
    main()
