# An independent RFC 2217 client for velkdut: python3-serial's own implementation.
# Usage: pyserial_client.py PORT. Prints one "name: value" line per check.
import sys
import time

import serial

s = serial.serial_for_url("rfc2217://127.0.0.1:%s" % sys.argv[1],
                          baudrate=4800, rtscts=True, timeout=5)
print("cts: %s" % s.cts, flush=True)
s.write(b"version?main\r\n")
print("version: %r" % s.readline(), flush=True)
s.write(b"init\r\n")
got = b""
end = time.monotonic() + 5
while b" STBYTE 66 " not in got and time.monotonic() < end:
    got += s.read(1)
print("srq: %r" % got, flush=True)
s.write(b"EVENT?\r\n")
print("event: %r" % s.readline(), flush=True)
s.write(b"mcalconstant 136: 205,137: 4321.000000;mcalconstant?136,137\r\n")
print("constants: %r" % s.readline(), flush=True)
s.close()
