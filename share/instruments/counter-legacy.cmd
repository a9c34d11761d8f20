# A counter of the older command style: no INPut subsystem, the reading fetched.
role = counter
match = EXAMPLE,CNT-100*
AVE = ARM:COUN {}
COUP = COUP {}
LEVEL = LEV:AUTO ONCE
TERM = IMP {}
READ = :FETC:FREQ?
