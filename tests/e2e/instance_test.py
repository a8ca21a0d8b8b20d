"""One app per user, run as a user would: a second launch brings the first to the front and
exits; the background task started while the app runs gets its scan done by the app; a headless
task needs no display; SIGTERM quits cleanly, leaving no socket or lock file behind."""

import argparse
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TASK = "com.kestrune.tavrin.watchConnectivity"
TIMEOUT = 60


class Home:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavrin-instance-")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.container = os.path.join(self.root, "data", "tavrin", "group.kestrune.tavrin")
        os.makedirs(self.container)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update({
            "LANGUAGE": "ko",
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
        })
        env.update(extra)
        return env

    def path(self, name):
        return os.path.join(self.runtime, "tavrin", name)

    def preferences(self):
        with open(os.path.join(self.root, "config", "tavrin", "preferences.plist"), "rb") as f:
            return plistlib.load(f)


class Running:
    """A process whose stderr is collected line by line."""

    def __init__(self, argv, env, **popen):
        self.process = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, **popen)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line.rstrip("\n"))

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.reader.join(5)


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(argv, env):
    return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=TIMEOUT)


def check_command_line(app, env):
    """Help and version on stdout with 0, a mistake on stderr with 2; no display is needed."""
    for argv, code, usage_on in ((["--help"], 0, "out"), (["-h"], 0, "out"), (["--version"], 0, None),
                                 (["--bogus"], 2, "err"), (["--background-task"], 2, "err")):
        done = run([app] + argv, env)
        check(done.returncode == code, "%r exits %d, not %d: %s" % (argv, code, done.returncode, done.stderr))
        if usage_on == "out":
            check(done.stdout.startswith("Usage: ") and "--background-task" in done.stdout, "usage on stdout: " + done.stdout)
        elif usage_on == "err":
            check("Usage: " in done.stderr and not done.stdout, "usage on stderr: %r %r" % (done.stdout, done.stderr))
        else:
            check(done.stdout.strip().startswith("Tavrin "), "the version: " + done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()

    home = Home()
    check_command_line(args.app, home.env(DISPLAY=":97"))
    with open(os.path.join(home.container, "240501_093000_1.wav"), "wb") as f:
        f.write(b"RIFF")
    env = home.env(QT_QPA_PLATFORM="offscreen")
    first = Running([args.app], env)
    try:
        wait_for(lambda: os.path.exists(home.path("watch.sock")) and os.path.exists(home.path("instance.sock")),
                 "the first instance's sockets")

        second = run([args.app], env)
        check(second.returncode == 0, "the second launch exits 0, not %d: %s" % (second.returncode, second.stderr))
        check(first.process.poll() is None, "the first instance keeps running")
        check(os.path.exists(home.path("watch.sock")), "the first instance keeps its watch link socket")
        check("WCSession" not in second.stderr, "the second launch never touched the watch link: " + second.stderr)
        sent = run([args.tool, "notify-completed", "240501_093000_1.wav"], env)
        check(sent.returncode == 0, "the first instance still serves the link: " + sent.stdout + sent.stderr)

        # A stale display must not matter to the task: it runs in the app here.
        task = run([args.app, "--background-task", TASK], home.env(DISPLAY=":97"))
        check(task.returncode == 0, "the handed-over task exits 0, not %d: %s" % (task.returncode, task.stderr))
        check("알림 권한이 없음" not in task.stderr, "the task did not scan itself: " + task.stderr)
        # The first scan takes what is there as known: nothing is announced.
        check(not any(l.startswith("알림 권한이 없음: ") for l in first.lines), "the first scan announced nothing")
        prefs = home.preferences()
        check(prefs.get("existingAudioFiles") == ["240501_093000_1.wav"], "the scan's key: %r" % prefs)
        check("firstLaunchDate" in prefs and "fileNameToUUID" in prefs, "the app's keys are still there: %r" % prefs)

        first.process.send_signal(signal.SIGTERM)
        check(first.process.wait(TIMEOUT) == 0, "SIGTERM quits cleanly with exit code 0")
        for name in ("watch.sock", "watch.sock.lock", "instance.sock", "instance.sock.lock"):
            check(not os.path.exists(home.path(name)), name + " is removed at quit")
    except AssertionError:
        first.end()
        sys.stderr.write("--- first instance ---\n" + "\n".join(first.lines) + "\n")
        raise
    first.end()

    # Without a running app the task runs headless, even with a display that is gone.
    with open(os.path.join(home.container, "240501_093000_2.m4a"), "wb") as f:
        f.write(b"x")
    task = run([args.app, "--background-task", TASK], home.env(DISPLAY=":97"))
    check(task.returncode == 0, "the headless task exits 0, not %d: %s" % (task.returncode, task.stderr))
    check("알림 권한이 없음: " in task.stderr, "the headless task scanned: " + task.stderr)
    check(home.preferences().get("existingAudioFiles") == ["240501_093000_1.wav", "240501_093000_2.m4a"],
          "the headless scan's key")
    check(not os.listdir(os.path.join(home.runtime, "tavrin")), "the headless task leaves nothing in the runtime folder: %r"
          % os.listdir(os.path.join(home.runtime, "tavrin")))
    shutil.rmtree(home.root)
    print("instance test passed")


if __name__ == "__main__":
    main()
