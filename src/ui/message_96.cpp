// Catalogue message 96. The earlier build links message_96_early.cpp in its place.
extern const char kMessage96[];
const char kMessage96[] = "EIS ERROR-> CAN'T FIND TESTNAME IN FILE";
