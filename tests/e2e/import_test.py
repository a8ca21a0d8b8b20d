"""Importing without a watch in the real app under Xvfb: files named on the command line are taken
into the archive (a WAV kept, an MP3 converted, a broken file named), the list shows them as
recordings, and the result card is dismissed through the accessibility bus. With LANGUAGE=en the
card, its lines and the import action speak English."""

import argparse
import os
import subprocess

import atspi_driver as driver


def make_files(folder):
    wav = os.path.join(folder, "memo.wav")
    mp3 = os.path.join(folder, "lecture.mp3")
    broken = os.path.join(folder, "broken.mp3")
    for path, seconds in ((wav, 2), (mp3, 3)):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                        path], check=True)
    with open(broken, "wb") as out:
        out.write(b"this is not audio at all")
    return [wav, mp3, broken]


def check_import(app):
    app.find(role="label", name="2개 가져옴, 1개 실패", timeout=60)
    # Each keeps its own words as its title.
    app.find(role="push button", name="memo")
    app.find(role="push button", name="lecture")
    driver.press(app.find(role="push button", name="가져오기 결과 닫기"))
    app.wait_gone(role="label", name="2개 가져옴, 1개 실패")


def check_import_in_english(app):
    app.find(role="label", name="2 imported, 1 failed", timeout=60)
    app.find(role="push button", name="Import files")
    failures = [node for node in app.nodes(role="label") if driver.name_of(node).startswith("Failed: broken.mp3 (")]
    if not failures:
        raise driver.DriverError("the broken file's line is not in English")
    for node in app.nodes(role="label"):
        name = driver.name_of(node)
        if name.startswith("Imported: memo.wav → "):
            break
    else:
        raise driver.DriverError("the imported file's line is not in English")
    driver.press(app.find(role="push button", name="Close import results"))
    app.wait_gone(role="label", name="2 imported, 1 failed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    with driver.TemporaryHome() as home:
        env = home.environment()
        files = make_files(home.root)
        err = driver.run_steps([args.app] + files, env, check_import)
        archive = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        names = sorted(n for n in os.listdir(archive) if not n.startswith("."))  # not the memo folder
        extensions = sorted(os.path.splitext(name)[1] for name in names)
        if extensions != [".m4a", ".wav"]:
            raise driver.DriverError(f"unexpected archive after the import: {names}")
        with open(files[0], "rb") as original, open(os.path.join(archive, [n for n in names if n.endswith(".wav")][0]), "rb") as kept:
            if original.read() != kept.read():
                raise driver.DriverError("the WAV was not kept byte for byte")
        if f"Error importing {files[2]}: " not in err:
            raise driver.DriverError("the broken file was not named on the console")
    with driver.TemporaryHome() as home:
        err = driver.run_steps([args.app] + make_files(home.root), home.environment(language="en"), check_import_in_english)
        if "Error importing " not in err:
            raise driver.DriverError("the console line changed with the language")
    print("import test passed")


if __name__ == "__main__":
    main()
