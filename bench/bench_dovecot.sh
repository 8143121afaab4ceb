# A private Dovecot POP3 server on loopback for the benchmarks, sourced by bench_net.sh and
# bench_receive.sh: the user "bench" with the password "benchpw" (the reference programs log in
# so) holds the files of the array `messages` as messages 1..count, in their order.
# start_dovecot DIR [CERTS] sets `port` and `dovecot_pid`; with CERTS, a folder made by
# tests/net/servers/make_certs.sh, it serves POP3S with its "good" certificate on `tls_port`
# too. stop_dovecot ends it.

listening() { [[ -n $(ss -Hltn "sport = :$1") ]]; }

stop_dovecot() {
  [[ -n $dovecot_pid ]] || return 0
  kill -TERM "$dovecot_pid" 2>/dev/null || true
  local waited
  for ((waited = 0; waited < 100; waited++)); do
    [[ -d /proc/$dovecot_pid ]] || break
    sleep 0.1
  done
  kill -KILL "$dovecot_pid" 2>/dev/null || true
  dovecot_pid=
}

start_dovecot() {
  local dovecot_dir=$1 certs=${2:-} internal login owner maildir size i tries candidate waited ssl
  local count=${#messages[@]}
  # As root, Dovecot's own users serve the mail and the mailbox belongs to nobody (mail owned
  # by uid 0 is refused); otherwise everything runs as the caller.
  if ((EUID == 0)); then
    internal=dovecot login=dovenull owner=nobody:nogroup
  else
    internal=$(id -un) login=$(id -un) owner=$(id -un):$(id -gn)
  fi
  rm -rf -- "$dovecot_dir"
  maildir=$dovecot_dir/home/bench/Maildir
  mkdir -p -- "$dovecot_dir"/{run,state,log} "$maildir"/{cur,new,tmp}
  # File names carry the size (S=, W=; the corpus has CR LF lines, so both are the file size)
  # and sort in corpus order, so message N is the N-th corpus file.
  for ((i = 0; i < count; i++)); do
    size=$(stat -c %s -- "${messages[i]}")
    cp -- "${messages[i]}" "$maildir/cur/$((1700000000 + i)).M${i}P1.bench,S=$size,W=$size:2,"
  done
  chown -R "$owner" -- "$dovecot_dir/home"
  port=
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    candidate=$(shuf -i 20000-32000 -n 1)
    if ! listening "$candidate"; then port=$candidate; break; fi
  done
  [[ -n $port ]] || { echo "$0: no free port" >&2; exit 1; }
  tls_port=0
  ssl="ssl = no"
  if [[ -n $certs ]]; then
    for tries in 1 2 3 4 5 6 7 8 9 10; do
      candidate=$(shuf -i 20000-32000 -n 1)
      if ((candidate != port)) && ! listening "$candidate"; then tls_port=$candidate; break; fi
    done
    ((tls_port)) || { echo "$0: no free port" >&2; exit 1; }
    ssl=$(printf 'ssl = yes\nssl_cert = <%s\nssl_key = <%s' "$certs/good.pem" "$certs/good.key")
  fi
  cat >"$dovecot_dir/dovecot.conf" <<EOF
protocols = pop3
listen = 127.0.0.1
base_dir = $dovecot_dir/run
state_dir = $dovecot_dir/state
log_path = $dovecot_dir/log/dovecot.log
$ssl
disable_plaintext_auth = no
auth_mechanisms = plain login
first_valid_uid = 1
default_internal_user = $internal
default_internal_group = $internal
default_login_user = $login
mail_location = maildir:~/Maildir
# RETR must not rename files (the seen flag), so that every run sees the same mailbox.
pop3_no_flag_updates = yes
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dovecot_dir/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $dovecot_dir/users
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $tls_port
    ssl = yes
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
}
service anvil {
  chroot =
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
  printf 'bench:{PLAIN}benchpw:%s:%s::%s::\n' "$(id -u "${owner%%:*}")" "$(getent group "${owner##*:}" | cut -d: -f3)" \
    "$dovecot_dir/home/bench" >"$dovecot_dir/users"
  chmod 0640 "$dovecot_dir/users"
  ((EUID == 0)) && chgrp dovecot "$dovecot_dir/users"
  # Dovecot keeps the descriptors it inherits: a pipe here would hold this script forever.
  /usr/sbin/dovecot -c "$dovecot_dir/dovecot.conf" </dev/null >>"$dovecot_dir/log/stdout.log" 2>&1
  for ((waited = 0; waited < 50; waited++)); do
    [[ -s $dovecot_dir/run/master.pid ]] && dovecot_pid=$(<"$dovecot_dir/run/master.pid")
    [[ -n $dovecot_pid ]] && listening "$port" && break
    sleep 0.1
  done
  if ! listening "$port"; then
    echo "$0: Dovecot did not start; its log follows" >&2
    cat "$dovecot_dir/log/stdout.log" "$dovecot_dir/log/dovecot.log" >&2 2>/dev/null || true
    exit 1
  fi
}
