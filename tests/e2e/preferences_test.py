"""The preference store's faults in the real app, under Xvfb through AT-SPI: a damaged settings file
(nested without end) is set aside, the app starts and says so once; with another process holding
the store's lock the keypad keeps answering, quitting stays quick, and the wrong entry counted then
reaches the file at the next start; on a full disk (a small tmpfs) a memo typed shows the banner,
and is written without retyping once there is space, and is there after a restart."""

import argparse
import errno
import os
import plistlib
import subprocess
import time

import atspi_driver as driver
import detail_test
import lock_test


def preferences_path(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "tavrin", "preferences.plist")


def alerts(app):
    return [driver.name_of(node) for node in app.nodes(role="alert")]


def damaged_file_is_set_aside(app_binary):
    with driver.TemporaryHome() as home:
        env = home.environment()
        path = preferences_path(env)
        os.makedirs(os.path.dirname(path), mode=0o700)
        with open(path, "wb") as file:
            file.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n'
                       + b"<array>" * 60000 + b"</array>" * 60000 + b"\n</plist>\n")
        folder = os.path.dirname(path)

        def told_once(app):
            notice = driver.wait_until(lambda: [name for name in alerts(app) if "손상" in name], 10,
                                       "the notice of the damaged file")[0]
            aside = [name for name in os.listdir(folder) if name.startswith("preferences.plist.corrupt-")]
            if len(aside) != 1 or os.path.join(folder, aside[0]) not in notice:
                raise driver.DriverError(f"the notice '{notice}' does not name the file set aside: {aside}")
            driver.press(app.find(role="push button", name="확인"))
            driver.wait_until(lambda: not [name for name in alerts(app) if "손상" in name], 5, "the notice to go")
            app.find(role="page tab", name="설정")

        started = time.monotonic()
        driver.run_steps([app_binary], env, told_once, timeout=10)
        if time.monotonic() - started > 30:
            raise driver.DriverError("the start with a damaged file took too long")

        def not_told_again(app):
            app.find(role="page tab", name="설정")
            if [name for name in alerts(app) if "손상" in name]:
                raise driver.DriverError("the damaged file was told of again")
        driver.run_steps([app_binary], env, not_told_again)


def lock_held_elsewhere(app_binary):
    with driver.TemporaryHome() as home:
        env = home.environment()
        driver.run_steps([app_binary], env, lock_test.set_up_passcode)
        path = preferences_path(env)
        # Another process (a stuck task, a backup tool) holds the store's lock for 15 s.
        holder = subprocess.Popen(["flock", path + ".lock", "sleep", "15"])
        try:
            driver.wait_until(lambda: subprocess.run(["flock", "-n", path + ".lock", "true"]).returncode != 0, 10,
                              "the other process to hold the lock")
            app = driver.AtspiApp.launch([app_binary], env=env)
            try:
                app.find(role="label", name="비밀번호 입력")
                lock_test.press_digits(app, lock_test.WRONG[:-1])
                started = time.monotonic()
                driver.press(app.find(role="push button", name=lock_test.WRONG[-1]))
                # The keypad takes no key until the check has answered.
                app.find(role="label", name="잘못된 비밀번호입니다", timeout=10)
                answered = time.monotonic() - started
                driver.press(app.find(role="push button", name="1"))
                app.find(role="label", name="6자리 중 1자리 입력됨", timeout=5)
                # The app waits at most half a second for the lock; the rest is the accessibility
                # bus's round trips, slow on a loaded machine. Without the bound it is the 15 s.
                if answered > 5:
                    raise driver.DriverError(f"the keypad answered a wrong entry after {answered:.1f} s")
                started = time.monotonic()
                app.process.terminate()
                try:
                    app.process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    raise driver.DriverError("quitting took more than 3 s while the lock was held elsewhere")
                if app.process.returncode != 0:
                    raise driver.DriverError(f"the app quit with status {app.process.returncode}")
                print(f"wrong entry answered in {answered:.2f} s, quit in {time.monotonic() - started:.2f} s")
            except (driver.DriverError, AssertionError):
                print(app.dump())
                raise
            finally:
                app.stop()
        finally:
            holder.wait()  # the lock goes with it (and with its child) after the 15 s

        def counted_after_restart(app):
            app.find(role="label", name="비밀번호 입력")
            with open(path, "rb") as file:
                count = plistlib.load(file).get("incorrect_attempt_count")
            if count != 1:
                raise driver.DriverError(f"the wrong entry made while the lock was held is not in the file: {count}")
        driver.run_steps([app_binary], env, counted_after_restart)


UNSAVED = "변경 사항을 저장하지 못했습니다. 저장 공간을 확인해주세요."
RECORDING = "240501_093000_7.wav"


def fill(path):
    """Writes to path until the file system is full, down to single bytes."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    try:
        size = 4096
        while size:
            try:
                os.write(fd, b"x" * size)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                size //= 2
    finally:
        os.close(fd)


def full_disk_keeps_the_memo(app_binary):
    with driver.TemporaryHome() as home:
        env = home.environment()
        env["PATH"] = "/usr/bin:/bin"
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container, mode=0o700)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                        os.path.join(container, RECORDING)], check=True)
        path = preferences_path(env)
        folder = os.path.dirname(path)
        os.makedirs(folder, mode=0o700)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tavrin-e2e", folder],
                          stderr=subprocess.DEVNULL).returncode != 0:
            print("full disk: skipped, mounting a tmpfs is not permitted here")
            return
        memo = "meeting notes"
        filler = os.path.join(folder, "filler")
        try:
            def typed_on_a_full_disk(app):
                driver.press(app.find(role="push button", name="녹음 7"))
                field = app.find(role="text", name="메모")
                driver.wait_until(lambda: os.path.exists(path), 10, "the preferences file")
                fill(filler)
                detail_test.click(field)  # the window takes the keyboard, as from a user's click
                # The first sheet of a run also starts the audio library: keys may take a while on a
                # loaded machine.
                driver.type_text(field, memo, timeout=15)
                driver.wait_until(lambda: UNSAVED in alerts(app), 10, "the banner")
                os.remove(filler)
                driver.wait_until(lambda: UNSAVED not in alerts(app), 15, "the banner to go once there is space")
                with open(path, "rb") as file:
                    memos = plistlib.load(file).get("memos", {})
                if memo not in memos.values():
                    raise driver.DriverError(f"the memo is not in the file: {memos}")
            driver.run_steps([app_binary], env, typed_on_a_full_disk)

            def there_after_a_restart(app):
                driver.press(app.find(role="push button", name=memo))  # the list shows a memo as the title
                field = app.find(role="text", name="메모")
                driver.wait_until(lambda: driver.text_of(field) == memo, 10, "the memo after a restart")
            driver.run_steps([app_binary], env, there_after_a_restart)
        finally:
            subprocess.run(["umount", "-l", folder])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    damaged_file_is_set_aside(args.app)
    lock_held_elsewhere(args.app)
    full_disk_keeps_the_memo(args.app)
    print("preferences test passed")


if __name__ == "__main__":
    main()
