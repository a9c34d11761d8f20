// A list of 1-based numbers: the marks of a menu, and the executive's test lists.
#pragma once

#include <cstdint>

struct TestNode {
  int16_t number = 0;
  TestNode* next = nullptr;
};
