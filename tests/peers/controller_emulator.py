#!/usr/bin/python3
"""A Divezor controller stand-in for the peer tests.

Listens on 127.0.0.1 (--address) at a free TCP port, prints that port as its first stdout
line and answers every connection the way --mode says (see MODES). It ends when stdin closes
or when it is killed, so it never outlives the test process that started it.

With --discovery it stands for --controllers controllers at once instead: it answers the
discovery query on UDP at --udp-address:--udp-port with one reply per controller (host name,
MAC, URL of that controller's status.xml), and prints the UDP port as its first line. Each
controller has its own status.xml server on --address at a free TCP port, answering as
--mode says. In --hostname, --devicename and --fwver, "{i}" stands for the controller's
number, counted from --first (1).
"""

import argparse
import selectors
import socket
import sys
import threading
import time

MODES = {
    "plain": "status.xml in one send, then close",
    "chunked": "status.xml with chunked transfer coding",
    "unauthorized": "a 401 UNAUTHORIZED reply",
    "pieces": "status.xml cut into --pieces parts sent --gap-ms apart",
    "delayed": "status.xml after --delay-ms",
    "silent": "read the request, never answer, keep the connection open",
    "close": "accept and close at once, reading nothing",
    "large": "a reply of exactly --size bytes",
    "trickle": "a reply of exactly --size bytes cut into --pieces parts sent --gap-ms apart",
    "echo": "read exactly --size bytes and send them back unchanged",
    "endless": "a reply header, then pieces of --size bytes --gap-ms apart, without end",
}

LINE_ENDS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}
MAC_FORMS = {
    "colon": lambda octets: ":".join(f"{o:02X}" for o in octets),
    "hyphen": lambda octets: "-".join(f"{o:02X}" for o in octets),
    "point": lambda octets: ".".join(f"{o:02X}" for o in octets),
    "lower-hyphen": lambda octets: "-".join(f"{o:02x}" for o in octets),
}
DISCOVERY_QUERY = b"Discovery: Who is out there?"

HEADER_END = b"\r\n\r\n"
REQUEST_SILENCE = 1.0  # seconds without bytes that end a request lacking an empty line


class Controller:
    """One emulated controller: its number, names, MAC and status.xml server."""

    def __init__(self, args, number):
        self.number = number
        self.hostname = args.hostname.replace("{i}", str(number))
        self.devicename = args.devicename.replace("{i}", str(number))
        self.fwver = args.fwver.replace("{i}", str(number))
        self.octets = [0x00, 0x04, 0xA3, (number >> 16) & 255, (number >> 8) & 255, number & 255]
        self.listener = None

    def mac(self, form="colon"):
        return MAC_FORMS[form](self.octets)

    def url(self):
        host, port = self.listener.getsockname()[:2]
        return f"http://{host}:{port}/status.xml"

    def discovery_reply(self, args):
        end = LINE_ENDS[args.line_end]
        return (self.hostname + end + self.mac(args.mac_form) + end + self.url() + end).encode(
            "latin-1")

    def renumbered(self, args, number):
        """The same controller under another number (its own name and MAC, this one's URL)."""
        other = Controller(args, number)
        other.listener = self.listener
        return other


def status_body(args, controller):
    return (
        '<?xml version="1.0" encoding="utf-8"?>\r\n'
        "<status>\r\n"
        f"<DEVICENAME>{controller.devicename}</DEVICENAME>\r\n"
        f"<FWVER>{controller.fwver}</FWVER>\r\n"
        f"<HOSTNAME>{controller.hostname}</HOSTNAME>\r\n"
        f"<MAC>{controller.mac()}</MAC>\r\n"
        "<IN1>0</IN1>\r\n<IN2>1</IN2>\r\n<OUT1>0</OUT1>\r\n<OUT2>0</OUT2>\r\n"
        "</status>\r\n"
    ).encode("latin-1")


def http_reply(status, headers, body):
    head = f"HTTP/1.1 {status}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers)
    return head.encode("latin-1") + b"\r\n" + body


def status_reply(args, controller):
    body = status_body(args, controller)
    return http_reply("200 OK", [("Content-Type", "text/xml"),
                                 ("Content-Length", len(body)),
                                 ("Connection", "close")], body)


def chunked_reply(args, controller, chunk_size=40):
    body = status_body(args, controller)
    coded = b""
    for i in range(0, len(body), chunk_size):
        part = body[i:i + chunk_size]
        coded += b"%x\r\n" % len(part) + part + b"\r\n"
    coded += b"0\r\n\r\n"
    return http_reply("200 OK", [("Content-Type", "text/xml"),
                                 ("Transfer-Encoding", "chunked"),
                                 ("Connection", "close")], coded)


