"""Drives a running Qt app through the accessibility bus (AT-SPI), as a screen reader would.

Run it under tests/e2e/run-under-xvfb.sh with /usr/bin/python3 (python3-pyatspi and
gir1.2-atspi-2.0). Typical use:

    def open_settings(app):
        press(app.find(role="page tab", name="설정"))
        app.find(role="heading", name="⚙️ Tavrin 설정")

    run_app(["build/bin/tavrin"], open_settings)   # fresh XDG home, app ended afterwards
"""

import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.1


class DriverError(AssertionError):
    pass


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what="condition"):
    """Polls condition() until it returns something truthy; raises DriverError after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise DriverError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


class TemporaryHome:
    """Fresh XDG folders for the app under test, removed afterwards."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="tavrin-e2e-")
        self.root = self._dir.name
        for name in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)

    def environment(self, base=None, language="ko"):
        """The app's environment in this home; it speaks language (LANGUAGE) whatever the machine's."""
        env = dict(os.environ if base is None else base)
        env.update({
            "LANGUAGE": language,
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
        })
        return env

    def cleanup(self):
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


def _children(node):
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return []
    children = []
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.Error:
            continue
        if child is not None:
            children.append(child)
    return children


def _walk(node):
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        stack.extend(reversed(_children(current)))


def name_of(node):
    return node.get_name() or ""


def role_of(node):
    return node.get_role_name() or ""


def is_showing(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def text_of(node):
    """The node's text (text interface), else its name."""
    text = node.get_text_iface()
    if text is not None:
        return text.get_text(0, text.get_character_count())
    return name_of(node)


def is_checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def is_selected(node):
    return node.get_state_set().contains(Atspi.StateType.SELECTED)


def action_names(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(index) for index in range(action.get_n_actions())]


def do_action(node, *names):
    """Runs the first of the named accessibility actions (case-insensitive) that the node offers."""
    available = [name.lower() for name in action_names(node)]
    for wanted in names:
        if wanted.lower() in available:
            node.get_action_iface().do_action(available.index(wanted.lower()))
            return
    raise DriverError(f"{role_of(node)} '{name_of(node)}' offers none of {names}; it has {available}")


def press(node):
    do_action(node, "Press", "press", "click", "activate")


def toggle(node):
    do_action(node, "Toggle", "Press", "click")


def set_text(node, text):
    """Replaces the text of an editable node through the editable-text interface."""
    editable = node.get_editable_text_iface()
    if editable is None:
        raise DriverError(f"{role_of(node)} '{name_of(node)}' has no editable text; use type_keys")
    editable.set_text_contents(text)


def focus(node):
    component = node.get_component_iface()
    if component is None or not component.grab_focus():
        raise DriverError(f"cannot focus {role_of(node)} '{name_of(node)}'")


def type_keys(text):
    """Types text into the focused widget by synthesised key events."""
    Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)


def type_text(node, text, timeout=5):
    """Types text into a node: focuses it, then synthesised keys (Qt Quick text fields offer no
    editable-text interface, so this is the way to enter text into them). When the node shows its
    text, each key waits for the previous one to arrive: characters outside the keyboard map are
    typed through a borrowed key code, and a later character must not take it over too early."""
    focus(node)
    wait_until(lambda: node.get_state_set().contains(Atspi.StateType.FOCUSED), 5, f"focus on '{name_of(node)}'")
    if node.get_text_iface() is None:
        type_keys(text)
        return
    for character in text:
        before = text_of(node)
        type_keys(character)
        try:
            wait_until(lambda: text_of(node) != before, timeout, f"'{character}' to arrive in '{name_of(node)}'")
        except DriverError:
            # The keyboard went elsewhere meanwhile (a closing sheet hands it back to the list):
            # take it back once and type the character again.
            focus(node)
            wait_until(lambda: node.get_state_set().contains(Atspi.StateType.FOCUSED), 5, f"focus on '{name_of(node)}'")
            type_keys(character)
            wait_until(lambda: text_of(node) != before, timeout, f"'{character}' to arrive in '{name_of(node)}'")


