"""The detail sheet in the real app under Xvfb, driven through AT-SPI and the pointer: a click on the
playback bar seeks to that place of the bar, closing a playing sheet leaves it playing, the memo editor offers
its edit menu, the share sheet says why the file manager could not be opened, and export copies go
with their sheet; a copy left by an earlier run is gone after the start."""

import argparse
import os
import subprocess

import atspi_driver as driver

RECORDING = "240501_093000_7.wav"


class Span:
    """A horizontal stretch of the screen at one height."""

    def __init__(self, left, right, y):
        self.left, self.right, self.y = left, right, y


def click(node, fraction_x=0.5, button="b1c"):
    """A pointer click at a fraction of the node's (or span's) width, in its vertical middle."""
    if isinstance(node, Span):
        left, width, y = node.left, node.right - node.left, node.y
    else:
        extents = node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
        left, width, y = extents.x, extents.width, extents.y + extents.height // 2
    driver.Atspi.generate_mouse_event(left + min(int(width * fraction_x), width - 1), y, button)


def escape():
    driver.Atspi.generate_keyboard_event(0xff1b, None, driver.Atspi.KeySynthType.SYM)


def use_the_detail(app, env):
    tmp = os.path.join(env["XDG_CACHE_HOME"], "tavrin", "tmp")
    driver.wait_until(lambda: not os.path.exists(os.path.join(tmp, "Tavrin_240101_080000_1.wav")), 10,
                      "the stale copy to be removed at start")

    driver.press(app.find(role="push button", name="녹음 7"))
    driver.press(app.find(role="push button", name="재생"))
    app.find(role="push button", name="일시정지")
    # Drawn as a waveform once its peaks are known, which screen readers do not see: the bar spans
    # the time labels below it, from the left of the position to the right of the total.
    start = app.find(role="label", name="00:00").get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
    totals = [node.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
              for node in app.nodes(role="label", name="01:00")]
    end = min(totals, key=lambda extents: abs(extents.y - start.y))  # not the row's duration
    bar = Span(start.x, end.x + end.width, start.y - 22)
    click(bar, 0.5)
    app.find(role="label", name="00:30", timeout=5)
    click(bar, 1.0)
    # The current time reaches the total (the total label reads 01:00 as well).
    driver.wait_until(lambda: app.nodes(role="label", name="00:59") or len(app.nodes(role="label", name="01:00")) == 2,
                      5, "the right end of the bar")
    click(bar, 0.25)
    # A pixel of the bar is a fifth of a second: the click lands within a second of the quarter,
    # and playback may still run on from 00:59 (or have ended, which keeps the position).
    driver.wait_until(lambda: any(app.nodes(role="label", name=f"00:{second}") for second in (14, 15, 16)),
                      5, "the quarter of the bar")

    # Closing leaves playback as it was (the click at the right end may have ended it); the sheet
    # opened again shows the place it was left at.
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="push button", name="내보내기")
    driver.press(app.find(role="push button", name="녹음 7"))
    app.find(role="push button", name="10초 앞으로")
    for pause in app.nodes(role="push button", name="일시정지"):
        driver.press(pause)
    app.find(role="push button", name="재생")
    if app.nodes(role="label", name="00:00"):
        raise driver.DriverError("the sheet opened again lost the recording's place")

    # The memo's edit menu.
    memo = app.find(role="text", name="메모")
    click(memo, 0.5, "b3c")
    for entry in ("잘라내기", "복사", "붙여넣기", "모두 선택"):
        app.find(role="menu item", name=entry, timeout=5)
    escape()
    app.wait_gone(role="menu item", name="모두 선택")

    # Export; no file manager on this desktop: the share sheet says so.
    driver.press(app.find(role="push button", name="내보내기"))
    driver.press(app.find(role="push button", name="파일 관리자에서 보기", timeout=10))
    app.find(role="label", name="파일 관리자를 열 수 없습니다.", timeout=10)
    copy = os.path.join(tmp, "Tavrin_" + RECORDING)
    if not os.path.exists(copy):
        raise driver.DriverError("the export copy is missing while the share sheet is up")
    # Whichever sheet this closes, the copy goes with it.
    driver.press(app.find(role="push button", name="닫기"))
    driver.wait_until(lambda: not os.path.exists(copy), 5, "the export copy to be removed")
    app.wait_gone(role="push button", name="파일 관리자에서 보기")
    if not app.nodes(role="push button", name="내보내기"):
        driver.press(app.find(role="push button", name="녹음 7"))

    # An export whose sheet closes during the progress leaves no copy either.
    driver.press(app.find(role="push button", name="내보내기"))
    app.find(role="label", name="녹음파일 유효성 검사와 추출 중...", timeout=5)
    driver.press(app.find(role="push button", name="닫기"))
    app.wait_gone(role="label", name="녹음파일 유효성 검사와 추출 중...")
    driver.wait_until(lambda: not os.path.exists(copy), 5, "the copy of a closed export to be removed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        env["PATH"] = "/usr/bin:/bin"
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container, mode=0o700)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                        os.path.join(container, RECORDING)], check=True)
        tmp = os.path.join(env["XDG_CACHE_HOME"], "tavrin", "tmp")
        os.makedirs(tmp, mode=0o700)
        with open(os.path.join(tmp, "Tavrin_240101_080000_1.wav"), "wb") as stale:
            stale.write(b"left by a crash")
        driver.run_steps([args.app], env, lambda app: use_the_detail(app, env))
    print("detail test passed")


if __name__ == "__main__":
    main()
