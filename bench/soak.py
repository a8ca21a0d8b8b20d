"""Runs the real app for a while as a busy user would and watches what it holds.

Recordings arrive from the watch tool every few seconds; meanwhile a recording is opened, played,
paused and closed, its memo edited, the archive searched, and the app locked (the screen saver) and
unlocked on the keypad. Open descriptors, threads, resident memory and processes the app started
are taken at the start, every minute and at the end after a quiet settle. With --check the run
fails when descriptors or threads grew beyond a fixed margin, or when the app started any process
while it was left alone.

Run it under tests/e2e/run-under-xvfb.sh (see bench/soak.sh)."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import atspi_driver as driver  # noqa: E402

PASSCODE = "246810"
SEEDED = "251231_120000_7.wav"  # its date line, 2025.12.31., is no arrival's


def press_digits(app, digits):
    for digit in digits:
        driver.press(app.find(role="push button", name=digit))


def escape_key():
    driver.Atspi.generate_keyboard_event(0xff1b, None, driver.Atspi.KeySynthType.SYM)


class Figures:
    """What the app process holds, read from /proc; processes from the trace of exec calls."""

    def __init__(self, pid, trace):
        self.pid = pid
        self.trace = trace

    def descriptors(self):
        return len(os.listdir(f"/proc/{self.pid}/fd"))

    def _status(self, key):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return -1

    def threads(self):
        return self._status("Threads")

    def resident_mb(self):
        return self._status("VmRSS") / 1024.0

    def processes(self):
        """Exec calls made by the app or its children since it started (its own start not counted);
        failed ones count too: each is a process started."""
        if not self.trace:
            return None
        with open(self.trace, errors="replace") as log:
            return max(0, sum(1 for line in log if "execve(" in line) - 1)

    def sample(self, label):
        return {"when": label, "fds": self.descriptors(), "threads": self.threads(),
                "rss": self.resident_mb(), "processes": self.processes()}


class SoakApp(driver.AtspiApp):
    """The app, possibly started under strace: the accessible application is the app's, not strace's."""

    def __init__(self, process, app_pid, timeout=driver.DEFAULT_TIMEOUT):
        self.app_pid = app_pid
        super().__init__(process, timeout)

    def _find_application(self):
        if self.process.poll() is not None:
            raise driver.DriverError(f"the app exited with status {self.process.returncode}")
        for application in driver._children(driver.Atspi.get_desktop(0)):
            try:
                if application.get_process_id() == self.app_pid:
                    return application
            except driver.gi.repository.GLib.Error:
                continue
        return None

    def stop(self):
        """Ends the app itself first: strace lets a tracee it detaches from run on."""
        if self.app_pid != self.process.pid and self.process.poll() is None:
            try:
                os.kill(self.app_pid, signal.SIGTERM)
                self.process.wait(timeout=20)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        self._stop(self.process)


def child_pid(parent):
    """The first child of `parent` (the app started by strace), once it has one."""
    def find():
        for task in os.listdir(f"/proc/{parent}/task"):
            with open(f"/proc/{parent}/task/{task}/children") as children:
                for pid in children.read().split():
                    return int(pid)
        return None
    return driver.wait_until(find, 10, "the app's process under strace")


class Arrivals(threading.Thread):
    """Sends a short recording through the watch tool every `interval` seconds, each under a new name."""

    def __init__(self, tool, env, template, interval):
        super().__init__(daemon=True)
        self.tool, self.env, self.template, self.interval = tool, env, template, interval
        self.sent = 0
        self.failed = 0
        self.stopped = threading.Event()

    @staticmethod
    def file_name(index):
        # Distinct stamps early in 2025 (older than the seeded recording): the day cycles, the time counts on.
        day, rest = 1 + index % 28, index // 28
        return "25%02d%02d_%02d%02d%02d_%d.wav" % (1 + rest // 3600 % 12, day, rest // 60 % 24, rest % 60,
                                                    index % 60, 100 + index)

    def run(self):
        next_at = time.monotonic()
        while not self.stopped.is_set():
            result = subprocess.run([self.tool, "send", self.template, "--name", self.file_name(self.sent + self.failed)],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if result.returncode == 0:
                self.sent += 1
            else:
                self.failed += 1
            next_at += self.interval
            self.stopped.wait(max(0.0, next_at - time.monotonic()))


class User:
    """The interactive part of the load; each step finds its way back to the archive on a failure."""

    def __init__(self, app):
        self.app = app
        self.done = {"playback": 0, "memo": 0, "search": 0, "lock": 0}
        self.failures = 0
        self.memo_length = 0

    def _safely(self, name, step):
        try:
            step()
            self.done[name] += 1
        except (driver.DriverError, driver.gi.repository.GLib.Error) as error:
            self.failures += 1
            print(f"  ({name} did not finish: {error})", flush=True)
            if os.environ.get("SOAK_DUMP"):
                try:
                    print(self.app.dump(), file=sys.stderr)
                except driver.gi.repository.GLib.Error:
                    pass
            self.recover()

    def recover(self):
        try:
            if self.app.nodes(role="label", name="비밀번호 입력"):
                press_digits(self.app, PASSCODE)
            for _ in range(2):
                closers = self.app.nodes(role="push button", name="닫기")
                if not closers:
                    break
                driver.press(closers[0])
            escape_key()
            for clear in self.app.nodes(role="push button", name="검색어 지우기"):
                driver.press(clear)
        except (driver.DriverError, driver.gi.repository.GLib.Error):
            pass

    def playback_and_memo(self, edit_memo):
        app = self.app
        # Among hundreds of arrivals the seeded recording is found by its date; its row shows its
        # memo once it has one.
        field = self.type_search("12.31")
        driver.press(app.find(role="push button", name="가" * self.memo_length if self.memo_length else "녹음 7"))
        driver.press(app.find(role="push button", name="재생"))
        app.find(role="push button", name="일시정지", timeout=10)
        time.sleep(1.0)  # plays for a moment
        driver.press(app.find(role="push button", name="일시정지"))
        app.find(role="push button", name="재생", timeout=10)
        if edit_memo and self.memo_length < 400:
            editor = app.find(role="text", name="메모")
            extents = editor.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
            driver.Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + 12, "b1c")
            driver.wait_until(lambda: editor.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5,
                              "focus in the memo editor")
            driver.type_keys("가")
            self.memo_length += 1
            app.find(role="label", name=f"{self.memo_length} / 500", timeout=5)
            self.done["memo"] += 1
        driver.press(app.find(role="push button", name="닫기"))
        app.wait_gone(role="push button", name="내보내기")
        self.clear_search(field)

    def type_search(self, text):
        """A click into the field gives the window the keyboard."""
        field = self.app.find(role="text", name="검색")
        extents = field.get_component_iface().get_extents(driver.Atspi.CoordType.SCREEN)
        driver.Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b1c")
        driver.wait_until(lambda: field.get_state_set().contains(driver.Atspi.StateType.FOCUSED), 5,
                          "focus in the search")
        for character in text:
            before = driver.text_of(field)
            driver.type_keys(character)
            driver.wait_until(lambda: driver.text_of(field) != before, 5, f"'{character}' in the search")
        return field

    def clear_search(self, field):
        driver.press(self.app.find(role="push button", name="검색어 지우기"))
        driver.wait_until(lambda: driver.text_of(field) == "", 5, "the search to be cleared")

    def search(self, text):
        self.clear_search(self.type_search(text))

    def find_while_changing(self, role, name):
        """A find while the window's tree is rebuilt (the lock screen comes and goes): a node that
        goes away mid-walk is looked for again."""
        def first():
            try:
                matches = self.app.nodes(role, name)
            except driver.gi.repository.GLib.Error:
                return None
            return matches[0] if matches else None
        return driver.wait_until(first, what=f"{role} named '{name}'")

    def relock(self):
        subprocess.run(["dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                        "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true"], check=True)
        self.find_while_changing("label", "비밀번호 입력")
        subprocess.run(["dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                        "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:false"], check=True)
        for digit in PASSCODE:
            driver.press(self.find_while_changing("push button", digit))
        self.find_while_changing("heading", "🗃️ Tavrin 보관함")

    def round(self, index):
        self._safely("playback", lambda: self.playback_and_memo(edit_memo=index % 2 == 0))
        self._safely("search", lambda: self.search("11" if index % 2 == 0 else "2025"))


def set_up_lock(app):
    driver.press(app.find(role="page tab", name="설정"))
    app.find(role="heading", name="⚙️ Tavrin 설정")
    driver.toggle(app.find(role="check box", name="앱 잠금 사용"))
    app.find(role="label", name="6자리 비밀번호를 입력해주세요")
    press_digits(app, PASSCODE)
    app.find(role="label", name="비밀번호를 한번 더 입력해주세요")
    press_digits(app, PASSCODE)
    # The passcode was just proved twice: the confirmation shows and this run stays unlocked.
    app.find(role="label", name="비밀번호 설정 완료")
    app.wait_gone(role="push button", name="완료")
    driver.press(app.find(role="page tab", name="보관함"))
    app.find(role="heading", name="🗃️ Tavrin 보관함")


def table(samples):
    lines = ["| when | descriptors | threads | resident MB | processes started |", "|---|---|---|---|---|"]
    for s in samples:
        processes = "-" if s["processes"] is None else s["processes"]
        lines.append(f"| {s['when']} | {s['fds']} | {s['threads']} | {s['rss']:.1f} | {processes} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="path of the tavrin binary")
    parser.add_argument("--tool", required=True, help="path of the tavrin-watch binary")
    parser.add_argument("--minutes", type=float, default=15)
    parser.add_argument("--arrival-interval", type=float, default=2.0, help="seconds between arrivals")
    parser.add_argument("--quiet", type=float, default=30, help="seconds left alone at the start and before the end")
    parser.add_argument("--check", action="store_true", help="fail on growth beyond the margins")
    parser.add_argument("--descriptor-margin", type=int, default=4)
    parser.add_argument("--thread-margin", type=int, default=3)
    args = parser.parse_args()

    with driver.TemporaryHome() as home:
        env = home.environment()
        env["PATH"] = "/usr/bin:/bin"
        container = os.path.join(env["XDG_DATA_HOME"], "tavrin", "group.kestrune.tavrin")
        os.makedirs(container, mode=0o700)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                        os.path.join(container, SEEDED)], check=True)
        template = os.path.join(home.root, "arrival.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=3",
                        "-ar", "16000", template], check=True)

        trace = os.path.join(home.root, "exec.trace") if shutil.which("strace") else None
        argv = [args.app]
        if trace:
            argv = ["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=execve,execveat", "-e", "signal=none",
                    "-o", trace] + argv
        else:
            print("strace is not installed: processes started are not counted", flush=True)
        # Its output goes to a file: a pipe nobody reads during a long run would fill and stall it.
        output = open(os.path.join(home.root, "app.log"), "wb")
        process = subprocess.Popen(argv, env=env, stdout=output, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        app_pid = child_pid(process.pid) if trace else process.pid
        app = SoakApp(process, app_pid)
        figures = Figures(app_pid, trace)
        samples = []
        problems = []
        arrivals = Arrivals(args.tool, env, template, args.arrival_interval)
        try:
            set_up_lock(app)
            user = User(app)
            # Left alone: nothing may start a process.
            time.sleep(args.quiet)
            samples.append(figures.sample("start"))
            print(table(samples[-1:]).splitlines()[-1], flush=True)

            arrivals.start()
            began = time.monotonic()
            next_sample = began + 60
            next_lock = began + 60
            index = 0
            while time.monotonic() - began < args.minutes * 60:
                user.round(index)
                index += 1
                if time.monotonic() >= next_lock:
                    user._safely("lock", user.relock)
                    next_lock += 60
                if time.monotonic() >= next_sample:
                    minute = round((next_sample - began) / 60)
                    samples.append(figures.sample(f"minute {minute}"))
                    print(table(samples[-1:]).splitlines()[-1], flush=True)
                    next_sample += 60
            arrivals.stopped.set()
            arrivals.join()

            # The settle: left alone again; nothing may start a process meanwhile.
            quiet_from = figures.processes()
            time.sleep(args.quiet)
            samples.append(figures.sample("end, after the settle"))
            quiet_started = None if quiet_from is None else samples[-1]["processes"] - quiet_from
            idle_started = samples[0]["processes"]

            print()
            print(f"{args.minutes:g} minutes, {arrivals.sent} arrivals ({arrivals.failed} failed), "
                  f"{user.done['playback']} playbacks, {user.done['memo']} memo edits, "
                  f"{user.done['search']} searches, {user.done['lock']} re-locks, {user.failures} steps retried")
            print(table(samples))
            if trace:
                print(f"processes started while left alone: {idle_started} at the start, {quiet_started} at the end")
                with open(trace, errors="replace") as log:
                    started = [line.strip()[:160] for line in log if "execve(" in line][1:]
                for line in started[:20]:
                    print("  started: " + line)
            if args.check:
                reference = samples[1] if len(samples) > 2 else samples[0]
                if samples[-1]["fds"] > reference["fds"] + args.descriptor_margin:
                    problems.append(f"descriptors grew from {reference['fds']} ({reference['when']}) to "
                                    f"{samples[-1]['fds']}")
                if samples[-1]["threads"] > reference["threads"] + args.thread_margin:
                    problems.append(f"threads grew from {reference['threads']} ({reference['when']}) to "
                                    f"{samples[-1]['threads']}")
                if idle_started or quiet_started:
                    problems.append(f"processes started while left alone: {idle_started} + {quiet_started}")
                if arrivals.sent == 0 or user.done["playback"] == 0:
                    problems.append("no load: nothing arrived or nothing was played")
        finally:
            arrivals.stopped.set()
            app.stop()
            output.close()
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
