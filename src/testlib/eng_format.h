// Numbers with SI prefixes for step messages: 1.5e-7 with 3 digits gives "150n".
#pragma once

// value printed with digits (limited to 1..12) significant digits and the prefix of its
// engineering exponent, "a" (-18) to "E" (18); magnitudes above 1e18 in exponential
// notation, below 1e-18 as zero. The text lives in a static buffer that the next call
// overwrites. Never fails; a value that is not a number gives the C library's text.
const char* eng_format(double value, int digits);
