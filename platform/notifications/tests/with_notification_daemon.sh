#!/bin/sh
# Runs the given command on a private session bus with a notification daemon
# (python3-dbusmock's template), which records the calls it receives.
exec dbus-run-session -- sh -c '
  /usr/bin/python3 -m dbusmock --session -t notification_daemon >/dev/null 2>&1 &
  gdbus wait --session --timeout 20 org.freedesktop.Notifications || exit 1
  "$@"
' sh "$@"
