"""The control kit under Xvfb, driven through AT-SPI: press, toggle, type and read back."""

import argparse

import atspi_driver as driver


def status_line(app):
    return driver.wait_until(
        lambda: next((node for node in app.nodes(role="label") if driver.name_of(node).startswith("누른 횟수")), None),
        what="the status line")


def wait_status(app, fragment):
    driver.wait_until(lambda: fragment in driver.name_of(status_line(app)), what=f"status containing '{fragment}'")


def use_every_kind_of_control(app):
    driver.press(app.find(role="push button", name="확인"))
    wait_status(app, "누른 횟수: 1 ")

    switch = app.find(role="check box", name="녹음파일 수신 시 알림")
    if not driver.is_checked(switch):
        raise driver.DriverError("the switch starts on in the kit")
    driver.toggle(switch)
    driver.wait_until(lambda: not driver.is_checked(switch), what="the switch to turn off")

    driver.type_text(app.find(role="text", name="검색"), "memo 회의")
    wait_status(app, "검색: memo 회의")
    driver.press(app.find(role="push button", name="검색어 지우기"))
    wait_status(app, "검색:  ·")

    driver.press(app.find(role="push button", name="삭제"))
    driver.press(app.find(role="push button", name="취소"))
    wait_status(app, "마지막: 알림 cancel")
    app.wait_gone(role="push button", name="취소")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="path of the tavrin-screenshots binary")
    args = parser.parse_args()
    driver.run_app([args.tool, "--show", "kit"], use_every_kind_of_control)
    print("kit test passed")


if __name__ == "__main__":
    main()
