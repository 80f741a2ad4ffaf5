#pragma once

#include <cstdint>

// A reference as stored in a serialized file: m_FileID 0 for the same file, else the
// number of one of the file's external references; m_PathID names the object inside
// that file. The object model converts between these and instance IDs through the
// persistent manager.
struct LocalPPtrIdentifier
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};
