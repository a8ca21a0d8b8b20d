"""The real app under Xvfb: its window appears on the accessibility bus and a tab press works."""

import argparse

import atspi_driver as driver


def switch_tabs(app):
    app.find(role="heading", name="🗃️ Tavrin 보관함")
    settings = app.find(role="page tab", name="설정")
    driver.press(settings)
    app.find(role="heading", name="⚙️ Tavrin 설정")
    if not driver.is_selected(settings):
        raise driver.DriverError("the pressed tab is not selected")
    driver.press(app.find(role="page tab", name="보관함"))
    app.find(role="heading", name="🗃️ Tavrin 보관함")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    driver.run_app([args.app], switch_tabs)
    print("smoke test passed")


if __name__ == "__main__":
    main()
