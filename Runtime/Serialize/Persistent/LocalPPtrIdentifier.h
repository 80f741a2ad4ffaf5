#pragma once

#include <cstdint>

// A reference as stored in a serialized file: m_FileID 0 for the same file, else the
// number of one of the file's external references; m_PathID names the object inside
// that file.
//
// While the object model still carries its own interim manager header, that header
// defines this record and a class of the same name as ours; its class and accessor
// are renamed here so that only this area's declarations are seen by our code.
#if __has_include("Runtime/Objects/Stubs/PersistentManager.h")
#define PersistentManager ObjectsInterimPersistentManager
#define GetPersistentManagerPtr ObjectsInterimGetPersistentManagerPtr
#include "Runtime/Objects/Stubs/PersistentManager.h"
#undef PersistentManager
#undef GetPersistentManagerPtr
#else
struct LocalPPtrIdentifier
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};
#endif
