#!/usr/bin/env bash
# WebKitWebDriver starts this in place of the program: it runs the real
# program with the driver's arguments and records its pid and exit status,
# which the tests cannot otherwise see.
#
# With ZARP_E2E_PRIVATE_BUS=1 the program gets a session bus of its own that
# ends with it. Left to itself, GTK autolaunches a session bus through X11
# that detaches and outlives the program, and the bus starts the
# accessibility bus beside it: two daemons left per run.
date +%s%3N > "$ZARP_E2E_STATE/started-ms"
bus=
if [ "${ZARP_E2E_PRIVATE_BUS:-}" = 1 ]; then
  address_file="$ZARP_E2E_STATE/bus-address"
  # The daemon prints its address once it accepts connections.
  dbus-daemon --session --nofork --print-address=3 3>"$address_file" &
  bus=$!
  until [ -s "$address_file" ]; do
    if ! kill -0 "$bus" 2>/dev/null; then
      echo "launch-app: the private session bus did not start" >&2
      exit 1
    fi
    sleep 0.02
  done
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
fi
unset ZARP_E2E_PRIVATE_BUS
"$ZARP_E2E_APP" "$@" &
pid=$!
echo "$pid" > "$ZARP_E2E_STATE/pid"
trapped=0
trap 'trapped=1; kill -TERM "$pid" 2>/dev/null' TERM INT
while :; do
  trapped=0
  wait "$pid"
  status=$?
  # wait returns early when a trapped signal arrives; go on waiting then.
  # (Asking the pid with kill -0 instead could match a reused pid.)
  [ "$trapped" -eq 1 ] || break
done
# The services the bus started for the program end when it goes.
if [ -n "$bus" ]; then
  kill -TERM "$bus" 2>/dev/null
  wait "$bus"
fi
# Written whole and then renamed, so a reader never sees an empty file.
echo "$status" > "$ZARP_E2E_STATE/status.tmp"
mv "$ZARP_E2E_STATE/status.tmp" "$ZARP_E2E_STATE/status"
# A test that loses its session learns here whether the program ended, and how.
if [ "$status" -ne 0 ]; then
  if [ "$status" -gt 128 ]; then
    echo "launch-app: zarp-calendar (pid $pid) ended by signal $((status - 128))" >&2
  else
    echo "launch-app: zarp-calendar (pid $pid) exited with status $status" >&2
  fi
fi
exit "$status"
