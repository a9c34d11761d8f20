# A synthesizer whose output level is set under SOURce:POWer in volts, and whose
# frequency is written with its suffix glued on.
role = synth
match = EXAMPLE,SYN-2000
FREQ = SOUR:FREQ:CW {}HZ
AMPL = SOUR:POW:LEV:IMM:AMPL {}VRMS
OUT = OUTP:STAT {}
