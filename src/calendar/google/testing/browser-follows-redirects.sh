#!/bin/sh
# A "browser" for end-to-end tests: xdg-open runs $BROWSER with the sign-in
# address; this follows the fake consent page's redirect to the program's
# loopback callback, which completes the sign-in.
exec curl --silent --location --output /dev/null --max-time 30 "$1"
