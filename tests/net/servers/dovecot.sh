#!/usr/bin/env bash
# A private Dovecot POP3 server on loopback for the network tests: its own configuration,
# user, mailbox and logs inside FOLDER, never the system's mail setup.
#
#   dovecot.sh start FOLDER          start (stopping a stale instance first); writes FOLDER/dovecot.env
#   dovecot.sh stop FOLDER           stop and wait until the server is gone
#   dovecot.sh status FOLDER         exit 0 while the server runs
#   dovecot.sh load FOLDER FILE...   put message files into the mailbox, counted in this order
#   dovecot.sh clear FOLDER          empty the mailbox
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|status|clear FOLDER | load FOLDER FILE..." >&2
  exit 2
}

(($# >= 2)) || usage
action=$1
folder=$(realpath -m -- "$2")
shift 2

mail_user=tester
env_file=$folder/dovecot.env
# Where the instance lives; usually FOLDER/dovecot, see choose_instance_dir.
instance_record=$folder/dovecot.instance

find_tool() {
  local name=$1 dir
  for dir in /usr/sbin /usr/bin /sbin /bin; do
    if [[ -x $dir/$name ]]; then
      echo "$dir/$name"
      return 0
    fi
  done
  command -v "$name" || return 1
}

instance_dir() {
  if [[ -f $instance_record ]]; then
    cat -- "$instance_record"
  fi
}

command_line() {
  tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" || true
}

zombie() {
  grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null
}

# The pid of our running master process, empty when there is none. The pid file may outlive
# the process or name a reused pid, so the command line must name our configuration.
master_pid() {
  local dir=$1 pid
  [[ -n $dir && -f $dir/run/master.pid ]] || return 0
  pid=$(cat -- "$dir/run/master.pid" 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ && $(command_line "$pid") == *"$dir/dovecot.conf"* ]] || return 0
  # An exited master that nobody reaps stays a zombie; it is gone for our purposes.
  zombie "$pid" || echo "$pid"
}

# Our Dovecot's worker processes still alive among the given pids; they carry the master's
# name, "dovecot/NAME", in their command line.
live_workers() {
  local pid
  for pid in "$@"; do
    pid=${pid//[[:space:]]/}
    if [[ $(command_line "$pid") == dovecot/* ]] && ! zombie "$pid"; then
      echo "$pid"
    fi
  done
}

stop_master() {
  local dir=$1 pid waited=0 workers=()
  pid=$(master_pid "$dir")
  [[ -n $pid ]] || return 0
  mapfile -t workers < <(ps -o pid= --ppid "$pid" 2>/dev/null || true)
  kill -TERM "$pid" 2>/dev/null || true
  # The master needs a moment while a login process is starting; 100 steps of 0.1 s.
  while [[ -n $(master_pid "$dir") ]] && ((waited < 100)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if [[ -n $(master_pid "$dir") ]]; then
    echo "dovecot: master $pid ignored SIGTERM, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  # A login process still serving a client outlives the master until that client goes.
  waited=0
  mapfile -t workers < <(live_workers "${workers[@]}")
  while ((${#workers[@]} > 0 && waited < 10)); do
    sleep 0.1
    waited=$((waited + 1))
    mapfile -t workers < <(live_workers "${workers[@]}")
  done
  if ((${#workers[@]} > 0)); then
    kill -KILL "${workers[@]}" 2>/dev/null || true
  fi
}

stop_instance() {
  local dir
  dir=$(instance_dir)
  rm -f -- "$env_file"
  stop_master "$dir"
  # A temporary instance folder (see choose_instance_dir) goes with its server; our own
  # folder stays for its logs until the next start.
  if [[ -n $dir && $dir != "$folder/dovecot" ]]; then
    rm -rf -- "$dir"
  fi
  rm -f -- "$instance_record"
}

# The Debian package's own service must not run beside the tests.
stop_system_service() {
  local pid
  [[ -f /run/dovecot/master.pid ]] || return 0
  pid=$(cat /run/dovecot/master.pid 2>/dev/null) || return 0
  [[ $pid =~ ^[0-9]+$ && -d /proc/$pid ]] || return 0
  echo "dovecot: stopping the system's dovecot service (pid $pid)" >&2
  if command -v service >/dev/null && service dovecot stop >/dev/null 2>&1; then
    return 0
  fi
  if ((EUID == 0)); then
    kill -TERM "$pid" 2>/dev/null || true
  fi
}

# As root, Dovecot's unprivileged processes must reach the passwd file and the mailbox. A
# build tree under a private folder (a checkout in /root) cannot serve, so the instance goes
# to a fresh temporary folder then.
choose_instance_dir() {
  local dir=$folder/dovecot
  if ((EUID == 0)) && ! { runuser -u nobody -- test -x "$folder" &&
      runuser -u dovecot -- test -x "$folder"; } 2>/dev/null; then
    dir=$(mktemp -d "${TMPDIR:-/tmp}/brisko-dovecot.XXXXXX")
    chmod 0755 "$dir"
    if ! runuser -u nobody -- test -x "$dir" 2>/dev/null; then
      rm -rf -- "$dir"
      dir=$(mktemp -d /tmp/brisko-dovecot.XXXXXX)
      chmod 0755 "$dir"
    fi
  fi
  echo "$dir"
}

# The mailbox belongs to `nobody` when we run as root: Dovecot refuses mail owned by uid 0.
mail_owner() {
  if ((EUID == 0)); then
    echo "$(id -u nobody):$(id -g nobody)"
  else
    echo "$(id -u):$(id -g)"
  fi
}

make_mailbox() {
  local maildir=$1
  rm -rf -- "$maildir"
  mkdir -p -- "$maildir/new" "$maildir/cur" "$maildir/tmp"
  if ((EUID == 0)); then
    chown -R "$(mail_owner)" -- "$(dirname -- "$maildir")"
  fi
}

# TLS with the test certificate of make_certs.sh when FOLDER/certs holds it: STLS on the
# plain port and POP3S on a port of its own; without it, plain POP3 only.
ssl_settings() {
  local certs=$folder/certs
  if [[ -f $certs/good.pem && -f $certs/good.key ]]; then
    printf 'ssl = yes\nssl_cert = <%s\nssl_key = <%s\n' "$certs/good.pem" "$certs/good.key"
  else
    echo "ssl = no"
  fi
}

write_config() {
  local dir=$1 port=$2 password=$3 tls_port=$4 internal_user internal_group login_user owner
  if ((EUID == 0)); then
    internal_user=dovecot internal_group=dovecot login_user=dovenull
  else
    internal_user=$(id -un) internal_group=$(id -gn) login_user=$(id -un)
  fi
  owner=$(mail_owner)
  cat >"$dir/dovecot.conf" <<EOF
protocols = pop3
listen = 127.0.0.1
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/log/dovecot.log
$(ssl_settings)
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
first_valid_uid = 1
default_internal_user = $internal_user
default_internal_group = $internal_group
default_login_user = $login_user
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $dir/users
}
mail_location = maildir:~/Maildir
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $tls_port
  }
}
service anvil {
  chroot =
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
  printf '%s:{PLAIN}%s:%s:%s::%s::\n' "$mail_user" "$password" "${owner%%:*}" "${owner##*:}" \
    "$dir/home/$mail_user" >"$dir/users"
  chmod 0640 "$dir/users"
  if ((EUID == 0)); then
    chgrp dovecot "$dir/users"
  fi
}

listening() {
  [[ -n $("$ss" -Hltn "sport = :$1") ]]
}

# A free port below the kernel's range for outgoing connections; the start retries when
# another program takes it first.
pick_port() {
  local port tries
  for ((tries = 0; tries < 10; tries++)); do
    port=$(shuf -i 20000-32000 -n 1)
    if ! listening "$port"; then
      echo "$port"
      return 0
    fi
  done
  echo "dovecot: no free port found" >&2
  return 1
}

start_instance() {
  local dovecot dir port tls_port password attempt waited
  dovecot=$(find_tool dovecot) || {
    echo "dovecot: not installed (Debian package dovecot-pop3d)" >&2
    exit 1
  }
  [[ -x /usr/lib/dovecot/pop3 || -n $(find_tool pop3 2>/dev/null) ]] || {
    echo "dovecot: the POP3 server is not installed (Debian package dovecot-pop3d)" >&2
    exit 1
  }
  ss=$(find_tool ss) || {
    echo "dovecot: ss not found (Debian package iproute2)" >&2
    exit 1
  }
  mkdir -p -- "$folder"
  stop_instance
  stop_system_service

  dir=$(choose_instance_dir)
  echo "$dir" >"$instance_record"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  for ((attempt = 0; attempt < 3; attempt++)); do
    mkdir -p -- "$dir"
    find "$dir" -mindepth 1 -delete
    mkdir -p -- "$dir/run" "$dir/state" "$dir/log"
    port=$(pick_port)
    tls_port=0
    if [[ $(ssl_settings) != "ssl = no" ]]; then
      tls_port=$(pick_port)
    fi
    write_config "$dir" "$port" "$password" "$tls_port"
    make_mailbox "$dir/home/$mail_user/Maildir"
    echo 0 >"$dir/loaded"
    # Dovecot keeps the descriptors it inherits: a pipe here would hold the caller forever.
    "$dovecot" -c "$dir/dovecot.conf" </dev/null >>"$dir/log/stdout.log" 2>&1 || true
    for ((waited = 0; waited < 50; waited++)); do
      if listening "$port" && [[ -n $(master_pid "$dir") ]]; then
        cat >"$env_file.tmp" <<EOF
DOVECOT_HOST=127.0.0.1
DOVECOT_PORT=$port
DOVECOT_TLS_PORT=$tls_port
DOVECOT_USER=$mail_user
DOVECOT_PASSWORD=$password
DOVECOT_MAILDIR=$dir/home/$mail_user/Maildir
DOVECOT_LOG=$dir/log/dovecot.log
EOF
        mv -f -- "$env_file.tmp" "$env_file"
        echo "dovecot: listening on 127.0.0.1:$port (folder $dir)"
        return 0
      fi
      if [[ -z $(master_pid "$dir") ]] && ((waited > 5)); then
        break
      fi
      sleep 0.1
    done
    stop_master "$dir"
    if ! grep -qi 'address already in use' "$dir/log/stdout.log" "$dir/log/dovecot.log" 2>/dev/null; then
      break
    fi
  done
  echo "dovecot: did not start; its log follows" >&2
  cat -- "$dir/log/stdout.log" "$dir/log/dovecot.log" >&2 2>/dev/null || true
  stop_instance
  exit 1
}

running_instance() {
  local dir
  dir=$(instance_dir)
  if [[ -z $(master_pid "$dir") ]]; then
    echo "dovecot: not running in $folder" >&2
    exit 1
  fi
  echo "$dir"
}

# Dovecot numbers new messages in the order of their file names, which begin with a number:
# ten-digit numbers that only grow keep the order of the calls and of the files in a call.
load_messages() {
  local dir maildir count name file
  dir=$(running_instance)
  maildir=$dir/home/$mail_user/Maildir
  count=$(<"$dir/loaded")
  for file in "$@"; do
    count=$((count + 1))
    name=$((1000000000 + count)).M${count}P$$.brisko
    cp -- "$file" "$maildir/tmp/$name"
    if ((EUID == 0)); then
      chown "$(mail_owner)" -- "$maildir/tmp/$name"
    fi
    mv -- "$maildir/tmp/$name" "$maildir/new/$name"
  done
  echo "$count" >"$dir/loaded"
}

case $action in
  start) start_instance ;;
  stop) stop_instance ;;
  status) running_instance >/dev/null ;;
  load)
    (($# >= 1)) || usage
    load_messages "$@"
    ;;
  clear)
    dir=$(running_instance)
    make_mailbox "$dir/home/$mail_user/Maildir"
    ;;
  *) usage ;;
esac
