// Writing into the screen areas of the image, clipped like sub-windows, and handing the
// result to the terminal.
#pragma once

#include <string>
#include <string_view>

#include "ui/ui_state.h"

// Writes text at (row, col) of the area and leaves the area's cursor after it. Text past
// the right edge is cut; a position outside the area writes nothing.
void area_put(Area& a, int row, int col, std::string_view text, bool reverse = false);
void area_move(Area& a, int row, int col);
// Blanks the whole area (normal attribute) and homes its cursor.
void area_clear(Area& a);
// Blanks from (row, col) to the end of that row; the cursor goes to (row, col).
void area_clear_eol(Area& a, int row, int col);
// Shows the screen with the terminal cursor at the area's cursor.
void area_refresh(const Area& a);

// Shows the area (cursor there) and reads one translated key, as a read through that
// window would.
int read_key_at(Area& a);

// A line prepared for a field of width characters: centred with (width - length) / 2
// leading spaces and, when pad is set, trailing spaces up to width.
std::string centred(std::string_view text, int width, bool pad);
// Lines longer than 76 characters become their first 60 followed by "<LINE TRUNCATED>".
std::string cut_long_line(std::string_view text);
