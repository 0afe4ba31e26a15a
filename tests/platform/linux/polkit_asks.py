# SPDX-License-Identifier: MIT
"""python-dbusmock template: a polkit authority that would ask for a password for
every action (authorized no, challenge yes), or with {"authorized": true} grants it."""
import dbus

BUS_NAME = "org.freedesktop.PolicyKit1"
MAIN_OBJ = "/org/freedesktop/PolicyKit1/Authority"
MAIN_IFACE = "org.freedesktop.PolicyKit1.Authority"
SYSTEM_BUS = True


def load(mock, parameters):
    authorized = bool(parameters.get("authorized", False))
    mock.AddMethods(MAIN_IFACE, [
        ("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})",
         f"ret = ({authorized}, {not authorized}, dbus.Dictionary({{}}, signature='ss'))"),
    ])
