#!/usr/bin/python3
"""A pymodbus server with a small known register map, for the Modbus tests.

  --tcp          serve Modbus TCP on 127.0.0.1 and a free port; print the port
  --rtu DEVICE   serve Modbus RTU (19200 8N1) on DEVICE, one end of a pty pair; print "ready"

Unit 1, holding and input registers alike, addresses counted from 0:

  0      10
  1      -10
  2..3   10.0 as a single, high word first
  4..5   1.5 as a single, high word first
  6..9   "Divezor" and a zero byte
  10..17 23.75 as a single in the byte arrangements ABCD, DCBA, BADC, CDAB (two words each)
  18..25 -123456789 as a 32-bit integer in the same four arrangements
  26..41 1234.5678 as a double in ABCDEFGH, HGFEDCBA, BADCFEHG, GHEFCDAB (four words each)

An arrangement names, from the first byte sent, which byte of the big-endian value
(A the most significant) goes there: struct packs the value and the letters reorder it.

Every other address answers with exception 2, "Illegal data address".
The process ends when its standard input closes or when it is killed.
"""
import argparse
import asyncio
import logging
import struct
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer


ARRANGEMENTS_32 = ("ABCD", "DCBA", "BADC", "CDAB")
ARRANGEMENTS_64 = ("ABCDEFGH", "HGFEDCBA", "BADCFEHG", "GHEFCDAB")


def arranged(big_endian, arrangement):
    sent = bytes(big_endian[ord(letter) - ord("A")] for letter in arrangement)
    return list(struct.unpack(">%dH" % (len(sent) // 2), sent))


def registers():
    words = [10, (-10) & 0xFFFF]
    for value in (10.0, 1.5):
        words += struct.unpack(">HH", struct.pack(">f", value))
    words += struct.unpack(">4H", b"Divezor\0")
    for pattern, value in ((">f", 23.75), (">i", -123456789)):
        for arrangement in ARRANGEMENTS_32:
            words += arranged(struct.pack(pattern, value), arrangement)
    for arrangement in ARRANGEMENTS_64:
        words += arranged(struct.pack(">d", 1234.5678), arrangement)
    return words


def context():
    block = lambda: ModbusSequentialDataBlock(0, registers())
    slave = ModbusSlaveContext(hr=block(), ir=block(), zero_mode=True)
    return ModbusServerContext(slaves={1: slave}, single=False)


async def stdin_closed():
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


async def serve_tcp():
    server = ModbusTcpServer(context(), address=("127.0.0.1", 0))
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print(server.server.sockets[0].getsockname()[1], flush=True)
    await stdin_closed()
    await server.shutdown()
    task.cancel()


async def serve_rtu(device):
    server = ModbusSerialServer(context(), framer=ModbusRtuFramer, port=device,
                                baudrate=19200, bytesize=8, parity="N", stopbits=1)
    await server.start()
    print("ready", flush=True)
    await stdin_closed()
    await server.shutdown()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tcp", action="store_true")
    parser.add_argument("--rtu", metavar="DEVICE")
    args = parser.parse_args()
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    asyncio.run(serve_rtu(args.rtu) if args.rtu else serve_tcp())


if __name__ == "__main__":
    main()
