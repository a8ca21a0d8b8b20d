"""The archive on a desktop window, in the real app under Xvfb with a window manager, driven by real
pointer and keyboard events: at 390 x 844 a recording opens in a sheet whose memo counter is on
screen; at 1280 x 800 the selected recording shows beside the list, which stays usable; hovering
the export button shows its tooltip; a recording dated ahead of the clock shows its date; twenty
arrivals within two seconds give at most two notifications on the bus; the window's size is
remembered; the toolbar's import button opens a file chooser. With --screenshots DIR the screen is captured along the way."""

import argparse
import datetime
import json
import os
import subprocess
import time

import atspi_driver as driver

HERE = os.path.dirname(os.path.abspath(__file__))
PAST = ["240501_093000_7.wav", "240502_101500_8.wav"]


def future_name():
    day = datetime.date.today() + datetime.timedelta(days=4)
    return day.strftime("%y%m%d") + "_093000_9.wav", day.strftime("%Y.%m.%d.") + " 09:30"


def make_recording(path, seconds=2):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", path],
                   check=True)


def extents(node):
    return node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)


def centre_of(node):
    box = extents(node)
    return box.x + box.width // 2, box.y + box.height // 2


def click(node):
    x, y = centre_of(node)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def window_of(app):
    def found():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                                capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None
    return driver.wait_until(found, 20, "the app's window")


def frame_of(app):
    return app.find(role="frame")


def resize(app, window, width, height):
    subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], check=True)
    subprocess.run(["xdotool", "windowmove", window, "0", "0"], check=True)
    driver.wait_until(lambda: (extents(frame_of(app)).width, extents(frame_of(app)).height) == (width, height), 10,
                      f"the window at {width} x {height}")


class Screens:
    def __init__(self, folder):
        self.folder = folder

    def take(self, name, app):
        """Captures the app's window as the screen shows it."""
        if not self.folder:
            return
        os.makedirs(self.folder, exist_ok=True)
        box = extents(frame_of(app))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", f"{box.width}x{box.height}",
                        "-i", f"{os.environ['DISPLAY']}+{box.x},{box.y}", "-frames:v", "1",
                        os.path.join(self.folder, name + ".png")], check=True)


def phone_sheet_shows_the_counter(app, window, screens):
    resize(app, window, 390, 844)
    screens.take("wide-390-list", app)
    click(app.find(role="push button", name="녹음 7"))
    counter = app.find(name="0 / 500")

    def inside():
        box, frame = extents(counter), extents(frame_of(app))
        return frame.y <= box.y and box.y + box.height <= frame.y + frame.height

    try:
        driver.wait_until(inside, 5, "the sheet to come to rest")  # it slides up as it opens
    except driver.DriverError:
        box, frame = extents(counter), extents(frame_of(app))
        raise driver.DriverError(f"the counter is off the window: {box.y}+{box.height} in {frame.y}+{frame.height}")
    screens.take("wide-390-sheet", app)
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="text", name="메모")


def wide_window_shows_the_recording_beside_the_list(app, window, screens):
    resize(app, window, 1280, 800)
    row8 = app.find(role="push button", name="녹음 8")
    click(row8)
    memo = app.find(role="text", name="메모")
    if extents(memo).x < extents(row8).x + extents(row8).width:
        raise driver.DriverError("the detail is not beside the list")
    if not driver.is_selected(row8):
        raise driver.DriverError("the open row does not show as selected")
    screens.take("wide-1280-panes", app)
    # The list stays usable: another row opens beside it in the same place.
    row7 = app.find(role="push button", name="녹음 7")
    click(row7)
    driver.wait_until(lambda: driver.is_selected(row7) and not driver.is_selected(row8), 10, "the other row selected")
    list_edge = extents(row7).x + extents(row7).width
    driver.wait_until(lambda: [n for n in app.nodes(name="녹음 7") if extents(n).x >= list_edge], 10,
                      "the other recording's title beside the list")


def hovering_the_export_button_shows_its_tooltip(app, screens, size):
    button = app.find(role="push button", name="내보내기")
    x, y = centre_of(button)
    subprocess.run(["xdotool", "mousemove", str(x - 30), str(y + 40)], check=True)
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    tip = app.find(role="tool tip", name="내보내기", timeout=10)
    if button.get_description() != "내보내기":
        raise driver.DriverError(f"the button's description is {button.get_description()!r}")
    screens.take(f"wide-{size[0]}-tooltip", app)
    return tip


def the_import_button_opens_a_file_chooser(app):
    button = app.find(role="push button", name="파일 가져오기")
    x, y = centre_of(button)
    subprocess.run(["xdotool", "mousemove", str(x - 40), str(y + 40), "mousemove", str(x), str(y)], check=True)
    app.find(role="tool tip", name="파일 가져오기", timeout=10)
    click(button)
    chooser = app.find(role="dialog", name="파일 가져오기", timeout=10)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    driver.wait_until(lambda: not driver.is_showing(chooser), 10, "the file chooser to close")


