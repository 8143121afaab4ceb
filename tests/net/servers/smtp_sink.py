#!/usr/bin/python3
"""An SMTP server on loopback for the network tests that keeps every message it accepts.

Message N (counting from 1 in FOLDER) is stored as N.eml, the DATA text exactly as it
arrived with the dot-stuffing undone and CR LF kept, and N.envelope, lines of the form
"helo: NAME", "mail_from: ADDRESS" and one "rcpt_to: ADDRESS" per recipient. N.envelope
is written last, so its presence means the message is complete.

A recipient whose local part begins with "refuse" is refused with 550, so tests can see
how a client handles a partly refused envelope.

When it listens, the server writes its port to the port file (written whole, then
renamed), and its pid to the pid file. SIGTERM and SIGINT stop it.

With --cert and --key two more servers store into the same folder, both requiring
authentication (AUTH PLAIN or LOGIN with --user and --password): one offers STARTTLS and
AUTH only after it (its port goes to --starttls-port-file), the other speaks TLS from the
first byte (--tls-port-file). The envelope of an authenticated message has an "auth: USER"
line.
"""

import argparse
import asyncio
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class RecordingSMTP(SMTP):
    # Stored messages must be the client's bytes, whatever their line lengths.
    line_length_limit = 1 << 20


def write_whole(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as file:
        file.write(data)
    os.replace(temporary, path)


def as_bytes(text):
    # aiosmtpd decodes commands as UTF-8 and keeps undecodable bytes as surrogates.
    return text.encode("utf-8", "surrogateescape")


class Sink:
    def __init__(self, folder):
        self.folder = folder

    def next_number(self):
        numbers = [int(name.split(".")[0]) for name in os.listdir(self.folder)
                   if name.endswith(".envelope") and name.split(".")[0].isdigit()]
        return max(numbers, default=0) + 1

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return f"550 5.1.1 <{address}>: Recipient address rejected"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        number = self.next_number()
        base = os.path.join(self.folder, str(number))
        write_whole(base + ".eml", envelope.original_content)
        lines = [b"helo: " + as_bytes(session.host_name or ""),
                 b"mail_from: " + as_bytes(envelope.mail_from or "")]
        lines += [b"rcpt_to: " + as_bytes(address) for address in envelope.rcpt_tos]
        if session.authenticated:
            lines.append(b"auth: " + bytes(session.auth_data.login))
        write_whole(base + ".envelope", b"\n".join(lines) + b"\n")
        return f"250 2.0.0 Ok: queued as {number}"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        good = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
                and auth_data.password == password.encode())
        return AuthResult(success=good, handled=False, auth_data=auth_data)
    return check


async def serve_tls(arguments, sink, loop):
    """The STARTTLS and the implicit TLS server; returns them."""
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(arguments.cert, arguments.key)
    check = authenticator(arguments.user, arguments.password)
    starttls = await loop.create_server(
        lambda: RecordingSMTP(sink, hostname="brisko-sink", data_size_limit=None, timeout=60,
                              tls_context=context, require_starttls=True, auth_required=True,
                              auth_require_tls=True, authenticator=check),
        host="127.0.0.1", port=0)
    # The session of a server that is TLS from the first byte does not know it is secured.
    implicit = await loop.create_server(
        lambda: RecordingSMTP(sink, hostname="brisko-sink", data_size_limit=None, timeout=60,
                              auth_required=True, auth_require_tls=False, authenticator=check),
        host="127.0.0.1", port=0, ssl=context)
    write_whole(arguments.starttls_port_file, f"{starttls.sockets[0].getsockname()[1]}\n".encode())
    write_whole(arguments.tls_port_file, f"{implicit.sockets[0].getsockname()[1]}\n".encode())
    return [starttls, implicit]


async def serve(arguments):
    os.makedirs(arguments.folder, exist_ok=True)
    sink = Sink(arguments.folder)
    loop = asyncio.get_running_loop()
    # A fixed host name: looking up the machine's name may wait on a resolver.
    server = await loop.create_server(
        lambda: RecordingSMTP(sink, hostname="brisko-sink", data_size_limit=None, timeout=60),
        host="127.0.0.1", port=arguments.port)
    servers = [server]
    if arguments.cert:
        servers += await serve_tls(arguments, sink, loop)
    stopped = asyncio.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        loop.add_signal_handler(signal_number, stopped.set)
    port = server.sockets[0].getsockname()[1]
    write_whole(arguments.pid_file, f"{os.getpid()}\n".encode())
    write_whole(arguments.port_file, f"{port}\n".encode())
    await stopped.wait()
    for each in servers:
        each.close()
        await each.wait_closed()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--folder", required=True, help="where messages are stored")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--pid-file", required=True)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--cert", help="the TLS servers' certificate (PEM)")
    parser.add_argument("--key", help="its key")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="")
    parser.add_argument("--starttls-port-file")
    parser.add_argument("--tls-port-file")
    asyncio.run(serve(parser.parse_args()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
