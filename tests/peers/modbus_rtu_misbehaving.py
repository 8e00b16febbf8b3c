#!/usr/bin/python3
"""A Modbus RTU slave that misbehaves on purpose, for what a real server will not do.

  modbus_rtu_misbehaving.py DEVICE    DEVICE is one end of a pty pair; prints "ready"

It takes every 8-byte request as a read of two registers and picks its behaviour by the
register address of the request (its CRC is not checked):

  1  answers 01 03 04 00 0A FF F6 with a good CRC at once
  2  answers 01 03 02 00 0A 38 44: the CRC's high byte is off by one (good: 38 43)
  3  answers the reply of 1 in two pieces: 6 bytes, a 300 ms pause, the last 3 bytes
  4  answers the reply of 1 after 20 ms, well within the 100 ms the client waits
  5  answers the reply of 1 after 400 ms, when the client has given up
  6  never falls silent: a byte every 20 ms for 60 s, or until its standard input closes
  other addresses get no answer

The process ends when its standard input closes or when it is killed.
"""
import os
import select
import sys
import termios
import time
import tty


# Read holding registers, two registers 000A FFF6, and its CRC 1B 87 as pymodbus's
# computeCRC gives it.
GOOD = bytes.fromhex("010304000AFFF6" "1B87")


def answer(fd, register):
    if register == 1:
        os.write(fd, GOOD)
    elif register == 2:
        os.write(fd, bytes.fromhex("010302000A3844"))
    elif register == 3:
        os.write(fd, GOOD[:6])
        time.sleep(0.3)
        os.write(fd, GOOD[6:])
    elif register == 4:
        time.sleep(0.02)
        os.write(fd, GOOD)
    elif register == 5:
        time.sleep(0.4)
        os.write(fd, GOOD)
    elif register == 6:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            os.write(fd, b"\x55")
            readable, _, _ = select.select([sys.stdin], [], [], 0.02)
            if readable and not sys.stdin.buffer.read1(1):
                return


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    print("ready", flush=True)
    pending = b""
    while True:
        readable, _, _ = select.select([fd, sys.stdin], [], [])
        if sys.stdin in readable and not sys.stdin.buffer.read1(1):
            break
        if fd in readable:
            pending += os.read(fd, 256)
            while len(pending) >= 8:
                request, pending = pending[:8], pending[8:]
                answer(fd, int.from_bytes(request[2:4], "big"))
    os.close(fd)


if __name__ == "__main__":
    main()
