/*
 * Sets an object's name and compares strings of known length.
 */
#include "Runtime/Objects/NamedObject.h"

#include <cstring>

TALVO_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    // An equal name returns early, keeping the current text block and its memory label.
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.SetText(name, GetMemoryLabel());
}

bool StringsEqual(const char* a, size_t aLength, const char* b, size_t bLength)
{
    return aLength == bLength && std::strncmp(a, b, aLength) == 0;
}
