// The German string table compiled into the program (generated from lang/German.txt).
// It is the contract of every string id: the placeholders that a formatted text must
// carry in every language, and the text shown when a library's text breaks them.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/Types.h"

namespace lang {

extern const unsigned char kReferenceTable[];
extern const size_t kReferenceTableSize;

// The German text of id; empty for an id outside the table.
std::string_view ReferenceText(UINT id);

}  // namespace lang
