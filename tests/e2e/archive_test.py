"""A new user's way through the real app under Xvfb, driven through AT-SPI: switch the lock on and
set a passcode, restart into the lock screen and unlock on the keypad, receive a recording from the
watch, open and play it, write a memo, find it by the memo, delete it through the confirmation."""

import argparse
import os
import subprocess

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
    # The lock is on and this run never unlocked: the set-up sheet closes and the lock screen
    # takes over.
    app.find(role="label", name="비밀번호 입력")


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
    driver.wait_until(lambda: not os.listdir(os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")),
                      what="the recording file to be deleted")


def run_once(app_path, env, steps):
    app = driver.AtspiApp.launch([app_path], env=env)
    try:
        steps(app)
    except driver.DriverError:
        print(app.dump(), file=os.sys.stderr)
        raise
    finally:
        _, err = app.stop()
        os.sys.stderr.write(err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    parser.add_argument("--tool", required=True, help="path of the tavrin-watch binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        run_once(args.app, env, set_up_passcode)
        run_once(args.app, env, lambda app: (unlock(app), use_the_archive(app, args.tool, env, home.root)))
    print("archive test passed")


if __name__ == "__main__":
    main()
