"""The preference store's faults in the real app, under Xvfb through AT-SPI: a damaged settings file
(nested without end) is set aside, the app starts and says so once; with another process holding
the store's lock the keypad keeps answering, quitting stays quick, and the wrong entry counted then
reaches the file at the next start."""

import argparse
import os
import plistlib
import subprocess
import time

import atspi_driver as driver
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
                driver.press(app.find(role="push button", name="1"))
                app.find(role="label", name="6자리 중 1자리 입력됨", timeout=2)
                answered = time.monotonic() - started
                if answered > 2:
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    damaged_file_is_set_aside(args.app)
    lock_held_elsewhere(args.app)
    print("preferences test passed")


if __name__ == "__main__":
    main()
