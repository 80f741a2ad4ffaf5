#pragma once

// Interim common-string table: the type and field names that serialized type trees use
// most, packed into one static block that starts with "AABB" and ends with an empty
// string, so a pointer can be tested against the block's bounds. The serialization
// work replaces this file with its own table and lookup index.

// The table's own copy of text when it is one of the common strings (a pointer that
// already lies inside the block is returned as is), else null.
const char* CommonStringLookup(const char* text);

const char* GetCommonStringBufferBegin();
// One past the block's last byte; the empty string is the byte just before it.
const char* GetCommonStringBufferEnd();

inline bool IsCommonStringPointer(const char* text)
{
    return text >= GetCommonStringBufferBegin() && text < GetCommonStringBufferEnd();
}
