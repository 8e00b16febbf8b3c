#!/usr/bin/python3
"""Captures the fuzz targets' seeds from the project's real peers, on loopback only.

  capture_seeds.py SEEDS_DIR

Writes one file per captured message into SEEDS_DIR/<target>/:
  push       what curl sends to the push server (XML and JSON, plain and chunked) and a GET
  chunked    what the controller emulator answers to a status.xml request (plain, chunked,
             401); the probe reader reads the same replies
  discovery  the emulator's answers to the discovery query (each line end and MAC form)
  modbus     pymodbus's Modbus TCP replies (values, exception) and the same PDUs as RTU frames

Run it again after a peer changes; the files are kept in the repository.
"""
import os
import socket
import struct
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "peers")
QUERY = b"Discovery: Who is out there?"

sys.path.insert(0, PEERS)
from modbus_rtu_misbehaving import crc16  # noqa: E402  (the peers' own Modbus CRC)


def save(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data)


def start_peer(arguments):
    """Starts a peer script that prints its port first and ends when its stdin closes."""
    process = subprocess.Popen(["/usr/bin/python3"] + arguments, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE)
    port = int(process.stdout.readline())
    return process, port


def read_request(connection):
    """A whole request: its header block and a Content-Length or chunked body."""
    data = b""
    connection.settimeout(5)
    while True:
        end = data.find(b"\r\n\r\n")
        if end >= 0:
            header = data[:end].lower()
            body = data[end + 4:]
            if b"chunked" in header:
                if body.endswith(b"0\r\n\r\n"):
                    return data
            elif b"content-length:" in header:
                length = int(header.split(b"content-length:")[1].split(b"\r\n")[0])
                if len(body) >= length:
                    return data
            else:
                return data
        piece = connection.recv(65536)
        if not piece:
            return data
        data += piece


def capture_push(folder):
    sink = socket.socket()
    sink.bind(("127.0.0.1", 0))
    sink.listen()
    url = "http://127.0.0.1:%d/push" % sink.getsockname()[1]
    xml = ('<?xml version="1.0" encoding="utf-8"?>\r\n<status><ID>0004A3B1C2D3</ID>'
           "<KEY>k7Qx</KEY><DEVICENAME>Boiler room</DEVICENAME><IN1>21.5</IN1></status>")
    json = ('{"ID": "0004A3B1C2D4","KEY": "k7Qx","DEVICENAME": "Pump 2","IN1": "21.5",'
            '"UPTIME": "123456"}')
    runs = {
        "curl_xml": ["-H", "Content-Type: text/xml", "--data-binary", xml],
        "curl_xml_chunked": ["-H", "Transfer-Encoding: chunked", "--data-binary", xml],
        "curl_json": ["-H", "Content-Type: application/json", "--data-binary", json],
        "curl_json_chunked": ["-H", "Transfer-Encoding: chunked", "--data-binary", json],
        "curl_get": [],
    }
    for name, options in runs.items():
        captured = {}

        def serve():
            connection, _ = sink.accept()
            captured["request"] = read_request(connection)
            connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nset FIN\r\n")
            connection.close()

        server = threading.Thread(target=serve)
        server.start()
        subprocess.run(["curl", "-s", "-o", "/dev/null", "--max-time", "10", "-H", "Expect:"]
                       + options + [url], check=False)
        server.join(10)
        save(folder, name, captured.get("request", b""))
    sink.close()


def capture_http(folder):
    for mode in ("plain", "chunked", "unauthorized"):
        process, port = start_peer([os.path.join(PEERS, "controller_emulator.py"),
                                    "--mode", mode])
        with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
            connection.sendall(b"GET /status.xml?a=admin:pomyx HTTP/1.1\r\n\r\n")
            reply = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    break
                reply += piece
        process.stdin.close()
        process.wait(10)
        save(folder, "status_" + mode, reply)


def capture_discovery(folder):
    forms = [("crlf", "colon"), ("lf", "hyphen"), ("cr", "point"), ("crlf", "lower-hyphen")]
    for line_end, mac_form in forms:
        process, port = start_peer([os.path.join(PEERS, "controller_emulator.py"),
                                    "--discovery", "--controllers", "1",
                                    "--line-end", line_end, "--mac-form", mac_form])
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as query:
            query.settimeout(5)
            query.sendto(QUERY, ("127.0.0.2", port))
            reply, _ = query.recvfrom(65536)
        process.stdin.close()
        process.wait(10)
        save(folder, "reply_%s_%s" % (line_end, mac_form), reply)


def capture_modbus(folder):
    process, port = start_peer([os.path.join(PEERS, "modbus_server.py"), "--tcp"])
    requests = {
        "read_holding_0_10": (3, 0, 10),
        "read_input_2_4": (4, 2, 4),
        "read_holding_6_4": (3, 6, 4),
        "read_illegal_address": (3, 1000, 8),
    }
    with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
        for number, (name, (function, address, count)) in enumerate(requests.items(), 1):
            pdu = struct.pack(">BHH", function, address, count)
            connection.sendall(struct.pack(">HHHB", number, 0, len(pdu) + 1, 1) + pdu)
            reply = connection.recv(65536)
            save(folder, "tcp_" + name, reply)
            rtu = reply[6:]  # unit and PDU, as a serial device answers
            save(folder, "rtu_" + name, rtu + crc16(rtu))
    process.stdin.close()
    process.wait(10)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    seeds = sys.argv[1]
    capture_push(os.path.join(seeds, "push"))
    capture_http(os.path.join(seeds, "chunked"))
    capture_discovery(os.path.join(seeds, "discovery"))
    capture_modbus(os.path.join(seeds, "modbus"))


if __name__ == "__main__":
    main()
