"""The real app under Xvfb, whose OpenGL is Mesa's software rasteriser: the start picks Qt Quick's
software renderer, remembers the driver's answer for the next start, and the option and
QT_QUICK_BACKEND override the choice. The first screen is kept at quit and drawn at the next start."""

import argparse
import json
import os
import re
import shutil
import subprocess

import atspi_driver as driver


def start(app, env, *options):
    """Runs the app until it has measured its start; its console lines."""
    result = subprocess.run([app, "--measure-startup", *options], env=env, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stderr.splitlines()


def line(lines, prefix):
    found = [text for text in lines if text.startswith(prefix)]
    assert found, f"no line starting {prefix!r} in {lines}"
    return found[0]


def check_choice(app):
    with driver.TemporaryHome() as home:
        env = home.environment()
        env.pop("QT_QUICK_BACKEND", None)
        cache = os.path.join(env["XDG_CACHE_HOME"], "tavrin", "renderer.cache")
        first = line(start(app, env), "Scene graph:")
        assert first.startswith("Scene graph: software (OpenGL renderer llvmpipe"), first
        assert os.path.exists(cache), "the driver's answer is not remembered"
        with open(cache, encoding="utf-8") as remembered:
            assert "renderer llvmpipe" in remembered.read()
        # The next start takes the remembered answer and chooses the same.
        assert line(start(app, env), "Scene graph:") == first
        cases = [
            (["--renderer=opengl"], {}, "Scene graph: accelerated (--renderer)"),
            (["--renderer=software"], {}, "Scene graph: software (--renderer)"),
            ([], {"QT_QUICK_BACKEND": "rhi"}, "Scene graph: accelerated (QT_QUICK_BACKEND=rhi)"),
            (["--renderer=software"], {"QT_QUICK_BACKEND": "rhi"}, "Scene graph: software (--renderer)"),
        ]
        for options, variables, expected in cases:
            lines = start(app, {**env, **variables}, *options)
            assert line(lines, "Scene graph:") == expected, (options, variables, lines)
            line(lines, "First frame after")  # it draws with either
    wrong = subprocess.run([app, "--renderer=vulkan"], capture_output=True, text=True, timeout=60)
    assert wrong.returncode == 2 and "Unknown renderer 'vulkan'" in wrong.stderr, wrong.stderr
    helped = subprocess.run([app, "--help"], capture_output=True, text=True, timeout=60)
    assert "--renderer <software|opengl>" in helped.stdout and "QT_QUICK_BACKEND" in helped.stdout, helped.stdout


def check_snapshot(app):
    with driver.TemporaryHome() as home:
        env = home.environment()
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container)
        names = [f"2405{day:02d}_093000_{day}.wav" for day in range(1, 6)]
        template = os.path.join(home.root, "template.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1", template], check=True)
        for name in names:
            shutil.copyfile(template, os.path.join(container, name))
        start(app, env)
        with open(os.path.join(env["XDG_CACHE_HOME"], "tavrin", "first-screen.json"), encoding="utf-8") as kept:
            snapshot = json.load(kept)
        assert [row["name"] for row in snapshot["rows"]] == sorted(names, reverse=True), snapshot
        assert snapshot["count"] == 5 and all(row["seconds"] == 1 for row in snapshot["rows"]), snapshot
        # One recording went while the app was closed: the next start draws the kept rows at once
        # (or, when the listing is quicker than the first frame, the listed ones), and the listing
        # corrects them.
        os.remove(os.path.join(container, names[-1]))
        lines = start(app, env)
        first_frame = line(lines, "First frame after")
        assert re.search(r"; [45] rows(;|$)", first_frame), lines
        assert "(4 recordings)" in line(lines, "Archive listed after"), lines
        with open(os.path.join(env["XDG_CACHE_HOME"], "tavrin", "first-screen.json"), encoding="utf-8") as kept:
            assert json.load(kept)["count"] == 4


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    args = parser.parse_args()
    check_choice(args.app)
    check_snapshot(args.app)
    print("renderer test passed")


if __name__ == "__main__":
    main()
