// Catalogue message 96 as the earlier build spells it. Linked into velktest-early as an
// object of its own, so the library's message_96.cpp is not.
extern const char kMessage96[];
const char kMessage96[] = "EIS ERROR-> CAN'T FIND TESTAME IN FILE";
