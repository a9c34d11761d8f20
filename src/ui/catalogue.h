// The fixed texts of the message catalogue, numbers 0 to 144 (nullptr: no text).
#pragma once

inline constexpr int kCatalogueSize = 145;
extern const char* const kCatalogue[kCatalogueSize];
