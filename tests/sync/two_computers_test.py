"""Two computers, one archive: two Syncthing daemons on 127.0.0.1 (identities made by
`syncthing generate`, static addresses, no discovery, relays or NAT) share each computer's archive
folder with the other; one archive peer (the recordings list without a window) runs on each folder.

Shows that a recording stored through the watch link on A appears in B's list, that a memo written
on A appears on B, that memos written on both for one recording at nearly the same time end as the
newer one on both with nothing else lost, that a recording deleted on B leaves A's list, and that
100 rounds of concurrent memo edits leave no conflict copy. Prints the times from a store on A to
the row on B and from a memo edit on A to B (medians)."""

import argparse
import json
import os
import queue
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import wave

TIMEOUT = 30
FOLDER_ID = "tavrin-archive"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, condition, timeout=TIMEOUT, step=0.02):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


def write_wav(path, seconds=0.2):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack("<h", 0) * int(8000 * seconds))


class Computer:
    def __init__(self, root, name):
        self.name = name
        self.root = os.path.join(root, name)
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.container = os.path.join(self.root, "data", "tavrin", "group.kestrune.tavrin")
        os.makedirs(self.container, mode=0o700)
        os.makedirs(os.path.join(self.container, ".stfolder"))
        # Where Syncthing keeps its config by default, so the app finds its API there.
        self.st_home = os.path.join(self.root, "config", "syncthing")
        self.listen = free_port()
        self.gui = free_port()
        self.api_key = "tavrin-test-" + name
        self.device = None
        self.daemon = None
        self.peer = None

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({
            "HOME": self.root,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
            "QT_QPA_PLATFORM": "offscreen",
            "STNOUPGRADE": "1",
            "STNODEFAULTFOLDER": "1",
        })
        return env

    def generate(self):
        out = subprocess.run(["syncthing", "generate", "--home=" + self.st_home, "--no-default-folder",
                              "--skip-port-probing"], env=self.env(), capture_output=True, text=True, check=True)
        self.device = re.search(r"Device ID: (\S+)", out.stdout + out.stderr).group(1)

    def configure(self, other):
        devices = "".join(
            f'<device id="{c.device}" name="{c.name}" compression="metadata">'
            f"<address>tcp://127.0.0.1:{c.listen}</address></device>" for c in (self, other))
        config = f"""<configuration version="36">
    <folder id="{FOLDER_ID}" label="Tavrin" path="{self.container}" type="sendreceive"
            rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false">
        <device id="{self.device}"></device>
        <device id="{other.device}"></device>
    </folder>
    {devices}
    <gui enabled="true" tls="false"><address>127.0.0.1:{self.gui}</address><apikey>{self.api_key}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{self.listen}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
    </options>
</configuration>
"""
        with open(os.path.join(self.st_home, "config.xml"), "w") as f:
            f.write(config)

    def start_daemon(self):
        self.daemon_log = open(os.path.join(self.root, "syncthing.log"), "w")
        self.daemon = subprocess.Popen(["syncthing", "serve", "--home=" + self.st_home, "--no-browser", "--no-restart",
                                        "--no-upgrade"], env=self.env(), stdout=self.daemon_log,
                                       stderr=subprocess.STDOUT)

    def rest(self, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui}{path}", headers={"X-API-Key": self.api_key})
        try:
            with urllib.request.urlopen(request, timeout=5) as response:
                return json.load(response)
        except (OSError, ValueError):
            return None

    def connected_to(self, other):
        answer = self.rest("/rest/system/connections")
        return bool(answer and answer.get("connections", {}).get(other.device, {}).get("connected"))

    def start_peer(self, program):
        self.peer = subprocess.Popen([program], env=self.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(self.root, "peer.log"), "w"), text=True, bufsize=1)
        self.rows = []
        self.computer = None
        self.rows_reported = False
        self.rows_seen = threading.Condition()
        self.wrote = queue.Queue()
        self.status = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.peer.stdout:
            line = line.rstrip("\n")
            if line.startswith("rows "):
                self.rows_reported = True
                with self.rows_seen:
                    self.rows = [tuple(r) for r in json.loads(line[5:])]
                    self.rows_seen.notify_all()
            elif line.startswith("wrote "):
                self.wrote.put(int(line.split(" ")[2]))
            elif line.startswith("computer "):
                self.computer = line.split(" ")[1]
            elif line.startswith("syncstatus "):
                self.status.put(line.split(" ")[1:])
            elif line.startswith("error"):
                print(self.name, line, file=sys.stderr)

    def send(self, line):
        self.peer.stdin.write(line + "\n")
        self.peer.stdin.flush()

    def write_memo(self, name, text):
        self.send(f"memo {name} {text}")
        return self.wrote.get(timeout=TIMEOUT)

    def names(self):
        with self.rows_seen:
            return [r[0] for r in self.rows]

    def memo(self, name):
        with self.rows_seen:
            return dict(self.rows).get(name)

    def wait_rows(self, what, condition, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        with self.rows_seen:
            while not condition(dict(self.rows)):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{self.name}: timed out waiting for {what}; rows: {self.rows}")
                self.rows_seen.wait(left)

    def stop(self):
        if self.peer and self.peer.poll() is None:
            try:
                self.send("quit")
                self.peer.wait(timeout=10)
            except Exception:
                self.peer.kill()
        if self.daemon and self.daemon.poll() is None:
            self.daemon.terminate()
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()


def conflict_copies(*folders):
    found = []
    for folder in folders:
        for directory, _, files in os.walk(folder):
            found += [os.path.join(directory, f) for f in files if ".sync-conflict" in f]
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if not shutil.which("syncthing"):
        print("syncthing is not installed (scripts/install-deps.sh installs it)")
        return 77
    root = tempfile.mkdtemp(prefix="tavrin-sync-")
    a, b = Computer(root, "a"), Computer(root, "b")
    try:
        for c in (a, b):
            c.generate()
        a.configure(b)
        b.configure(a)
        for c in (a, b):
            c.start_daemon()
        wait_until("the daemons to connect", lambda: a.connected_to(b) and b.connected_to(a), timeout=60, step=0.2)
        for c in (a, b):
            c.start_peer(args.peer)
        for c in (a, b):
            c.send("show")
            wait_until(f"{c.name}'s first rows", lambda c=c: c.computer and c.rows_reported)

        # The settings page's question to the running engine: shared, with one other device.
        a.send("syncstatus")
        assert a.status.get(timeout=TIMEOUT) == ["1", "1", "1"]

        audio = os.path.join(root, "sample.wav")
        write_wav(audio)

        # Stores through the watch link on A: the row appears in B's list.
        store_times = []
        for i in range(20):
            name = f"260601_1200{i:02d}_{i + 1}.wav"
            started = time.monotonic()
            subprocess.run([args.tool, "send", audio, "--name", name], env=a.env(), check=True,
                           stdout=subprocess.DEVNULL)
            b.wait_rows(f"{name} on B", lambda rows, n=name: n in rows)
            store_times.append(time.monotonic() - started)
        a.wait_rows("A's own list", lambda rows: len(rows) == 20)

        # A memo written on A appears on B.
        memo_times = []
        for i in range(10):
            name, text = "260601_120000_1.wav", f"memo {i} from A"
            started = time.monotonic()
            a.write_memo(name, text)
            b.wait_rows(f"the memo on B ({text})", lambda rows, n=name, t=text: rows.get(n) == t)
            memo_times.append(time.monotonic() - started)

        # Other memos that must survive everything below.
        a.write_memo("260601_120001_2.wav", "keep from A")
        b.write_memo("260601_120002_3.wav", "keep from B")
        for c in (a, b):
            c.wait_rows("the kept memos", lambda rows: rows.get("260601_120001_2.wav") == "keep from A"
                        and rows.get("260601_120002_3.wav") == "keep from B")

        # Nearly the same time on both: the newer one ends on both.
        for round_ in range(3):
            name = "260601_120003_4.wav"
            at_a = a.write_memo(name, f"A{round_}")
            at_b = b.write_memo(name, f"B{round_}")
            # Equal times go to the greater computer id.
            newer = f"B{round_}" if (at_b, b.computer) > (at_a, a.computer) else f"A{round_}"
            for c in (a, b):
                c.wait_rows(f"the newer memo {newer}", lambda rows, n=name, t=newer: rows.get(n) == t)
        for c in (a, b):
            assert c.memo("260601_120001_2.wav") == "keep from A", c.rows
            assert c.memo("260601_120002_3.wav") == "keep from B", c.rows

        # Copied into B's folder with cp: the row shows on B, then on A; a temporary file of the
        # synchronizer beside it never shows.
        temporary = os.path.join(b.container, ".syncthing.260601_130000_99.wav.tmp")
        subprocess.run(["cp", audio, temporary], check=True)
        started = time.monotonic()
        subprocess.run(["cp", audio, os.path.join(b.container, "260601_130000_98.wav")], check=True)
        b.wait_rows("the copied file on B", lambda rows: "260601_130000_98.wav" in rows)
        copy_time = time.monotonic() - started
        a.wait_rows("the copied file on A", lambda rows: "260601_130000_98.wav" in rows)
        os.remove(temporary)

        # A recording deleted on B leaves A's list.
        b.send("delete 260601_120019_20.wav")
        a.wait_rows("the deletion on A", lambda rows: "260601_120019_20.wav" not in rows)

        # 100 rounds of concurrent edits on both: no conflict copies, one result on both.
        last = {}
        for round_ in range(100):
            for c in (a, b):
                for name in ("260601_120005_6.wav", "260601_120006_7.wav"):
                    text = f"{c.name}{round_}"
                    at = (c.write_memo(name, text), c.computer)
                    if name not in last or at > last[name][0]:
                        last[name] = (at, text)
            time.sleep(0.01)
        for c in (a, b):
            for name, (_, text) in last.items():
                c.wait_rows(f"the last edit {text} of {name}", lambda rows, n=name, t=text: rows.get(n) == t, timeout=60)
        for c in (a, b):
            assert c.memo("260601_120001_2.wav") == "keep from A", c.rows
            assert c.memo("260601_120002_3.wav") == "keep from B", c.rows
        conflicts = conflict_copies(a.container, b.container)
        assert not conflicts, conflicts
        assert a.names() == b.names(), (a.names(), b.names())
        for c in (a, b):
            assert not any("syncthing" in n for n in c.names()), c.names()

        print(f"store on A to row on B: median {statistics.median(store_times) * 1000:.0f} ms "
              f"(min {min(store_times) * 1000:.0f}, max {max(store_times) * 1000:.0f}, n={len(store_times)})")
        print(f"memo edit on A to B: median {statistics.median(memo_times) * 1000:.0f} ms "
              f"(min {min(memo_times) * 1000:.0f}, max {max(memo_times) * 1000:.0f}, n={len(memo_times)})")
        print(f"cp into the folder to the row: {copy_time * 1000:.0f} ms")
        print("ok")
        return 0
    finally:
        for c in (a, b):
            c.stop()
        if args.keep:
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
