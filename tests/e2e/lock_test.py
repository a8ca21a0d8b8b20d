"""The app lock on a real desktop, driven through AT-SPI under Xvfb: while the lock screen shows,
nothing of the archive or the settings is offered; during a lockout the keypad's keys, pressed
through their accessibility actions, change nothing; the passcode typed on the keyboard unlocks;
the screen saver turning on locks again and closes what was open, the save dialog included, and
stops what plays, so the desktop's media controls show nothing of the archive; a
re-lock during the unlock's fade keeps the lock and clears a half-typed entry; changing or removing
the passcode first asks for the current one."""

import argparse
import os
import plistlib
import subprocess
import time

import atspi_driver as driver
import player_test as player

PASSCODE = "135790"
WRONG = "000000"
RECORDING = "240501_093000_7.wav"

# Controls of the archive and the settings that must never be offered while the lock screen shows.
COVERED = [
    ("page tab", "보관함"),
    ("page tab", "설정"),
    ("heading", "⚙️ Tavrin 설정"),
    ("heading", "🗃️ Tavrin 보관함"),
    ("check box", "앱 잠금 사용"),
    ("push button", "비밀번호 변경"),
    ("push button", "비밀번호 제거"),
    ("push button", "개발자에게 문의하기"),
    ("dialog", "비밀번호 제거"),
    ("push button", "제거"),
    ("text", "검색"),
]


def preferences(env):
    path = os.path.join(env["XDG_CONFIG_HOME"], "tavrin", "preferences.plist")
    try:
        with open(path, "rb") as file:
            return plistlib.load(file)
    except (FileNotFoundError, plistlib.InvalidFileException):
        return {}


def lockout_state(env):
    values = preferences(env)
    return values.get("incorrect_attempt_count"), values.get("locked_until")


def press_digits(app, digits):
    for digit in digits:
        driver.press(app.find(role="push button", name=digit))


def assert_nothing_covered_is_offered(app):
    """Every node of the tree, shown or not: the covered screens are not in it at all."""
    exposed = [(role, name) for role, name in COVERED if app.nodes(role=role, name=name, showing_only=False)]
    if exposed:
        raise driver.DriverError(f"offered while the lock screen shows: {exposed}")


def type_on_keyboard(app, digits, counted=True):
    """A click on the lock screen's empty top gives the window the keyboard, as a user's would."""
    screen = app.find(role="panel", name="잠금 화면")
    extents = screen.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    driver.Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + 8, "b1c")
    driver.focus(screen)
    driver.wait_until(lambda: screen.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5,
                      "focus on the lock screen")
    for count, digit in enumerate(digits, start=1):
        driver.type_keys(digit)
        if counted and count < len(digits):
            app.find(role="label", name=f"6자리 중 {count % 6}자리 입력됨", timeout=5)


def set_up_passcode(app):
    driver.press(app.find(role="page tab", name="설정"))
    driver.toggle(app.find(role="check box", name="앱 잠금 사용"))
    app.find(role="label", name="6자리 비밀번호를 입력해주세요")
    press_digits(app, PASSCODE)
    app.find(role="label", name="비밀번호를 한번 더 입력해주세요")
    press_digits(app, PASSCODE)
    # The user just proved the passcode twice: the confirmation and its warning show, and this
    # run stays unlocked.
    app.find(role="label", name="비밀번호 설정 완료")
    app.find(role="label", name="비밀번호는 로컬 키체인에 안전하게 저장되며\n분실 시 복구할 수 없으니 주의하세요.")
    app.wait_gone(role="push button", name="완료")
    app.find(role="push button", name="비밀번호 변경")
    if app.nodes(role="label", name="비밀번호 입력"):
        raise driver.DriverError("the lock screen took over right after the set-up")


def no_biometric_key_without_a_reader(app):
    """This machine has no fingerprint reader: neither the key nor its notice is offered."""
    app.find(role="push button", name="1")
    for role, name in (("label", "지문 사용을 위해 설정이 필요합니다"), ("push button", "지문 설정 열기"),
                       ("push button", "지문으로 잠금 해제")):
        if app.nodes(role=role, name=name):
            raise driver.DriverError(f"offered without a reader: {role} '{name}'")


def lockout_holds(app, env):
    for count in range(1, 6):
        press_digits(app, WRONG)
        # The keypad takes no key until the check has answered.
        driver.wait_until(lambda: lockout_state(env)[0] == count, what=f"wrong entry {count} to be counted")
    app.find(role="label", name="앱이 일시적으로 잠김")
    before = driver.wait_until(lambda: lockout_state(env)[1] and lockout_state(env), what="the lockout to be stored")
    if before[0] != 5:
        raise driver.DriverError(f"five wrong entries stored {before}")
    assert_nothing_covered_is_offered(app)

    # The keypad is not shown; its keys are pressed the way an assistive client could.
    for digit in PASSCODE + WRONG:
        for key in app.nodes(role="push button", name=digit, showing_only=False):
            driver.press(key)
    for key in app.nodes(role="push button", name="지우기", showing_only=False):
        driver.press(key)
    type_on_keyboard(app, WRONG, counted=False)

    # Once the countdown ends the keypad returns; nothing was counted or checked meanwhile.
    app.find(role="push button", name="1", timeout=45)
    after = lockout_state(env)
    if after != before:
        raise driver.DriverError(f"the lockout changed while it ran: {before} -> {after}")
    app.find(role="label", name="비밀번호 입력")


def find_while_changing(app, role, name):
    """app.find while the tree is being rebuilt: a node that goes away mid-walk is looked for again."""
    def first():
        try:
            matches = app.nodes(role, name)
        except driver.gi.repository.GLib.Error:
            return None
        return matches[0] if matches else None
    return driver.wait_until(first, what=f"{role} named '{name}'")


