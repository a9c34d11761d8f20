# An independent SCPI client for the rack's DMM that velkdut serves: python3-pyvisa with
# its pure-Python backend over a raw socket. The unit is set up over RFC 2217
# (python3-serial) between the readings, so the DMM is seen to follow the rack.
# Usage: pyvisa_client.py DMM_PORT DUT_PORT. Prints one "name: value" line per check.
import sys

import pyvisa
import serial

rm = pyvisa.ResourceManager("@py")
dmm = rm.open_resource("TCPIP::127.0.0.1::%s::SOCKET" % sys.argv[1],
                       read_termination="\n", write_termination="\n", timeout=5000)
print("idn: %s" % dmm.query("*IDN?"), flush=True)
dmm.write("*RST")
dmm.write("*CLS")
print("err: %s" % dmm.query("SYST:ERR?"), flush=True)
dmm.write("NO:SUCH:COMMAND")
print("err: %s" % dmm.query("SYSTem:ERRor?"), flush=True)
print("err: %s" % dmm.query("SYST:ERR?"), flush=True)

unit = serial.serial_for_url("rfc2217://127.0.0.1:%s" % sys.argv[2],
                             baudrate=4800, rtscts=True, timeout=5)


def unit_sets(command):
    # The unit's answer to a query behind the command: the command was taken by then.
    unit.write(command.encode() + b";mcalconstant?137\r\n")
    unit.readline()


unit_sets("setcvr attn/gnd:0;setcvr attn/gnd:3;setcvr dac:4095")
print("plus: %.4f" % float(dmm.query("MEAS:VOLT:DC?")), flush=True)
unit_sets("setcvr dac:0")
print("minus: %.4f" % float(dmm.query("READ?")), flush=True)
print("err: %s" % dmm.query("SYST:ERR?"), flush=True)
unit.close()
dmm.close()
