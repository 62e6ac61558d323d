#!/usr/bin/python3
"""A local SMTP server for the mail tests, on 127.0.0.1 only.

Stores every message it accepts as one file in the store folder (NNNNNN.eml, the envelope in an
X-Test-Envelope line before the message), and can refuse chosen recipients (550) or put them off (450), refuse messages larger than a limit, stop taking mail
after a number of messages, hang up right after a message's data, offer STARTTLS (or speak TLS
from the start) with a given certificate, and ask for a login. Writes
the port it listens on into the port file once it is ready, and stops on SIGTERM or after
--max-seconds. Runs with Debian's /usr/bin/python3 and its python3-aiosmtpd. The time each
message arrives (seconds since the epoch) is added as a line to arrivals.txt in the store
folder, so that a test can tell the pace it was sent at; --slow-down N answers the first N
recipients 451 (the provider's "slow down"); --smtputf8 offers SMTPUTF8 (RFC 6531), without
which an address with accents is refused. It offers PIPELINING (RFC 2920), as servers commonly
do, unless --no-pipelining.

Usage: smtp-test-server.py --store DIR --port-file FILE [--refuse ADDRESS]... [--defer ADDRESS]...
           [--drop-after N] [--hang-up-after-data N] [--size-limit BYTES]
           [--tls-cert FILE --tls-key FILE [--implicit-tls]]
           [--slow-down N] [--smtputf8] [--no-pipelining] [--max-seconds S]
The login, when asked for, comes from QOR_TEST_SMTP_USER and QOR_TEST_SMTP_PASSWORD.
"""
import argparse
import asyncio
import os
import signal
import ssl
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, args):
        self.store = args.store
        self.refuse = {a.lower() for a in args.refuse}
        self.defer = {a.lower() for a in args.defer}
        self.refusal_text = args.refusal_text
        self.drop_after = args.drop_after
        self.hang_up_after_data = args.hang_up_after_data
        self.accepted = len([n for n in os.listdir(self.store) if n.endswith(".eml")])
        self.accepted_here = 0
        self.started_here = 0
        self.slow_down = args.slow_down
        self.pipelining = not args.no_pipelining

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        # Counted when a message starts, so that connections at once never take more.
        if self.drop_after is not None and self.started_here >= self.drop_after:
            # The server goes away: the connection ends with no answer.
            server.transport.abort()
            return "421 closing"
        self.started_here += 1
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            if self.refusal_text is not None:
                return "550 " + self.refusal_text
            return "550 5.1.1 <%s>: no such mailbox here" % address
        if address.lower() in self.defer:
            return "450 4.2.1 <%s>: mailbox busy, try again later" % address
        if self.slow_down > 0:
            self.slow_down -= 1
            return "451 4.7.1 too many messages, slow down"

        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.accepted += 1
        self.accepted_here += 1
        name = "%06d.eml" % self.accepted
        temporary = os.path.join(self.store, "." + name)
        with open(temporary, "wb") as f:
            f.write(("X-Test-Envelope: %s %s\r\n" % (envelope.mail_from,
                                                     " ".join(envelope.rcpt_tos))).encode())
            f.write(envelope.original_content)
        os.rename(temporary, os.path.join(self.store, name))
        with open(os.path.join(self.store, "arrivals.txt"), "a") as f:
            f.write("%.3f\n" % time.time())
        if (self.hang_up_after_data is not None
                and self.accepted_here == self.hang_up_after_data + 1):
            # Delivered, but the client never hears so.
            server.transport.abort()
        return "250 2.0.0 queued as %d" % self.accepted


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == user and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)
    return check


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--defer", action="append", default=[])
    parser.add_argument("--refusal-text")
    parser.add_argument("--drop-after", type=int)
    parser.add_argument("--hang-up-after-data", type=int)
    parser.add_argument("--size-limit", type=int, default=33554432)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--slow-down", type=int, default=0)
    parser.add_argument("--smtputf8", action="store_true")
    parser.add_argument("--no-pipelining", action="store_true")
    parser.add_argument("--max-seconds", type=float, default=600)
    args = parser.parse_args()

    handler = Handler(args)
    user = os.environ.get("QOR_TEST_SMTP_USER")
    password = os.environ.get("QOR_TEST_SMTP_PASSWORD", "")

    tls = None
    if args.tls_cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    def protocol():
        if user:
            return SMTP(handler, data_size_limit=args.size_limit, tls_context=tls,
                        authenticator=authenticator(user, password),
                        auth_required=True, auth_require_tls=False)
        return SMTP(handler, data_size_limit=args.size_limit,
                    tls_context=None if args.implicit_tls else tls,
                    enable_SMTPUTF8=args.smtputf8)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        protocol, "127.0.0.1", 0, ssl=tls if args.implicit_tls else None))
    port = server.sockets[0].getsockname()[1]
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % port)
    os.rename(temporary, args.port_file)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.call_later(args.max_seconds, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
