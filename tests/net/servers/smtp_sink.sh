#!/usr/bin/env bash
# Starts and stops the SMTP sink (smtp_sink.py) for the network tests. Its state, log and
# stored messages live in FOLDER/smtp; the port and message folder go to FOLDER/smtp.env.
#
#   smtp_sink.sh start FOLDER    start (stopping a stale instance first)
#   smtp_sink.sh stop FOLDER     stop and wait until the server is gone
#   smtp_sink.sh status FOLDER   exit 0 while the server runs
#   smtp_sink.sh clear FOLDER    forget the stored messages; numbering starts at 1 again
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|status|clear FOLDER" >&2
  exit 2
}

(($# == 2)) || usage
action=$1
folder=$(realpath -m -- "$2")
here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")

dir=$folder/smtp
messages=$dir/messages
env_file=$folder/smtp.env
python=/usr/bin/python3

# The pid of our running sink, empty when there is none; the command line must name our
# folder, so a reused pid is never taken for ours.
sink_pid() {
  local pid
  [[ -f $dir/pid ]] || return 0
  pid=$(cat -- "$dir/pid" 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  [[ $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" || true) == *"--folder $messages "* ]] || return 0
  grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null || echo "$pid"
}

stop_sink() {
  local pid waited=0
  rm -f -- "$env_file"
  pid=$(sink_pid)
  if [[ -n $pid ]]; then
    kill -TERM "$pid" 2>/dev/null || true
    while [[ -n $(sink_pid) ]] && ((waited < 50)); do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [[ -n $(sink_pid) ]]; then
      echo "smtp_sink: $pid ignored SIGTERM, killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  rm -f -- "$dir/pid" "$dir/port"
}

start_sink() {
  local pid port waited
  if ! [[ -x $python ]] || ! "$python" -c 'import aiosmtpd' 2>/dev/null; then
    echo "smtp_sink: $python with aiosmtpd is missing (Debian package python3-aiosmtpd)" >&2
    exit 1
  fi
  mkdir -p -- "$folder"
  stop_sink
  rm -rf -- "$dir"
  mkdir -p -- "$messages"
  # With the test certificate of make_certs.sh the STARTTLS and TLS servers with AUTH run too.
  local tls_options=() password
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  if [[ -f $folder/certs/good.pem && -f $folder/certs/good.key ]]; then
    tls_options=(--cert "$folder/certs/good.pem" --key "$folder/certs/good.key" --user tester
      --password "$password" --starttls-port-file "$dir/starttls-port" --tls-port-file "$dir/tls-port")
  fi
  # The sink must not hold the caller's output open, or a test runner would wait for it.
  "$python" "$here/smtp_sink.py" --folder "$messages" --port-file "$dir/port" \
    --pid-file "$dir/pid" "${tls_options[@]}" </dev/null >>"$dir/log" 2>&1 &
  pid=$!
  for ((waited = 0; waited < 50; waited++)); do
    if [[ -s $dir/port ]]; then
      port=$(<"$dir/port")
      cat >"$env_file.tmp" <<EOF
SMTP_HOST=127.0.0.1
SMTP_PORT=$port
SMTP_SINK=$messages
SMTP_LOG=$dir/log
SMTP_STARTTLS_PORT=$(cat -- "$dir/starttls-port" 2>/dev/null || echo 0)
SMTP_TLS_PORT=$(cat -- "$dir/tls-port" 2>/dev/null || echo 0)
SMTP_USER=tester
SMTP_PASSWORD=$password
EOF
      mv -f -- "$env_file.tmp" "$env_file"
      echo "smtp_sink: listening on 127.0.0.1:$port (messages in $messages)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "smtp_sink: did not start; its log follows" >&2
  cat -- "$dir/log" >&2 || true
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

case $action in
  start) start_sink ;;
  stop) stop_sink ;;
  status)
    if [[ -z $(sink_pid) ]]; then
      echo "smtp_sink: not running in $folder" >&2
      exit 1
    fi
    ;;
  clear)
    if [[ -d $messages ]]; then
      find "$messages" -mindepth 1 -delete
    fi
    ;;
  *) usage ;;
esac
