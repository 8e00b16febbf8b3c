#!/usr/bin/python3
"""A Divezor controller stand-in for the peer tests.

Listens on 127.0.0.1 at a free TCP port, prints that port as its first stdout line and
answers every connection the way --mode says (see MODES). It ends when stdin closes or
when it is killed, so it never outlives the test process that started it.
"""

import argparse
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
}

HEADER_END = b"\r\n\r\n"
REQUEST_SILENCE = 1.0  # seconds without bytes that end a request lacking an empty line


def status_body(args):
    return (
        '<?xml version="1.0" encoding="utf-8"?>\r\n'
        "<status>\r\n"
        f"<DEVICENAME>{args.devicename}</DEVICENAME>\r\n"
        f"<FWVER>{args.fwver}</FWVER>\r\n"
        "<HOSTNAME>DIVEZOR-EMU</HOSTNAME>\r\n"
        "<MAC>00:04:A3:00:00:01</MAC>\r\n"
        "<IN1>0</IN1>\r\n<IN2>1</IN2>\r\n<OUT1>0</OUT1>\r\n<OUT2>0</OUT2>\r\n"
        "</status>\r\n"
    ).encode("latin-1")


def http_reply(status, headers, body):
    head = f"HTTP/1.1 {status}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers)
    return head.encode("latin-1") + b"\r\n" + body


def status_reply(args):
    body = status_body(args)
    return http_reply("200 OK", [("Content-Type", "text/xml"),
                                 ("Content-Length", len(body)),
                                 ("Connection", "close")], body)


def chunked_reply(args, chunk_size=40):
    body = status_body(args)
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


def serve_tcp(conn, args):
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
        conn.sendall(status_reply(args))
    elif mode == "chunked":
        conn.sendall(chunked_reply(args))
    elif mode == "unauthorized":
        conn.sendall(unauthorized_reply())
    elif mode == "large":
        conn.sendall(large_reply(args.size))
    elif mode == "pieces":
        send_in_pieces(conn, status_reply(args), args)
    elif mode == "trickle":
        send_in_pieces(conn, large_reply(args.size), args)
    hold_open(conn, args.keep_open_ms / 1000)


def handle(conn, args):
    with conn:
        try:
            serve_tcp(conn, args)
        except OSError:
            pass  # the client went away; nothing to tell it


def accept_loop(listener, args):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn, args), daemon=True).start()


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
    args = parser.parse_args()
    if args.mode in ("large", "trickle"):
        large_reply(args.size)  # refuse a size too small before printing the port

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=accept_loop, args=(listener, args), daemon=True).start()
    print(listener.getsockname()[1], flush=True)

    # Ends with the parent: its end of our stdin closes when it exits, however it exits.
    sys.stdin.buffer.read()


if __name__ == "__main__":
    main()
