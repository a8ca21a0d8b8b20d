"""The archive with a mouse and a keyboard in the real app under Xvfb, driven through AT-SPI: a row
deleted through its context menu (right click, then 삭제 and the confirmation) leaves the archive,
and a row opened with the keyboard shows its detail while nothing behind the sheet takes the keys."""

import argparse
import os
import subprocess

import atspi_driver as driver

RECORDINGS = ["240501_093000_7.wav", "240502_101500_8.wav"]
TAB, RETURN = 0xFF09, 0xFF0D  # X keysyms


def press_key(keysym):
    driver.Atspi.generate_keyboard_event(keysym, None, driver.Atspi.KeySynthType.SYM)


def make_recordings(folder):
    os.makedirs(folder, exist_ok=True)
    for name in RECORDINGS:
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                        os.path.join(folder, name)], check=True)


def centre_of(node):
    extents = node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def delete_through_the_context_menu(app, container):
    row = app.find(role="push button", name="녹음 8")
    x, y = centre_of(row)
    driver.Atspi.generate_mouse_event(x, y, "b3c")
    driver.press(app.find(role="menu item", name="삭제"))
    dialog = app.find(role="dialog", name="삭제하시겠습니까?")
    if "8번 녹음파일" not in (dialog.get_description() or ""):
        raise driver.DriverError(f"the alert asks about another recording: {dialog.get_description()!r}")
    driver.press(app.nodes(role="push button", name="삭제")[-1])
    app.wait_gone(role="push button", name="녹음 8")
    driver.wait_until(lambda: sorted(n for n in os.listdir(container) if not n.startswith(".")) == [RECORDINGS[0]],
                      what="the recording file to be deleted")


def open_with_the_keyboard(app):
    row = app.find(role="push button", name="녹음 8")  # the top row: newest first
    # A click into the search field (it gives the window the keyboard), then Tab to the list: the
    # current row has the keyboard.
    search = app.find(role="text", name="검색")
    x, y = centre_of(search)
    driver.Atspi.generate_mouse_event(x, y, "b1c")
    driver.wait_until(lambda: search.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5, "focus in the search")
    press_key(TAB)
    driver.wait_until(lambda: row.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5, "focus on the row")
    press_key(RETURN)
    app.find(role="text", name="메모")
    # Tab around inside the sheet: no alert ever opens for a row behind it.
    for _ in range(8):
        press_key(TAB)
    if app.nodes(role="dialog", name="삭제하시겠습니까?"):
        raise driver.DriverError("a delete alert opened behind the sheet")
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="text", name="메모")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        make_recordings(container)
        def steps(app):
            app.find(role="heading", name="🗃️ Tavrin 보관함")
            open_with_the_keyboard(app)
            delete_through_the_context_menu(app, container)

        driver.run_steps([args.app], env, steps)
    print("archive desktop test passed")


if __name__ == "__main__":
    main()
