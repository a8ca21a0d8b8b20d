"""The detail sheet's speed button and waveform in the real app under Xvfb, driven through AT-SPI:
the "재생 속도" button is beside the skips, each press changes the speed it shows, the choice is
there again after a restart, and opening a recording leaves its waveform in the cache."""

import argparse
import glob
import os
import subprocess

import atspi_driver as driver

RECORDING = "240501_093000_7.wav"
SPEEDS = ["1.25", "1.5", "2", "0.75", "1"]


def description(node):
    return node.get_description() or ""


def send_recording(tool, env, folder):
    recording = os.path.join(folder, "take.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "aevalsrc=exprs='(0.1+0.8*gte(t\\,4)*lt(t\\,8))*sin(2*PI*440*t)':s=16000:d=12",
                    recording], check=True)
    subprocess.run([tool, "send", recording, "--name", RECORDING], env=env, check=True)


def open_recording(app):
    driver.press(app.find(role="push button", name="녹음 7"))
    app.find(role="push button", name="10초 앞으로")
    return app.find(role="push button", name="재생 속도")


def press_until(app, button, speed):
    driver.press(button)
    driver.wait_until(lambda: description(app.find(role="push button", name="재생 속도")) == f"{speed}배속", 5,
                      f"the speed button to show {speed}×")


def first_run(app, tool, env, home):
    send_recording(tool, env, home.root)
    button = open_recording(app)
    assert description(button) == "1배속", description(button)
    entries = os.path.join(env["XDG_CACHE_HOME"], "tavrin", "waveform-*.peaks")
    driver.wait_until(lambda: glob.glob(entries), what="the recording's waveform in the cache")
    for speed in SPEEDS:
        press_until(app, button, speed)
    for speed in SPEEDS[:3]:  # 1.25, 1.5, 2: kept for the next run
        press_until(app, button, speed)


def second_run(app):
    button = open_recording(app)
    driver.wait_until(lambda: description(button) == "2배속", 5, "the speed chosen in the first run")
    press_until(app, button, "0.75")
    press_until(app, button, "1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    parser.add_argument("--tool", required=True, help="path of the tavrin-watch binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        driver.run_steps([args.app], env, lambda app: first_run(app, args.tool, env, home))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "tavrin", "preferences.plist"), encoding="utf-8") as plist:
            text = plist.read()
        assert "<key>playback_rate</key>" in text, text
        driver.run_steps([args.app], env, second_run)
    print("speed test passed")


if __name__ == "__main__":
    main()
