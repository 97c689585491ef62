#!/usr/bin/env bash
# WebKitWebDriver starts this in place of the program: it runs the real
# program with the driver's arguments and records its pid and exit status,
# which the tests cannot otherwise see.
date +%s%3N > "$ZARP_E2E_STATE/started-ms"
"$ZARP_E2E_APP" "$@" &
pid=$!
echo "$pid" > "$ZARP_E2E_STATE/pid"
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT
while :; do
  wait "$pid"
  status=$?
  # wait returns early when a trapped signal arrives; go on waiting then.
  kill -0 "$pid" 2>/dev/null || break
done
echo "$status" > "$ZARP_E2E_STATE/status"
exit "$status"
