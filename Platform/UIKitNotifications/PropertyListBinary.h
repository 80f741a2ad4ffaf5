#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKitNotifications/PropertyList.h"

namespace uikit
{
// Reads a property list in the platform's binary form ("bplist00": the objects, a table of
// their offsets and a 32-byte trailer naming the sizes, the count, the top object and the
// table's place). Reads dictionaries (text keys), arrays, ASCII, UTF-16 and UTF-8 texts,
// data, dates, integers (up to 64 bits, encoding "q"), reals (encoding "d") and booleans,
// as the XML reader gives them, so a file and its XML twin read alike.
//
// The bytes come from outside the program: an offset, size or reference outside the file,
// a count larger than the bytes left, a reference cycle, a kind the engine has no object
// for (null, UIDs, sets), a text that is not valid UTF-16 or UTF-8, a real or date that is
// not finite, a dictionary key that is no text, or a tree beyond the limits refuses the
// whole file. Returns null then, with a one-line reason in *error when error is not null.
PropertyListRef ReadPropertyListBinary(const uint8_t* data, size_t size, std::string* error = nullptr,
                                       const PropertyListLimits& limits = PropertyListLimits());

// True when the bytes start as a binary property list does.
bool IsBinaryPropertyList(const uint8_t* data, size_t size);

// Either form, told apart by the first bytes.
PropertyListRef ReadPropertyList(const uint8_t* data, size_t size, std::string* error = nullptr,
                                 const PropertyListLimits& limits = PropertyListLimits());

// The tree in the binary form (each node written once, in the order it is met); empty when
// it holds a dictionary key that is no text. For payloads made here and for tests.
std::vector<uint8_t> WritePropertyListBinary(const PropertyListRef& root);
} // namespace uikit
