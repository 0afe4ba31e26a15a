# SPDX-License-Identifier: MIT
"""The calls that reached the mocked system services on the private system bus."""

import os
import shutil


class Bus:
    """The private system bus of tests/support/system_bus.sh and its mocks' logs."""

    NM = "org.freedesktop.NetworkManager"

    def __init__(self):
        self.dir = os.environ.get("OTBOY_SYSTEM_BUS_DIR")
        self._bus = None

    def _connection(self):
        if self._bus is None:
            import dbus  # only cases with a bus need it

            self._bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
        return self._bus

    def add_connections(self, connections):
        """Active connections in the NetworkManager mock, each on a device of its own:
        [(id, type, interface)]; gives their active-connection paths in that order."""
        import uuid

        import dbus

        bus = self._connection()
        mock = dbus.Interface(bus.get_object(self.NM, "/org/freedesktop"),
                              "org.freedesktop.DBus.Mock")
        settings = dbus.Interface(
            bus.get_object(self.NM, "/org/freedesktop/NetworkManager/Settings"),
            "org.freedesktop.NetworkManager.Settings")
        paths = []
        for index, (name, kind, interface) in enumerate(connections):
            device = mock.AddEthernetDevice(f"mock_Device{index}", interface, 100)
            setting = settings.AddConnection(dbus.Dictionary({
                "connection": dbus.Dictionary({
                    "id": dbus.String(name),
                    "type": dbus.String(kind),
                    "uuid": dbus.String(str(uuid.uuid4())),
                }, signature="sv")
            }, signature="sa{sv}"))
            paths.append(str(mock.AddActiveConnection([device], setting, "/", f"Active{index}",
                                                      dbus.UInt32(2))))
        return paths

    def calls(self, template, method):
        """[(time, arguments)] of each call of `method` logged by the mock."""
        if self.dir is None:
            return []
        path = os.path.join(self.dir, f"{template}.log")
        if not os.path.exists(path):
            return []
        found = []
        with open(path, encoding="utf-8", errors="replace") as logged:
            for line in logged:
                parts = line.rstrip("\n").split(" ", 2)
                if len(parts) >= 2 and parts[1] == method:
                    found.append((float(parts[0]), parts[2] if len(parts) > 2 else ""))
        return found

    def all_calls(self):
        """Every call that matters here, by any mock, in time order."""
        wanted = [("networkmanager", "DeactivateConnection"), ("logind", "PowerOff"),
                  ("logind", "Reboot"), ("systemd", "StartUnit"), ("systemd", "PowerOff")]
        result = []
        for template, method in wanted:
            for t, args in self.calls(template, method):
                result.append((t, f"{template}.{method}", args))
        return sorted(result)

    def keep_logs(self, folder):
        if self.dir and os.path.isdir(self.dir):
            for name in os.listdir(self.dir):
                if name.endswith(".log"):
                    shutil.copy(os.path.join(self.dir, name), folder)
