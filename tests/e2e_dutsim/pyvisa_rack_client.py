# An independent SCPI client for the rack's counter, RF synthesizer and time-mark
# generator that velkdut serves: python3-pyvisa with its pure-Python backend over raw
# sockets. The unit is talked to over RFC 2217 (python3-serial) after the synthesizer was
# set, so velkdut's bench (its -v lines) shows the rack following the instrument.
# Usage: pyvisa_rack_client.py COUNTER_PORT SYNTH_PORT TMG_PORT DUT_PORT.
# Prints one "name: value" line per check.
import sys

import pyvisa
import serial

rm = pyvisa.ResourceManager("@py")


def instrument(port):
    return rm.open_resource("TCPIP::127.0.0.1::%s::SOCKET" % port, read_termination="\n",
                            write_termination="\n", timeout=5000)


counter, synth, tmg = (instrument(p) for p in sys.argv[1:4])
for name, i in (("counter", counter), ("synth", synth), ("tmg", tmg)):
    print("%s idn: %s" % (name, i.query("*IDN?")), flush=True)
    print("%s err: %s" % (name, i.query("SYST:ERR?")), flush=True)

synth.write("FREQ 100 MHZ")
synth.write("VOLT 700 MVRMS")
print("synth: %s" % synth.query("FREQ?;VOLT?;OUTP?"), flush=True)
print("synth err: %s" % synth.query("SYST:ERR?"), flush=True)
print("counter: %.0f" % float(counter.query("MEAS:FREQ?")), flush=True)

unit = serial.serial_for_url("rfc2217://127.0.0.1:%s" % sys.argv[4],
                             baudrate=4800, rtscts=True, timeout=5)


def unit_asks(command):
    unit.write(command.encode() + b"\r\n")
    return unit.readline().decode().strip()


print("unit: %s" % unit_asks("mcalconstant?137"), flush=True)

tmg.write("PULS:PER 1E-4")
print("tmg: %s" % tmg.query("PULS:PER?;FREQ?"), flush=True)
print("counter: %.0f" % float(counter.query("READ?")), flush=True)
counter.write("INP:COUP DC")
counter.write("INP:IMP 50")
print("counter input: %s" % counter.query("INP:COUP?;INP:IMP?"), flush=True)
synth.write("FREQ 7 GHZ")
print("synth err: %s" % synth.query("SYST:ERR?"), flush=True)
unit.close()
for i in (counter, synth, tmg):
    i.close()
