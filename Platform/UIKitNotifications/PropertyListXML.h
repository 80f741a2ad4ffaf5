#pragma once

#include <cstddef>
#include <string>

#include "Platform/UIKitNotifications/PropertyList.h"

namespace uikit
{
// Reads a property list in the platform's XML form (the bundle's "Info.plist"): an
// optional XML declaration, document type and comments, then <plist> holding one value:
// <dict> of <key>/value pairs, <array>, <string>, <integer> (64-bit, encoding "q"),
// <real> (encoding "d"), <true/>, <false/>, <date> (YYYY-MM-DDTHH:MM:SSZ) or <data>
// (base64). Text may use the five named entities and numeric character references.
//
// The text comes from outside the program: anything else (unknown elements, attributes
// on values, text outside values, an unclosed element, a number out of range, a text that
// is not well-formed UTF-8, a tree beyond the limits) refuses the whole file. Returns null
// then, with a one-line reason and the line number in *error when error is not null.
PropertyListRef ReadPropertyListXML(const char* data, size_t size, std::string* error = nullptr,
                                    const PropertyListLimits& limits = PropertyListLimits());

// Files above this size are refused unread.
constexpr size_t kMaxPropertyListFileSize = 4 * 1024 * 1024;
// Reads a file in either form (ReadPropertyList); null when it is missing, too large or
// malformed.
PropertyListRef ReadPropertyListFile(const char* path, std::string* error = nullptr);
} // namespace uikit
