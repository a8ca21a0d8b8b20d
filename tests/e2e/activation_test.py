"""Receiving while no window runs: a listening socket passed as the service manager passes it
(LISTEN_FDS, LISTEN_PID) starts the app headless, a transfer lands in the archive through the
application delegate's path, and the process ends after its quiet minute. A window app started
while the service manager holds the socket serves the link itself and gives the socket back."""

import argparse
import os
import signal
import socket
import subprocess
import sys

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()

    home = common.Home()
    env = home.env(DISPLAY=":97")  # a display that is gone must not matter
    path = home.path("watch.sock")
    listener = passed_socket(path)
    recording = os.path.join(home.root, "take.wav")
    with open(recording, "wb") as f:
        f.write(b"RIFF-recording")

    headless = start_activated(args.app, env, listener)
    try:
        sent = common.run([args.tool, "send", recording, "--name", "240501_093000_9.wav"], env)
        common.check(sent.returncode == 0, "the transfer is acknowledged: " + sent.stdout + sent.stderr)
        landed = os.path.join(home.container, "240501_093000_9.wav")
        common.wait_for(lambda: os.path.exists(landed), "the acknowledged file in the archive")
        common.wait_for(lambda: "File saved to: " + landed in headless.lines, "the delegate path's line")
        common.check(any(l.startswith("Received file via WCSession: ") for l in headless.lines),
                     "received through the application delegate")
        code = headless.process.wait(QUIET + 90)
        common.check(code == 0, "the headless process ends by itself with 0, not %r" % code)
        common.check(any("for a minute" in l for l in headless.lines), "it ended for its quiet minute")
        common.check(os.path.exists(path), "the service manager's socket stays")
        common.check(not os.path.exists(path + ".lock"), "no lock file is left")
    except AssertionError:
        headless.end()
        sys.stderr.write("--- headless ---\n" + "\n".join(headless.lines) + "\n")
        raise
    headless.end()

    # The window app while the service manager holds the socket: it serves, then gives it back.
    window = common.Running([args.app], home.env(QT_QPA_PLATFORM="offscreen"))
    try:
        # The service manager's socket is put aside while the window app serves the path.
        common.wait_for(lambda: os.path.exists(path + ".managed"), "the window app's link")
        again = os.path.join(home.root, "again.wav")
        with open(again, "wb") as f:
            f.write(b"RIFF-again")
        sent = common.run([args.tool, "send", again, "--name", "240501_093000_10.wav"], env)
        common.check(sent.returncode == 0, "the window app takes the transfer: " + sent.stdout + sent.stderr)
        common.check(os.path.exists(os.path.join(home.container, "240501_093000_10.wav")), "it is in the archive")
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
        window.end()
        sys.stderr.write("--- window ---\n" + "\n".join(window.lines) + "\n")
        raise
    window.end()
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    probe.connect(path)
    listener.settimeout(10)
    accepted, _ = listener.accept()
    accepted.close()
    probe.close()
    print("activation test passed")


if __name__ == "__main__":
    main()
