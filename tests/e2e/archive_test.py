"""A new user's way through the real app under Xvfb, driven through AT-SPI: switch the lock on and
set a passcode, restart into the lock screen and unlock on the keypad, receive a recording from the
watch, open and play it, write a memo, find it by the memo, delete it through the confirmation."""

import argparse
import os
import plistlib
import shutil
import subprocess
import time
import uuid

import atspi_driver as driver

PASSCODE = "246810"
RECORDING = "240501_093000_7.wav"


def press_digits(app, digits):
    for digit in digits:
        driver.press(app.find(role="push button", name=digit))


def type_memo(app, editor, text):
    """Clicks into the memo editor and types key by key; its counter shows each character arriving."""
    extents = editor.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    driver.Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + 12, "b1c")
    driver.wait_until(lambda: editor.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5,
                      "focus in the memo editor")
    for count, character in enumerate(text, start=1):
        driver.type_keys(character)
        app.find(role="label", name=f"{count} / 500", timeout=5)


def set_up_passcode(app):
    driver.press(app.find(role="page tab", name="설정"))
    app.find(role="heading", name="⚙️ Tavrin 설정")
    driver.toggle(app.find(role="check box", name="앱 잠금 사용"))
    app.find(role="label", name="6자리 비밀번호를 입력해주세요")
    press_digits(app, PASSCODE)
    app.find(role="label", name="비밀번호를 한번 더 입력해주세요")
    press_digits(app, PASSCODE)
    # The passcode was just proved twice: the confirmation shows and this run stays unlocked; the
    # next start asks for it.
    app.find(role="label", name="비밀번호 설정 완료")
    app.wait_gone(role="push button", name="완료")
    app.find(role="push button", name="비밀번호 변경")


def unlock(app):
    app.find(role="label", name="비밀번호 입력")
    press_digits(app, PASSCODE)
    app.find(role="heading", name="🗃️ Tavrin 보관함")


def send_recording(tool, env, folder):
    recording = os.path.join(folder, "take.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                    recording], check=True)
    subprocess.run([tool, "send", recording, "--name", RECORDING], env=env, check=True)


def use_the_archive(app, tool, env, folder):
    send_recording(tool, env, folder)
    driver.press(app.find(role="push button", name="녹음 7"))
    driver.press(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    driver.press(app.find(role="push button", name="일시정지"))

    type_memo(app, app.find(role="text", name="메모"), "회의 메모")
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="text", name="메모")

    driver.type_text(app.find(role="text", name="검색"), "회의")
    driver.press(app.find(role="push button", name="회의 메모"))
    app.find(role="push button", name="삭제")
    driver.press(app.nodes(role="push button", name="삭제")[-1])
    app.find(role="dialog", name="삭제하시겠습니까?")
    driver.press(app.nodes(role="push button", name="삭제")[-1])
    app.wait_gone(role="push button", name="회의 메모")
    # Only the hidden memo folder that travels with the archive stays.
    driver.wait_until(lambda: os.listdir(os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")) == [".tavrin"],
                      what="the recording file to be deleted")


MIDDLE_MEMO = "중간 메모"


def fill_archive(env, folder, count):
    """`count` recordings, newest with the highest number, and a memo on the one in the middle."""
    container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
    os.makedirs(container, mode=0o700, exist_ok=True)
    template = os.path.join(folder, "short.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", template], check=True)
    names = {}
    for number in range(1, count + 1):
        name = f"2406{1 + number // 24:02d}_{number % 24:02d}0000_{number}.wav"
        shutil.copyfile(template, os.path.join(container, name))
        names[number] = name
    middle = str(uuid.uuid4()).upper()
    preferences = os.path.join(env["XDG_CONFIG_HOME"], "tavrin", "preferences.plist")
    os.makedirs(os.path.dirname(preferences), mode=0o700, exist_ok=True)
    with open(preferences, "wb") as out:
        plistlib.dump({"fileNameToUUID": {names[count // 2]: middle}, "memos": {middle: MIDDLE_MEMO}}, out)
    return container, template


def first_visible_row(app):
    """The name of the row at the top edge of the list (rows are push buttons named by their title)."""
    search = app.find(role="text", name="검색")
    top = search.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    list_top = top.y + top.height
    rows = []
    for node in app.nodes(role="push button"):
        name = driver.name_of(node)
        if not (name.startswith("녹음 ") or name == MIDDLE_MEMO):
            continue
        box = node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
        if box.height > 0 and box.y + box.height // 2 >= list_top:
            rows.append((box.y, name))
    return min(rows)[1] if rows else None


def scroll_list(app, notches, button="b5c"):
    """Mouse wheel over the list, just below the search field (down, or up with b4c)."""
    box = app.find(role="text", name="검색").get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    for _ in range(notches):
        driver.Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height + 120, button)


def keep_place_and_reload_on_appearance(app, env, container, template):
    app.find(role="heading", name="🗃️ Tavrin 보관함")
    app.find(role="push button", name="녹음 40")
    driver.wait_until(lambda: app.nodes(role="push button", name=MIDDLE_MEMO) or scroll_list(app, 1), 30,
                      "the row with a memo to scroll into sight")
    top = first_visible_row(app)
    assert top and top != "녹음 40", f"the list did not scroll ({top})"

    # Opening a recording with a memo writes the memo back; the list keeps its place.
    driver.press(app.find(role="push button", name=MIDDLE_MEMO))
    app.find(role="text", name="메모")
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="text", name="메모")
    driver.wait_until(lambda: first_visible_row(app) == top, 5,
                      f"the first visible row to stay {top} (now {first_visible_row(app)})")

    # A file copied into the folder while 설정 shows is listed on coming back to 보관함.
    driver.press(app.find(role="page tab", name="설정"))
    app.find(role="heading", name="⚙️ Tavrin 설정")
    shutil.copyfile(template, os.path.join(container, "260101_090000_99.wav"))
    driver.press(app.find(role="page tab", name="보관함"))
    app.find(role="heading", name="🗃️ Tavrin 보관함")
    # The list kept its place in the middle; the arrival is at the top.
    driver.wait_until(lambda: app.nodes(role="push button", name="녹음 99") or scroll_list(app, 1, "b4c"), 30,
                      "the copied recording at the top of the list")

    # While the list shows, a file copied in with cp appears without any switch of tabs; a
    # synchronizer's temporary file beside it changes nothing.
    shutil.copyfile(template, os.path.join(container, ".syncthing.260101_090000_97.wav.tmp"))
    started = time.monotonic()
    subprocess.run(["cp", template, os.path.join(container, "260101_090000_98.wav")], check=True)
    app.find(role="push button", name="녹음 98", timeout=5)
    print(f"cp into the open archive to the row: {(time.monotonic() - started) * 1000:.0f} ms")
    assert not app.nodes(role="push button", name="녹음 97"), "a temporary file was listed"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    parser.add_argument("--tool", required=True, help="path of the tavrin-watch binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        driver.run_steps([args.app], env, set_up_passcode)
        driver.run_steps([args.app], env, lambda app: (unlock(app), use_the_archive(app, args.tool, env, home.root)))
    with driver.TemporaryHome() as home:
        env = home.environment()
        container, template = fill_archive(env, home.root, 40)
        driver.run_steps([args.app], env, lambda app: keep_place_and_reload_on_appearance(app, env, container, template))
    print("archive test passed")


if __name__ == "__main__":
    main()