def future_recording_shows_its_date(app, label):
    app.find(name=label)
    for node in app.nodes():
        if driver.name_of(node).startswith("-") and "전" in driver.name_of(node):
            raise driver.DriverError(f"a negative age: {driver.name_of(node)}")


def notifications(log):
    with open(log, encoding="utf-8") as f:
        return [entry for entry in map(json.loads, f) if "summary" in entry]


def announced(entries):
    """How many arrivals the notifications on screen stand for."""
    latest = {}
    for entry in entries:
        latest[entry["id"]] = entry["summary"]
    total = 0
    for summary in latest.values():
        total += int(summary.split(" ")[1].rstrip("개를")) if summary.startswith("녹음 ") else 1
    return total


def twenty_arrivals_give_at_most_two_notifications(app, tool, env, folder, log):
    os.makedirs(folder, exist_ok=True)
    sources = []
    for number in range(101, 121):
        path = os.path.join(folder, f"source-{number}.wav")
        make_recording(path, 1)
        sources.append((path, f"241201_0900{number - 100:02d}_{number}.wav"))
    senders = []
    started = time.monotonic()
    for path, name in sources:  # twenty transfers in two seconds
        senders.append(subprocess.Popen([tool, "send", path, "--name", name], env=env))
        time.sleep(0.1)
    for sender in senders:
        if sender.wait(60) != 0:
            raise driver.DriverError("a transfer failed")
    print(f"20 transfers sent in {time.monotonic() - started:.1f} s")
    app.find(role="push button", name="녹음 120", timeout=30)
    driver.wait_until(lambda: announced(notifications(log)) >= 20, 30, "every arrival announced")
    posted = notifications(log)
    if len(posted) > 2:
        raise driver.DriverError(f"{len(posted)} notifications for 20 arrivals: {posted}")
    print("notifications:", [(entry["summary"], entry["body"], entry["replaces_id"]) for entry in posted])


def start_window_manager(env):
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver.wait_until(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                             text=True).stdout.find("window id") >= 0, 20, "the window manager")
    return manager


def start_notification_server(log):
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "notification_server.py"), "--log", log])
    driver.wait_until(lambda: os.path.exists(log) and "ready" in open(log, encoding="utf-8").read(), 20,
                      "the notification server")
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    parser.add_argument("--tool", required=True, help="path of the tavrin-watch binary")
    parser.add_argument("--screenshots", help="folder for screen captures")
    args = parser.parse_args()
    screens = Screens(args.screenshots)
    with driver.TemporaryHome() as home:
        env = home.environment()
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container)
        future, future_label = future_name()
        for name in PAST + [future]:
            make_recording(os.path.join(container, name))
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "tavrin"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "tavrin", "preferences.plist"), "wb") as out:
            import plistlib
            plistlib.dump({"noti_status": True}, out)
        log = os.path.join(home.root, "notifications.jsonl")
        helpers = [start_window_manager(env), start_notification_server(log)]
        try:
            def steps(app):
                app.find(role="heading", name="🗃️ Tavrin 보관함")
                window = window_of(app)
                future_recording_shows_its_date(app, future_label)
                the_import_button_opens_a_file_chooser(app)
                phone_sheet_shows_the_counter(app, window, screens)
                wide_window_shows_the_recording_beside_the_list(app, window, screens)
                hovering_the_export_button_shows_its_tooltip(app, screens, (1280, 800))
                screen_size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
                width, height = (int(v) for v in screen_size)
                if args.screenshots and width >= 1920 and height >= 1140:  # the window and its title bar
                    resize(app, window, 1920, 1080)
                    screens.take("wide-1920-panes", app)
                    hovering_the_export_button_shows_its_tooltip(app, screens, (1920, 1080))
                    resize(app, window, 1280, 800)
                twenty_arrivals_give_at_most_two_notifications(app, args.tool, env, os.path.join(home.root, "sources"), log)

            driver.run_steps([args.app], env, steps)
        finally:
            for helper in helpers:
                helper.terminate()
                helper.wait(10)
        saved = json.load(open(os.path.join(env["XDG_CACHE_HOME"], "tavrin", "window.json")))
        if (saved["width"], saved["height"]) != (1280, 800):
            raise driver.DriverError(f"the window's size was not kept: {saved}")

        def comes_back_as_large(app):
            app.find(role="heading", name="🗃️ Tavrin 보관함")
            driver.wait_until(lambda: (extents(frame_of(app)).width, extents(frame_of(app)).height) == (1280, 800), 10,
                              "the window at its last size")
        driver.run_steps([args.app], env, comes_back_as_large)
    print("wide window test passed")


if __name__ == "__main__":
    main()
