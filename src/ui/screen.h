// The fixed 80 x 25 operator screen: status area, title, body, prompt line, function-key
// strip and the pop-up box. Everything is painted into an in-memory image (screen_image)
// and copied to the terminal on refresh, so screen rules can be checked as text.
#pragma once

#include <cstdint>

#include "platform/screen_image.h"

// A line list: text pointers ended by a null pointer.
using LineList = const char* const*;

// Blanks the image, draws the frame ('|' sides, '-' top and bottom, '+' corners) and
// the rules of rows 5 and 20, then status_reset and fkeys_init.
void screen_setup();
void screen_end();
// Repaints the whole terminal from the image (after a resize or a redraw request).
void screen_redraw();
// The image as last painted, for tests.
const plat::ScreenImage& screen_image();

void status_set(int field, const char* text);
void status_clear(int field);
void status_reset();
void status_area_clear();

int16_t title_set(const char* line1, const char* line2);  // line2 may be null
int16_t title_clear();

int16_t body_show(LineList lines);
int16_t body_show_line(const char* line);
void body_put(LineList lines, int row, int column);
int16_t body_clear();
int16_t title_body_clear();

void popup_wait(const char* line1, const char* line2);  // either may be null

void prompt_show(const char* text);
void prompt_cursor(int n);
void prompt_erase(int n);
void prompt_clear();
void beep();

void fkey_set(int k, const char* line1, const char* line2, const char* code);
void fkey_clear(int k);
void fkeys_init();
void fkey_strip_clear();

// Attribute for text written by the next screen operations (the break path resets it).
void screen_attr_normal();
