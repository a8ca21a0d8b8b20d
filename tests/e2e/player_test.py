"""The player of the real app under Xvfb with a window manager, driven by real pointer and keyboard
events (xdotool) and read through AT-SPI and the session bus: pause and play on a 3-minute recording
resume where it stopped; Space after a click on the speed button plays and pauses and leaves the
speed alone; the slider "재생 위치" is found and seeks; playback goes on while another recording is
opened and the desktop's media controls (MPRIS) say "Playing"; the end of a recording shows the play
symbol and play starts it from 0; PlayPause over MPRIS pauses; Ctrl+W closes the recording and
Ctrl+Q quits."""

import argparse
import os
import shutil
import subprocess

import atspi_driver as driver

LONG = "240501_093000_7.wav"   # 3 minutes
SHORT = "240502_101500_8.wav"  # 4 seconds
MPRIS = ["--dest=org.mpris.MediaPlayer2.tavrin", "/org/mpris/MediaPlayer2"]


def make_recordings(folder):
    os.makedirs(folder, mode=0o700)
    for name, seconds in ((LONG, 180), (SHORT, 4)):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                        "-ar", "8000", os.path.join(folder, name)], check=True)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(node):
    """A real pointer click in the middle of the node."""
    extents = node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    xdotool("mousemove", "--sync", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2))
    xdotool("click", "1")


def key(name):
    xdotool("key", name)


def mpris(method, *arguments):
    output = subprocess.run(["dbus-send", "--session", "--print-reply", *MPRIS, method, *arguments],
                            check=True, capture_output=True, text=True).stdout
    return output


def playback_status():
    try:
        output = mpris("org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                       "string:PlaybackStatus")
    except subprocess.CalledProcessError:
        return None
    for word in ("Playing", "Paused", "Stopped"):
        if f'"{word}"' in output:
            return word
    return None


def slider(app):
    return app.find(role="slider", name="재생 위치")


def position(app):
    return slider(app).get_value_iface().get_current_value()


def playing(app):
    return bool(app.nodes(role="push button", name="일시정지"))


def wait_position(app, condition, what, timeout=10):
    driver.wait_until(lambda: condition(position(app)), timeout, what)


def open_recording(app, title):
    click(app.find(role="push button", name=title))
    app.find(role="push button", name="재생 속도")


def close_detail(app):
    key("Escape")
    app.wait_gone(role="push button", name="재생 속도")


def pause_and_resume(app):
    open_recording(app, "녹음 7")
    value = slider(app).get_value_iface()
    assert value.get_minimum_value() == 0, value.get_minimum_value()
    assert abs(value.get_maximum_value() - 180) < 0.5, value.get_maximum_value()
    click(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    wait_position(app, lambda seconds: seconds >= 2, "two seconds of playback")
    click(app.find(role="push button", name="일시정지"))
    app.find(role="push button", name="재생")
    paused_at = position(app)
    assert paused_at >= 2, paused_at
    click(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    # It goes on from where it stopped, never from the start.
    seen = []
    driver.wait_until(lambda: seen.append(position(app)) or seen[-1] >= paused_at + 1, 10,
                      f"playback to go on from {paused_at:.1f} s")
    assert min(seen) >= paused_at - 0.3, (paused_at, seen)


def keys_after_the_speed_button(app):
    speed = app.find(role="push button", name="재생 속도")
    assert speed.get_description() == "1배속", speed.get_description()
    click(speed)
    driver.wait_until(lambda: speed.get_description() == "1.25배속", 5, "the speed to change once")
    was_playing = playing(app)
    key("space")
    driver.wait_until(lambda: playing(app) != was_playing, 5, "Space to play or pause")
    key("space")
    driver.wait_until(lambda: playing(app) == was_playing, 5, "Space to play or pause again")
    assert speed.get_description() == "1.25배속", "Space pressed the speed button: " + speed.get_description()
    # Home goes to the start, Right skips 10 s.
    key("space")  # paused, so the place stands still
    driver.wait_until(lambda: not playing(app), 5, "a pause")
    key("Home")
    wait_position(app, lambda seconds: seconds < 0.5, "Home to go to the start")
    key("Right")
    wait_position(app, lambda seconds: abs(seconds - 10) < 0.5, "Right to skip 10 s")
    key("Left")
    wait_position(app, lambda seconds: seconds < 0.5, "Left to skip back 10 s")


def the_accessible_slider_seeks(app):
    value = slider(app).get_value_iface()
    value.set_current_value(90.0)
    wait_position(app, lambda seconds: abs(seconds - 90) < 0.5, "the slider to seek to 90 s")
    app.find(role="label", name="01:30", timeout=5)


def plays_on_while_another_is_opened(app):
    click(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    close_detail(app)
    # The now-playing bar shows it; the media controls say it plays.
    app.find(role="push button", name="녹음 7 열기")
    driver.wait_until(lambda: playback_status() == "Playing", 10, "MPRIS to say Playing")
    open_recording(app, "녹음 8")
    app.find(role="push button", name="재생")
    assert not playing(app), "the other recording's sheet shows playback"
    assert playback_status() == "Playing", playback_status()
    close_detail(app)
    click(app.find(role="push button", name="녹음 7 열기"))
    app.find(role="push button", name="일시정지")
    assert position(app) > 90, position(app)


def the_end_shows_play(app):
    close_detail(app)
    open_recording(app, "녹음 8")
    click(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    # The first one stopped, keeping its place.
    app.find(role="push button", name="재생", timeout=15)
    wait_position(app, lambda seconds: seconds >= 3.9, "the end of the short recording")
    assert not playing(app), "the ended recording shows the pause symbol"
    click(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    seen = position(app)
    assert seen < 2, f"play after the end started at {seen}"


def mpris_pauses(app):
    driver.wait_until(lambda: playback_status() == "Playing", 10, "MPRIS to say Playing")
    mpris("org.mpris.MediaPlayer2.Player.PlayPause")
    driver.wait_until(lambda: playback_status() == "Paused", 10, "MPRIS to say Paused")
    app.find(role="push button", name="재생", timeout=5)


def ctrl_w_and_ctrl_q(app):
    app.find(role="push button", name="재생 속도")
    key("ctrl+w")
    app.wait_gone(role="push button", name="재생 속도")
    app.find(role="heading", name="🗃️ Tavrin 보관함")
    key("ctrl+q")
    driver.wait_until(lambda: app.process.poll() is not None, 15, "Ctrl+Q to end the app")
    assert app.process.returncode == 0, app.process.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    for program in ("xdotool", "dbus-send"):
        if not shutil.which(program):
            raise SystemExit(f"{program} is missing (scripts/install-deps.sh installs it)")
    window_manager = None
    if shutil.which("openbox"):
        window_manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
    try:
        with driver.TemporaryHome() as home:
            env = home.environment()
            make_recordings(os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin"))

            def steps(app):
                app.find(role="heading", name="🗃️ Tavrin 보관함")
                pause_and_resume(app)
                keys_after_the_speed_button(app)
                the_accessible_slider_seeks(app)
                plays_on_while_another_is_opened(app)
                the_end_shows_play(app)
                mpris_pauses(app)
                ctrl_w_and_ctrl_q(app)

            driver.run_steps([args.app], env, steps)
    finally:
        if window_manager is not None:
            window_manager.terminate()
            window_manager.wait(timeout=10)
    print("player test passed")


if __name__ == "__main__":
    main()
