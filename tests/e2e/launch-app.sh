#!/usr/bin/env bash
# WebKitWebDriver starts this in place of the program: it runs the real
# program with the driver's arguments and records its pid and exit status,
# which the tests cannot otherwise see, and a copy of its stderr (the lines a
# start reports) in the file "stderr" there.
date +%s%3N > "$ZARP_E2E_STATE/started-ms"
"$ZARP_E2E_APP" "$@" 2> >(tee -a "$ZARP_E2E_STATE/stderr" >&2) &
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
