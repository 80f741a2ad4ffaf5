#pragma once

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/SharedConstString.h"

// Base of every asset that carries a name. Serialized field: "m_Name" (string, meta
// flag 1), transferred first by every subclass.
class NamedObject : public EditorExtension
{
    TALVO_OBJECT_CLASS(NamedObject, EditorExtension, 130, true)

public:
    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Names read from data are kept under the String label.
    void SetNameFromRead(const char* name) { m_Name.SetText(name, kMemString); }

private:
    SharedConstString m_Name;
};

// Same length and no difference within that length (bytes after an embedded NUL are
// not compared).
bool StringsEqual(const char* a, size_t aLength, const char* b, size_t bLength);
