"""The settings screen under Xvfb, driven through AT-SPI: its switches, buttons, confirmations and
the compose sheet, with a passcode set and a fingerprint reader available (the screenshot tool's scenario)."""

import argparse

import atspi_driver as driver


def switch(app, name):
    return app.find(role="check box", name=name)


def use_every_control(app):
    app.find(role="heading", name="⚙️ Tavrin 설정")

    face_id = switch(app, "지문 사용")
    driver.toggle(face_id)
    driver.wait_until(lambda: not driver.is_checked(face_id), what="the fingerprint switch to turn off")

    lock = switch(app, "앱 잠금 사용")
    driver.toggle(lock)
    driver.press(app.find(role="push button", name="취소"))
    app.wait_gone(role="push button", name="해제")
    if not driver.is_checked(lock):
        raise driver.DriverError("the lock went off although the switch-off was cancelled")
    driver.toggle(lock)
    driver.press(app.find(role="push button", name="해제"))
    driver.wait_until(lambda: not driver.is_checked(lock), what="the lock to turn off")

    # Below the fold of the phone-sized window: pressed through the accessibility bus all the same.
    contact = driver.wait_until(lambda: next(iter(app.nodes(role="push button", name="개발자에게 문의하기",
                                                            showing_only=False)), None),
                                what="the contact button")
    driver.press(contact)
    app.find(role="push button", name="보내기")
    driver.press(app.find(role="push button", name="취소"))
    app.wait_gone(role="push button", name="보내기")

    driver.press(app.find(role="push button", name="비밀번호 제거"))
    # The current passcode first (the scenario's is 123456).
    app.find(role="label", name="현재 비밀번호를 입력해주세요")
    for digit in "123456":
        driver.press(app.find(role="push button", name=digit))
    driver.press(app.find(role="push button", name="제거"))
    app.wait_gone(role="push button", name="비밀번호 변경")
    app.wait_gone(role="check box", name="지문 사용")

    driver.toggle(lock)
    app.find(role="push button", name="다음")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="path of the tavrin-screenshots binary")
    args = parser.parse_args()
    driver.run_app([args.tool, "--show", "settings-with-passcode"], use_every_control)
    print("settings test passed")


if __name__ == "__main__":
    main()