def unlock_on_keyboard(app, env):
    type_on_keyboard(app, PASSCODE)
    find_while_changing(app, "page tab", "설정")
    driver.wait_until(lambda: lockout_state(env)[0] == 0, what="the count to go back to 0")


def screen_saver(interface="org.freedesktop.ScreenSaver", path="/org/freedesktop/ScreenSaver"):
    subprocess.run(["dbus-send", "--session", "--type=signal", path, f"{interface}.ActiveChanged", "boolean:true"],
                   check=True)


def screen_saver_locks_and_closes(app, env):
    driver.press(app.find(role="page tab", name="설정"))
    driver.press(app.find(role="push button", name="비밀번호 제거"))
    # The current passcode first; a wrong one is counted like on the lock screen.
    app.find(role="label", name="현재 비밀번호를 입력해주세요")
    if app.nodes(role="dialog", name="비밀번호 제거"):
        raise driver.DriverError("the removal was offered before the current passcode")
    press_digits(app, WRONG)
    app.find(role="label", name="잘못된 비밀번호입니다")
    driver.wait_until(lambda: lockout_state(env)[0] == 1, what="the wrong current passcode to be counted")
    press_digits(app, PASSCODE)
    app.find(role="dialog", name="비밀번호 제거")
    screen_saver()
    app.find(role="label", name="비밀번호 입력")
    assert_nothing_covered_is_offered(app)
    unlock_on_keyboard(app, env)
    app.find(role="heading", name="⚙️ Tavrin 설정")
    if app.nodes(role="dialog", name="비밀번호 제거"):
        raise driver.DriverError("the alert open when the lock came back is still there")
    if not app.nodes(role="push button", name="비밀번호 제거"):
        raise driver.DriverError("the passcode went although its removal was never confirmed")


def relock_during_the_fade(app, env):
    """The right passcode, then GNOME's screen saver within the 0.8 s fade: the lock stays."""
    screen_saver()
    app.find(role="label", name="비밀번호 입력")
    press_digits(app, PASSCODE)
    screen_saver("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver")
    app.find(role="label", name="6자리 중 0자리 입력됨")  # the re-lock cleared the entry
    # Watched well past the fade: an unlock that was not cancelled would show the tabs.
    end = time.monotonic() + 2
    while time.monotonic() < end:
        assert_nothing_covered_is_offered(app)
    app.find(role="label", name="비밀번호 입력")

    # A half-typed entry does not survive a re-lock.
    press_digits(app, PASSCODE[:5])
    app.find(role="label", name="6자리 중 5자리 입력됨")
    screen_saver()
    app.find(role="label", name="6자리 중 0자리 입력됨")
    press_digits(app, PASSCODE[5])
    app.find(role="label", name="6자리 중 1자리 입력됨")
    if app.nodes(role="page tab", name="설정"):
        raise driver.DriverError("one digit after a re-lock unlocked the app")
    driver.press(app.find(role="push button", name="지우기"))
    unlock_on_keyboard(app, env)


def save_dialog_closes_with_the_lock(app, env):
    driver.press(app.find(role="page tab", name="보관함"))
    driver.press(app.find(role="push button", name="녹음 7"))
    driver.press(app.find(role="push button", name="내보내기"))
    before = {(driver.role_of(node), driver.name_of(node)) for node in app.nodes()}
    driver.press(app.find(role="push button", name="파일로 저장", timeout=10))
    opened = driver.wait_until(
        lambda: {(driver.role_of(node), driver.name_of(node)) for node in app.nodes()} - before,
        what="the save dialog to open")
    screen_saver()
    app.find(role="label", name="비밀번호 입력")
    left = [(role, name) for role, name in opened if name and app.nodes(role=role, name=name, showing_only=False)]
    if left:
        raise driver.DriverError(f"the save dialog is still offered over the lock screen: {left}")
    unlock_on_keyboard(app, env)
    app.find(role="page tab", name="보관함")
    left = [(role, name) for role, name in opened if name and app.nodes(role=role, name=name)]
    if left:
        raise driver.DriverError(f"the save dialog came back after the unlock: {left}")


def playback_stops_with_the_lock(app, env):
    driver.press(app.find(role="page tab", name="보관함"))
    driver.press(app.find(role="push button", name="녹음 7"))
    driver.press(app.find(role="push button", name="재생", timeout=10))
    driver.wait_until(lambda: player.playback_status() == "Playing", 10, "MPRIS to say Playing")
    screen_saver()
    app.find(role="label", name="비밀번호 입력")
    driver.wait_until(lambda: player.playback_status() == "Stopped", 10, "MPRIS to say Stopped behind the lock")
    metadata = player.mpris("org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                            "string:Metadata")
    if "녹음 7" in metadata:
        raise driver.DriverError(f"the media controls still show the recording behind the lock: {metadata}")
    unlock_on_keyboard(app, env)
    if player.playback_status() != "Stopped":
        raise driver.DriverError("playback came back after the unlock")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container, mode=0o700)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                        os.path.join(container, RECORDING)], check=True)
        driver.run_steps([args.app], env, set_up_passcode)
        driver.run_steps([args.app], env, lambda app: (
            app.find(role="label", name="비밀번호 입력"),
            assert_nothing_covered_is_offered(app),
            no_biometric_key_without_a_reader(app),
            lockout_holds(app, env),
            unlock_on_keyboard(app, env),
            screen_saver_locks_and_closes(app, env),
            relock_during_the_fade(app, env),
            save_dialog_closes_with_the_lock(app, env),
            playback_stops_with_the_lock(app, env),
        ))
    print("lock test passed")


if __name__ == "__main__":
    main()
