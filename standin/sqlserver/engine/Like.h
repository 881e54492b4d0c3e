// LIKE pattern matching: % any run, _ any one character, [abc] [a-z] [^a] sets; no blank padding.
#pragma once

#include <string>

#include "Collation.h"

namespace sqlstandin {

// escape: 0 for none. Letters compare under the collation (case-insensitive).
bool likeMatch(const std::u16string& text, const std::u16string& pattern, const Collation& collation,
               char16_t escape = 0);

}  // namespace sqlstandin
