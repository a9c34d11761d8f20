#!/usr/bin/python3
"""A scripted serial device behind python3-serial's RFC 2217 server side, on 127.0.0.1.

Usage: rfc2217_peer.py LIFE_SECONDS
Prints "port N" once listening, then one line per thing the client did to the line:
"baud N", "break on", "break off MS", "rts on|off", "line TEXT" (other than ASCII as \\xNN). Lines the client sends:
  PING    -> answers "PONG", 0xFF, CR LF (0xFF must cross the telnet escaping)
  CTSOFF  -> drops CTS, raises it again half a second later
  BYE     -> closes the connection
Serves one connection and ends after LIFE_SECONDS whatever happens.
"""
import socket
import sys
import time

import serial.rfc2217 as rfc2217

T_END = time.monotonic() + float(sys.argv[1])


def say(*words):
    print(*words, flush=True)


class Device:
    """What PortManager drives: settings as attributes, modem lines as properties."""
    bytesize, parity, stopbits, rtscts, xonxoff = 8, 'N', 1, False, False
    dsr, ri, cd = True, False, True

    def __init__(self):
        self._baud = 9600
        self._brk = False
        self._brk_at = 0.0
        self._rts = True
        self.dtr = True
        self.cts = True

    @property
    def baudrate(self):
        return self._baud

    @baudrate.setter
    def baudrate(self, value):
        self._baud = value
        say("baud", value)

    @property
    def break_condition(self):
        return self._brk

    @break_condition.setter
    def break_condition(self, on):
        now = time.monotonic()
        if on and not self._brk:
            self._brk_at = now
            say("break on")
        if not on and self._brk:
            say("break off", int((now - self._brk_at) * 1000))
        self._brk = on

    @property
    def rts(self):
        return self._rts

    @rts.setter
    def rts(self, value):
        self._rts = value
        say("rts", "on" if value else "off")

    def reset_input_buffer(self):
        pass

    def reset_output_buffer(self):
        pass


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(max(0.1, T_END - time.monotonic()))
say("port", srv.getsockname()[1])
try:
    conn, _ = srv.accept()
except socket.timeout:
    sys.exit(1)
conn.settimeout(0.05)
dev = Device()
link = Connection(conn)
pm = rfc2217.PortManager(dev, link)
line = b""
cts_back_at = None
while time.monotonic() < T_END:
    try:
        data = conn.recv(4096)
    except socket.timeout:
        data = None
    if data == b"":
        break
    if data:
        for b in pm.filter(data):
            line += b
            if not line.endswith(b"\r\n"):
                continue
            text = line[:-2]
            line = b""
            say("line", text.decode("ascii", "backslashreplace"))
            if text == b"PING":
                link.write(b"".join(pm.escape(b"PONG\xff\r\n")))
            elif text == b"CTSOFF":
                dev.cts = False
                pm.check_modem_lines()
                cts_back_at = time.monotonic() + 0.5
            elif text == b"BYE":
                conn.close()
                sys.exit(0)
    if cts_back_at is not None and time.monotonic() >= cts_back_at:
        dev.cts = True
        pm.check_modem_lines()
        cts_back_at = None
conn.close()
