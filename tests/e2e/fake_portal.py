"""A stand-in for the desktop portal on the test's session bus (org.freedesktop.portal.Desktop):
the Settings interface (color-scheme) and the FileChooser interface, served from a thread of its
own so that the test can go on driving the app meanwhile.

    with FakePortal(color_scheme=1) as portal:
        ...
        portal.set_color_scheme(2)   # emits SettingChanged
"""

import threading

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"

SETTINGS_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


class FakePortal:
    def __init__(self, color_scheme=None, file_chooser=None):
        """color_scheme: the number Read answers, or None for "not found". file_chooser: a
        function (method, parent_window, title, options) -> (response, results) or None to
        leave the FileChooser unanswered."""
        self.color_scheme = color_scheme
        self.file_chooser = file_chooser
        self.requests = []  # (method, parent_window, title, options) of the file chooser
        self.reads = 0
        self._ready = threading.Event()
        self._loop = None
        self._connection = None
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("the fake portal did not start")
        if self._error:
            raise RuntimeError(self._error)
        return self

    def __exit__(self, *exc):
        if self._connection and not self._error:
            for registration in self._registrations:
                self._connection.unregister_object(registration)
            self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "ReleaseName", GLib.Variant("(s)", (NAME,)), GLib.VariantType("(u)"),
                                       Gio.DBusCallFlags.NONE, -1, None)
        if self._loop:
            self._loop.quit()
        self._thread.join(10)

    def set_color_scheme(self, value):
        self.color_scheme = value
        self._connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                                     GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                            GLib.Variant("u", value))))

    def _serve(self):
        self._error = None
        self._registrations = []
        context = self._context = GLib.MainContext()
        context.push_thread_default()
        try:
            self._connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            info = Gio.DBusNodeInfo.new_for_xml(SETTINGS_XML)
            self._registrations = [self._connection.register_object(PATH, interface, self._call, self._property, None)
                                   for interface in info.interfaces]
            reply = self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                               "RequestName", GLib.Variant("(su)", (NAME, 4)),
                                               GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
            if reply.unpack()[0] != 1:
                self._error = f"could not own {NAME}"
        except GLib.Error as error:
            self._error = str(error)
        self._loop = GLib.MainLoop(context)
        self._ready.set()
        if not self._error:
            self._loop.run()
        context.pop_thread_default()

    def _property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 2 if interface.endswith("Settings") else 3)

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Read":
            self.reads += 1
            namespace, key = parameters.unpack()
            if namespace != "org.freedesktop.appearance" or key != "color-scheme" or self.color_scheme is None:
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
                return
            # As the real portal does: the value wrapped in a second variant.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", self.color_scheme)),)))
            return
        if method in ("OpenFile", "SaveFile"):
            parent, title, options = parameters.unpack()
            self.requests.append((method, parent, title, options))
            token = options.get("handle_token", "t")
            unique = sender[1:].replace(".", "_")
            handle = f"/org/freedesktop/portal/desktop/request/{unique}/{token}"
            invocation.return_value(GLib.Variant("(o)", (handle,)))
            if self.file_chooser is None:
                return
            response, results = self.file_chooser(method, parent, title, options)
            variants = {key: value for key, value in results.items()}
            source = GLib.timeout_source_new(50)
            source.set_callback(lambda *_: self._respond(handle, response, variants))
            source.attach(self._context)
            return
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _respond(self, handle, response, results):
        self._connection.emit_signal(None, handle, "org.freedesktop.portal.Request", "Response",
                                     GLib.Variant("(ua{sv})", (response, results)))
        return False
