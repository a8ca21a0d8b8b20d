"""Receiving while no window runs: a listening socket passed as the service manager passes it
(LISTEN_FDS, LISTEN_PID) starts the app headless, a transfer streamed for longer than the quiet
minute lands in the archive through the application delegate's path, and the process ends after
its quiet minute. A window app started during a headless transfer takes over once it has ended,
serves the link itself and gives the socket back; killed at any moment, the socket still comes
back to the service manager, and the next send is stored."""

import argparse
import io
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import wave

import instance_test as common

QUIET = 60


def passed_socket(path):
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    return listener


def start_activated(app, env, listener):
    def as_the_service_manager_passes_it():
        os.dup2(listener.fileno(), 3)
    env = dict(env, LISTEN_FDS="1")
    # LISTEN_PID names the process itself: the shell's pid, kept by exec. The command is the
    # socket unit's service's.
    return common.Running(["/bin/sh", "-c", 'LISTEN_PID=$$ exec "$0" --serve-watch-link', app], env,
                          pass_fds=(3,), preexec_fn=as_the_service_manager_passes_it)


def wav_bytes(seconds, rate=8000):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"\x10\x00\xf0\xff" * (seconds * rate // 2))
    return out.getvalue()


def write_wav(path, seconds=1):
    with open(path, "wb") as f:
        f.write(wav_bytes(seconds))


class StreamedTransfer:
    """A transfer of a wav whose bytes trickle in over `seconds`, on a thread; `status` once answered."""

    def __init__(self, path, name, seconds):
        self.body = wav_bytes(2)
        self.status = None
        self.answer = b""
        self.client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.client.connect(path)
        head = ("POST /v1/files HTTP/1.1\r\nHost: localhost\r\nX-Watch-Metadata: %s\r\nContent-Length: %d\r\n"
                "Connection: close\r\n\r\n" % (json.dumps({"filename": name}), len(self.body))).encode()
        self.client.sendall(head)
        self.thread = threading.Thread(target=self._send, args=(seconds,), daemon=True)
        self.thread.start()

    def _send(self, seconds):
        pieces = max(1, int(seconds * 2))
        size = len(self.body) // pieces + 1
        for i in range(pieces):
            self.client.sendall(self.body[i * size:(i + 1) * size])
            time.sleep(seconds / pieces)
        self.client.settimeout(common.TIMEOUT)
        while True:
            got = self.client.recv(4096)
            if not got:
                break
            self.answer += got
        self.client.close()
        self.status = int(self.answer.split(b" ")[1]) if self.answer.startswith(b"HTTP/1.1 ") else -1

    def wait(self, seconds):
        self.thread.join(seconds)
        return self.status


def served_by_manager(listener, path):
    """Whether a connection to the path reaches the service manager's socket."""
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
    except OSError:
        return False
    finally:
        listener.settimeout(1)
        try:
            accepted, _ = listener.accept()
            accepted.close()
            reached = True
        except (BlockingIOError, socket.timeout):
            reached = False
        probe.close()
    return reached


def wait_for_link(window):
    """Waits for the window app's watch link; on a timeout prints every thread's stack first."""
    try:
        common.wait_for(lambda: any(l.startswith("WCSession activated") for l in window.lines), "the window app's link")
    except AssertionError:
        dump = subprocess.run(["gdb", "-p", str(window.process.pid), "-batch", "-ex", "thread apply all bt"],
                              capture_output=True, text=True, timeout=60)
        print(dump.stdout[-20000:], dump.stderr[-2000:], sep="\n", file=sys.stderr)
        raise


def crash_windows(args, home, env, listener, path):
    """Kills the window app with SIGKILL at moments spread over taking the socket, serving, and
    handing it back; each time the service manager's socket comes back at its path."""
    moments = [("taking", d) for d in (0.0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5)] + [("serving", None)] + \
              [("handing back", d) for d in (0.0, 0.002, 0.005, 0.01, 0.02, 0.05)]
    for phase, delay in moments:
        window = common.Running([args.app], home.env(QT_QPA_PLATFORM="offscreen"))
        try:
            if phase == "taking":
                time.sleep(delay)
            else:
                wait_for_link(window)
                if phase == "handing back":
                    window.process.send_signal(signal.SIGTERM)
                    time.sleep(delay)
            window.process.kill()
            window.process.wait()
            common.wait_for(lambda: served_by_manager(listener, path),
                            "the service manager's socket back after a kill while %s (%r)" % (phase, delay))
            common.check(not os.path.exists(path + ".managed"), "nothing is left aside")
        except AssertionError:
            window.end()
            sys.stderr.write("--- window (%s) ---\n" % phase + "\n".join(window.lines) + "\n")
            raise
        window.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()

    home = common.Home()
    env = home.env(DISPLAY=":97")  # a display that is gone must not matter
    path = home.path("watch.sock")
    listener = passed_socket(path)

    # A transfer that streams for longer than the quiet minute is never cut.
    headless = start_activated(args.app, env, listener)
    try:
        streamed = StreamedTransfer(path, "240501_093000_9.wav", QUIET + 10)
        common.check(streamed.wait(QUIET + 60) == 200, "the long transfer is stored: %r" % streamed.answer)
        landed = os.path.join(home.container, "240501_093000_9.wav")
        common.check(os.path.exists(landed), "the acknowledged file is in the archive")
        common.check("File saved to: " + landed in headless.lines, "the delegate path's line")
        common.check(any(l.startswith("Received file via WCSession: ") for l in headless.lines),
                     "received through the application delegate")
        common.check(headless.process.poll() is None, "still there right after the transfer")
        code = headless.process.wait(QUIET + 30)
        common.check(code == 0, "the headless process ends by itself with 0, not %r" % code)
        common.check(any("for a minute" in l for l in headless.lines), "it ended for its quiet minute")
        common.check(os.path.exists(path), "the service manager's socket stays")
        common.check(not os.path.exists(path + ".lock"), "no lock file is left")
    except AssertionError:
        headless.end()
        sys.stderr.write("--- headless ---\n" + "\n".join(headless.lines) + "\n")
        raise
    headless.end()

    # A window app started during a headless transfer takes over once the transfer has ended.
    headless = start_activated(args.app, env, listener)
    window = None
    try:
        streamed = StreamedTransfer(path, "240501_093000_10.wav", 12)
        time.sleep(3)
        window = common.Running([args.app], home.env(QT_QPA_PLATFORM="offscreen"))
        common.check(streamed.wait(60) == 200, "the transfer under way is stored: %r" % streamed.answer)
        common.check(os.path.exists(os.path.join(home.container, "240501_093000_10.wav")), "it is in the archive")
        common.check(headless.process.wait(common.TIMEOUT) == 0, "the headless receiver yields")
        # The service manager's socket is put aside while the window app serves the path.
        common.wait_for(lambda: os.path.exists(path + ".managed"), "the window app's link")
        again = os.path.join(home.root, "again.wav")
        write_wav(again)
        sent = common.run([args.tool, "send", again, "--name", "240501_093000_11.wav"], env)
        common.check(sent.returncode == 0, "the window app takes the transfer: " + sent.stdout + sent.stderr)
        common.check(os.path.exists(os.path.join(home.container, "240501_093000_11.wav")), "it is in the archive")
        listener.settimeout(0)
        try:
            listener.accept()
            raise AssertionError("the service manager's socket must not be served while the window app runs")
        except BlockingIOError:
            pass
        window.process.send_signal(signal.SIGTERM)
        common.check(window.process.wait(common.TIMEOUT) == 0, "the window app quits cleanly")
        common.check(not os.path.exists(path + ".managed"), "the service manager's socket is back at its path")
    except AssertionError:
        headless.end()
        sys.stderr.write("--- headless ---\n" + "\n".join(headless.lines) + "\n")
        if window:
            window.end()
            sys.stderr.write("--- window ---\n" + "\n".join(window.lines) + "\n")
        raise
    headless.end()
    window.end()
    common.check(served_by_manager(listener, path), "the service manager's socket answers again")

    # Killed at any moment, the window app leaves the link to the service manager.
    crash_windows(args, home, env, listener, path)
    headless = start_activated(args.app, env, listener)
    try:
        last = os.path.join(home.root, "last.wav")
        write_wav(last)
        sent = common.run([args.tool, "send", last, "--name", "240501_093000_12.wav"], env)
        common.check(sent.returncode == 0, "a send after the crashes is stored: " + sent.stdout + sent.stderr)
        common.check(os.path.exists(os.path.join(home.container, "240501_093000_12.wav")), "it is in the archive")
    except AssertionError:
        headless.end()
        sys.stderr.write("--- headless ---\n" + "\n".join(headless.lines) + "\n")
        raise
    headless.end()
    print("activation test passed")


if __name__ == "__main__":
    main()