def unauthorized_reply():
    return http_reply("401 UNAUTHORIZED", [("WWW-Authenticate", 'Basic realm="Divezor"'),
                                           ("Content-Length", 0),
                                           ("Connection", "close")], b"")


def large_reply(size):
    def head_for(length_text):
        return http_reply("200 OK", [("Content-Type", "text/plain"),
                                     ("Content-Length", length_text),
                                     ("Connection", "close")], b"")
    # The header holds the body's length, so try each width of that number; where a width
    # step skips the size, one more blank before the number (allowed there) fills the gap.
    fixed = len(head_for(""))
    for width in range(1, 21):
        body_size = size - fixed - width
        length_text = str(body_size).rjust(width)
        if body_size >= 0 and len(length_text) == width and width - len(str(body_size)) <= 1:
            break
    else:
        raise SystemExit(f"--size {size} is smaller than the reply header")
    pattern = b"0123456789abcdef"
    body = (pattern * (body_size // len(pattern) + 1))[:body_size]
    return head_for(length_text) + body


def receive(conn, complete, silence):
    """Reads until complete(data) holds, the peer closes or `silence` seconds pass quietly."""
    conn.settimeout(silence)
    data = b""
    while not complete(data):
        try:
            part = conn.recv(65536)
        except socket.timeout:
            break
        if not part:
            break
        data += part
    return data


def read_request(conn):
    """Reads an HTTP request up to the empty line that ends its header."""
    return receive(conn, lambda data: HEADER_END in data, REQUEST_SILENCE)


def hold_open(conn, seconds):
    """Keeps the connection open, reading and dropping whatever comes, for `seconds`."""
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        conn.settimeout(left)
        try:
            if not conn.recv(65536):
                return
        except socket.timeout:
            return


def send_in_pieces(conn, reply, args):
    step = -(-len(reply) // args.pieces)
    for i in range(0, len(reply), step):
        if i:
            time.sleep(args.gap_ms / 1000)
        conn.sendall(reply[i:i + step])


def serve_tcp(conn, args, controller):
    mode = args.mode
    if mode == "close":
        return
    if mode == "echo":
        conn.sendall(receive(conn, lambda data: len(data) >= args.size, 5.0))
        return
    read_request(conn)
    if mode == "silent":
        hold_open(conn, 3600)
        return
    if mode == "delayed":
        time.sleep(args.delay_ms / 1000)
    if mode in ("plain", "delayed"):
        conn.sendall(status_reply(args, controller))
    elif mode == "chunked":
        conn.sendall(chunked_reply(args, controller))
    elif mode == "unauthorized":
        conn.sendall(unauthorized_reply())
    elif mode == "large":
        conn.sendall(large_reply(args.size))
    elif mode == "pieces":
        send_in_pieces(conn, status_reply(args, controller), args)
    elif mode == "trickle":
        send_in_pieces(conn, large_reply(args.size), args)
    elif mode == "endless":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        piece = (b"0123456789abcdef" * (args.size // 16 + 1))[:args.size]
        while True:  # ends when the client goes and the send fails
            conn.sendall(piece)
            if args.gap_ms:
                time.sleep(args.gap_ms / 1000)
    hold_open(conn, args.keep_open_ms / 1000)


def handle(conn, args, controller):
    with conn:
        try:
            serve_tcp(conn, args, controller)
        except OSError:
            pass  # the client went away; nothing to tell it


def accept_loop(controllers, args):
    """Accepts on every controller's listener; each connection is served on its own thread."""
    with selectors.DefaultSelector() as selector:
        for controller in controllers:
            selector.register(controller.listener, selectors.EVENT_READ, controller)
        while True:
            for key, _ in selector.select():
                conn, _ = key.fileobj.accept()
                threading.Thread(target=handle, args=(conn, args, key.data), daemon=True).start()


NOISE = b"noise"  # a datagram too short to be an answer


def keep_answering(responder, controllers, args, to):
    """Every --repeat-ms, a short datagram and the answers again (with --repeat-new, from
    controllers never seen before), until --repeat-for seconds have passed."""
    deadline = time.monotonic() + args.repeat_for
    count = len(controllers)
    round_number = 0
    while time.monotonic() + args.repeat_ms / 1000 < deadline:
        time.sleep(args.repeat_ms / 1000)
        round_number += 1
        responder.sendto(NOISE, to)
        for controller in controllers:
            if args.repeat_new:
                controller = controller.renumbered(args, controller.number + round_number * count)
            responder.sendto(controller.discovery_reply(args), to)


def answer_queries(responder, controllers, args):
    """Answers each exact discovery query, from whichever address it came."""
    while True:
        query, sender = responder.recvfrom(65536)
        if query != DISCOVERY_QUERY:
            continue
        if args.echo:
            responder.sendto(query, sender)
        to = (args.broadcast_to, sender[1]) if args.answer_to == "broadcast" else sender
        for _ in range(2 if args.twice else 1):
            for controller in controllers:
                responder.sendto(controller.discovery_reply(args), to)
                if args.answer_gap_us:
                    time.sleep(args.answer_gap_us / 1e6)
        if args.repeat_ms:
            threading.Thread(target=keep_answering, args=(responder, controllers, args, to),
                             daemon=True).start()


def listen_tcp(address):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((address, 0))
    listener.listen(64)
    return listener


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="modes:\n" + "\n".join(f"  {k:13} {v}" for k, v in MODES.items()))
    parser.add_argument("--mode", choices=MODES, default="plain")
    parser.add_argument("--devicename", default="DIV280")
    parser.add_argument("--fwver", default="1.4.2")
    parser.add_argument("--pieces", type=int, default=4)
    parser.add_argument("--gap-ms", type=int, default=30)
    parser.add_argument("--delay-ms", type=int, default=1500)
    parser.add_argument("--size", type=int, default=256)
    parser.add_argument("--keep-open-ms", type=int, default=0,
                        help="after a reply, keep the connection open this long before closing")
    parser.add_argument("--address", default="127.0.0.1",
                        help="where the status.xml servers listen and what their URLs name")
    parser.add_argument("--discovery", action="store_true",
                        help="answer the discovery query on UDP (see above)")
    parser.add_argument("--udp-address", default="127.0.0.2",
                        help="where the discovery query is awaited (0.0.0.0 for broadcasts)")
    parser.add_argument("--udp-port", type=int, default=0, help="0: a free port")
    parser.add_argument("--controllers", type=int, default=1)
    parser.add_argument("--first", type=int, default=1,
                        help="the number of the first controller (its MAC ends with it)")
    parser.add_argument("--answer-to", choices=("sender", "broadcast"), default="sender",
                        help="answer the query's sender, or --broadcast-to at the sender's port")
    parser.add_argument("--broadcast-to", default="255.255.255.255")
    parser.add_argument("--hostname", default="DIVEZOR-EMU")
    parser.add_argument("--mac-form", choices=MAC_FORMS, default="colon")
    parser.add_argument("--line-end", choices=LINE_ENDS, default="crlf")
    parser.add_argument("--twice", action="store_true", help="answer every query twice")
    parser.add_argument("--answer-gap-us", type=int, default=0,
                        help="microseconds between one controller's answer and the next, as a "
                             "network's own pace spreads answers sent at once (0: none)")
    parser.add_argument("--echo", action="store_true",
                        help="send the 28-byte query back before answering it")
    parser.add_argument("--repeat-ms", type=int, default=0,
                        help="after answering, send a short datagram and the answers again "
                             "this often (0: never)")
    parser.add_argument("--repeat-for", type=float, default=60.0,
                        help="seconds after a query that the repeats stop")
    parser.add_argument("--repeat-new", action="store_true",
                        help="each repeat comes from controllers never seen before")
    args = parser.parse_args()
    if args.mode in ("large", "trickle"):
        large_reply(args.size)  # refuse a size too small before printing the port

    controllers = [Controller(args, n)
                   for n in range(args.first, args.first + max(args.controllers, 1))]
    if not args.discovery:
        del controllers[1:]
    for controller in controllers:
        controller.listener = listen_tcp(args.address)
    threading.Thread(target=accept_loop, args=(controllers, args), daemon=True).start()
    if args.discovery:
        responder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        responder.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        # Several emulators may await broadcast queries at one port.
        responder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        responder.bind((args.udp_address, args.udp_port))
        threading.Thread(target=answer_queries, args=(responder, controllers, args),
                         daemon=True).start()
        print(responder.getsockname()[1], flush=True)
    else:
        print(controllers[0].listener.getsockname()[1], flush=True)

    # Ends with the parent: its end of our stdin closes when it exits, however it exits.
    sys.stdin.buffer.read()


if __name__ == "__main__":
    main()