class AtspiApp:
    """One launched app process and its accessible application."""

    def __init__(self, process, timeout=DEFAULT_TIMEOUT):
        self.process = process
        self.application = wait_until(self._find_application, timeout,
                                      f"the accessible application of pid {process.pid}")

    @classmethod
    def launch(cls, argv, env=None, timeout=DEFAULT_TIMEOUT):
        process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        try:
            return cls(process, timeout)
        except BaseException:
            cls._stop(process)
            raise

    def _find_application(self):
        if self.process.poll() is not None:
            error = self.process.stderr.read().decode(errors="replace")
            raise DriverError(f"the app exited with status {self.process.returncode} before it appeared:\n{error}")
        desktop = Atspi.get_desktop(0)
        for application in _children(desktop):
            try:
                if application.get_process_id() == self.process.pid:
                    return application
            except gi.repository.GLib.Error:
                continue
        return None

    def nodes(self, role=None, name=None, showing_only=True):
        """Every node of the app's tree matching role and name (exact), showing ones by default."""
        Atspi.Accessible.clear_cache(self.application)
        found = []
        for node in _walk(self.application):
            try:
                if role is not None and role_of(node) != role:
                    continue
                if name is not None and name_of(node) != name:
                    continue
                if showing_only and not is_showing(node):
                    continue
            except gi.repository.GLib.Error:
                continue  # gone while the tree was walked (a closing sheet, a reused row)
            found.append(node)
        return found

    def find(self, role=None, name=None, timeout=DEFAULT_TIMEOUT):
        """Waits for the first node matching role and name."""
        def first():
            matches = self.nodes(role, name)
            return matches[0] if matches else None
        return wait_until(first, timeout, f"{role or 'any role'} named '{name}'")

    def wait_gone(self, role=None, name=None, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: not self.nodes(role, name), timeout, f"{role or 'node'} '{name}' to disappear")

    def dump(self):
        """The app's tree as indented lines of role 'name' (for failure messages)."""
        lines = []

        def visit(node, depth):
            lines.append(f"{'  ' * depth}{role_of(node)} '{name_of(node)}'")
            for child in _children(node):
                visit(child, depth + 1)
        visit(self.application, 0)
        return "\n".join(lines)

    press = staticmethod(press)
    toggle = staticmethod(toggle)
    set_text = staticmethod(set_text)
    type_text = staticmethod(type_text)
    text_of = staticmethod(text_of)

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop(self):
        """Ends the app; returns its (stdout, stderr) as text."""
        self._stop(self.process)
        out, err = self.process.communicate()
        return out.decode(errors="replace"), err.decode(errors="replace")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def display_state():
    """Where the pointer and the keyboard focus are and which windows are up, for a failure's report."""
    lines = []
    for command in (["xdotool", "getmouselocation"], ["xdotool", "getwindowfocus", "getwindowname"],
                    ["xwininfo", "-root", "-tree"]):
        try:
            result = subprocess.run(command, capture_output=True, text=True, timeout=5)
            lines.append(f"$ {' '.join(command)}\n{result.stdout}{result.stderr}")
        except (OSError, subprocess.TimeoutExpired) as error:
            lines.append(f"$ {' '.join(command)}: {error}")
    return "\n".join(lines)


def run_steps(argv, env, steps, timeout=DEFAULT_TIMEOUT):
    """Launches argv in env and runs steps(app). On a failure the app's tree goes to stderr; the
    app is always ended and its own stderr forwarded, and returned."""
    app = AtspiApp.launch(argv, env=env, timeout=timeout)
    err = ""
    try:
        steps(app)
    except (DriverError, AssertionError):
        print(app.dump(), file=sys.stderr)
        print(display_state(), file=sys.stderr)
        raise
    finally:
        _, err = app.stop()
        sys.stderr.write(err)
    return err


def run_app(argv, steps, timeout=DEFAULT_TIMEOUT):
    """run_steps with a fresh home."""
    with TemporaryHome() as home:
        return run_steps(argv, home.environment(), steps, timeout)
