#!/usr/bin/env bash
# Starts or stops both real servers of the network tests, the private Dovecot POP3 server
# and the SMTP sink, in FOLDER; the test fixtures net_servers_start and net_servers_stop.
# The start makes the TLS tests' certificates first (make_certs.sh, in FOLDER/certs).
#
#   servers.sh start FOLDER   writes FOLDER/certs, FOLDER/dovecot.env and FOLDER/smtp.env
#   servers.sh stop FOLDER
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
if (($# != 2)); then
  echo "usage: $0 start|stop FOLDER" >&2
  exit 2
fi

case $1 in
  start)
    "$here/make_certs.sh" "$2/certs" || exit 1
    "$here/dovecot.sh" start "$2" || exit 1
    if ! "$here/smtp_sink.sh" start "$2"; then
      "$here/dovecot.sh" stop "$2"
      exit 1
    fi
    ;;
  stop)
    status=0
    "$here/dovecot.sh" stop "$2" || status=1
    "$here/smtp_sink.sh" stop "$2" || status=1
    exit $status
    ;;
  *)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
