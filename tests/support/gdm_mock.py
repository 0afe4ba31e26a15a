# SPDX-License-Identifier: MIT
"""A python-dbusmock template that stands in for GDM on the system bus: GNOME
Shell offers its lock screen only when a display manager answers there."""

import dbus

BUS_NAME = "org.gnome.DisplayManager"
MAIN_OBJ = "/org/gnome/DisplayManager/Manager"
MAIN_IFACE = "org.gnome.DisplayManager.Manager"
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        "Version": parameters.get("Version", "43.0"),
    }, signature="sv"))
