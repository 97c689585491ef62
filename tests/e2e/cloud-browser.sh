#!/bin/sh
# A "browser" for the cloud's web sign-in in end-to-end tests: follows the
# fake web application's "/login" redirect to the program's loopback
# callback, reaching the fake's test hosts the way the program does (its
# connect-to entries and test CA, from the environment it hands over).
set -f
connect=""
for entry in $ZARP_TEST_ONLY_CONNECT_TO; do connect="$connect --connect-to $entry"; done
exec curl --silent --location --output /dev/null --max-time 30 --cacert "$ZARP_TEST_ONLY_CA_FILE" $connect "$1"
