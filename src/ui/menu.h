// The selection menus and the free text entry: a numbered list in the body area answered
// on the prompt line, validated digit by digit.
//
// No operation here fails: refused keys ring the bell, and F1 leaves any of them through
// the break path.
#pragma once

#include <cstdint>

#include "ui/screen.h"
#include "ui/test_node.h"

// The chosen 0-based index. The default item (0-based) is marked and taken for an empty
// answer; a default outside the list means there is none.
int16_t menu_select(LineList items, int16_t def);
// Shows lines in the body area and returns the typed text (static buffer of at most 60
// characters, overwritten by the next call).
const char* text_input(LineList lines);

// The current menu's entry on the prompt-line editor (buffer holds it across calls): takes
// the digits that keep the number typed within the menu, pages on space, and returns the
// first other key.
int number_edit(char* buffer, int size);

// The answer to the current menu, its page shown and its prompt up: the 0-based index of
// the number typed, or def for an empty answer (the bell when def is outside the menu),
// once one of end_keys (a line feed among them) ends it; that key goes to *end_key (may
// be null). Other keys ring the bell when ring_others is set, else they are passed over.
int16_t menu_answer(int16_t def, const char* end_keys, bool ring_others, int* end_key);

// Sets the current menu: its items and marks (the marks stay owned by the caller).
void menu_set(LineList items, const TestNode* marks);
// Draws the current page of the current menu into the body area.
void menu_show_page();
// Clears the current menu (tests).
void menu_reset();
// Echoes text at the start of the prompt line's input.
void prompt_echo(const char* text);
