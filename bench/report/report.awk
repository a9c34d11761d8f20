# The same report in awk: the same field splitting and the same step columns, for comparison.
BEGIN { FS = ";"; page = 0 }
$1 == "SH" { inst = $2; serial = $3; name = $4; station = $8; user = $10; start = $11; nt = 0; ns = 0; next }
$1 == "TH" { nt++; tname[nt] = $2; tstart[nt] = $3; tstatus[nt] = ""; tend[nt] = ""; first[nt] = ns + 1; next }
$1 == "D"  { ns++; step[ns] = $0; last[nt] = ns; next }
$1 == "TF" { tstatus[nt] = $2; tend[nt] = $4; next }
$1 == "SF" {
  if (page++) printf "\f"
  printf "\n\nInstrument:    %-15s\tStart Date/Time:    %s\n", inst, start
  printf "Serial Number: %-15s\tEnd Date/Time:      %s\n", serial, $3
  printf "Sequence Name: %-15s\tSequence Pass/Fail: %s\n", name, ($2 == "1:PASS" ? "PASS" : "FAIL")
  printf "VELK Station:  %-15s\tUser:               %s\n", station, user
  for (t = 1; t <= nt; t++) {
    printf "\n================================================================================\n\n"
    printf "       Test Name:        %s\n       Start Date/Time:  %s\n", tname[t], tstart[t]
    printf "       End Date/Time:    %s\n       Test Exit Status: %s\n\n", tend[t], tstatus[t]
    printf "       Step Description           Low        Measured        Hi       Units Fail\n"
    printf "----------------------------- ------------ ------------ ------------ ------ ----\n"
    for (s = first[t]; s <= last[t]; s++) {
      split(step[s], f, ";")
      printf "%-29.29s %12.12s %12.12s %12.12s %6.6s %4.4s\n", f[10], f[6], f[4], f[8], f[5], (f[2] ~ /^P/ ? "PASS" : "FAIL")
    }
  }
  next
}
END { printf "\f" }
