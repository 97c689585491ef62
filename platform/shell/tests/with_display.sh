#!/bin/sh
# Runs a command on the current display, or on a private Xvfb when there is
# none; either way on a session bus of its own that ends with the command
# (GTK would otherwise autolaunch one through X11 that outlives the test, and
# the accessibility bus with it) and without the accessibility bridge.
export NO_AT_BRIDGE=1
if [ -n "$DISPLAY" ]; then exec dbus-run-session -- "$@"; fi
exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$@"
