#pragma once

#include "Runtime/Objects/BaseObject.h"

// Sits between Object and the game object, component and named-object classes; it
// has no data of its own.
class EditorExtension : public Object
{
    TALVO_OBJECT_CLASS(EditorExtension, Object, 18, false)

public:
    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};
