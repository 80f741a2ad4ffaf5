#pragma once

// The class library's object-graph serializer: writes an object with everything its
// serialized fields reach into a stream and reads it back. Our own byte format, which
// records class and field names (see docs/MANAGED-RUNTIME.md).
//
// Only types the caller allows are written or made: the classes given to AllowType, and
// lists and arrays of them, of strings and of bool, int, long, float and double. Reading
// never creates a class because a file names it, every count is checked against the
// bytes that are left and nesting is bounded; bad data raises SerializationException.

#include "Platform/AotRuntime/AotIO.h"

namespace System::Runtime::Serialization
{
class ObjectGraphSerializer final : public Object
{
    AOT_CLASS(ObjectGraphSerializer, Object)
    ObjectGraphSerializer() {}

    // Deeper graphs are refused both ways.
    static constexpr int32_t kMaxDepth = 64;
    // A stream longer than this is refused before it is parsed.
    static constexpr int32_t kMaxBytes = 64 << 20;

    // Lets instances of this class (exactly this class, not its subclasses) through.
    void AllowType(Type* type);
    bool IsAllowed(aot::Class* klass);

    void Serialize(IO::Stream* stream, Object* graph);
    // Reads the stream to its end: one graph, nothing after it.
    Object* Deserialize(IO::Stream* stream);
    // The same reading, but bytes after the graph are counted into trailingBytes rather
    // than refused: a caller that can use a whole graph followed by damage decides.
    Object* DeserializeFollowedBy(IO::Stream* stream, int32_t* trailingBytes);

    Collections::Generic::List<Type*>* m_Allowed;
};
} // namespace System::Runtime::Serialization
