#!/bin/sh
# Runs a command on the current display, or on a private Xvfb when there is
# none; either way on a session bus of its own that ends with the command
# (GTK would otherwise autolaunch one through X11 that outlives the test, and
# the accessibility bus with it) and without the accessibility bridge.
export NO_AT_BRIDGE=1
# NO_AT_BRIDGE reaches only GTK's bridge: WebKit and Qt ask the session bus
# for the accessibility bus themselves, and each test's session would start
# a launcher of its own whose socket is named after the display, not the
# session, so tests on one display took over and removed each other's bus.
# Qt connects to that bus synchronously on the main thread: a bus that
# stopped answering held the shell's loop (no page call answered, not even
# the test's watchdog ran) until the bus answered again or went away. An
# address where nothing listens keeps every test off any bus.
export AT_SPI_BUS_ADDRESS=unix:path=/dev/null/no-accessibility-bus
if [ -n "$DISPLAY" ]; then exec dbus-run-session -- "$@"; fi
exec xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- "$@"
