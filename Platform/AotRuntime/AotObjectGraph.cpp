/*
 * Turns an object graph into tagged bytes and back, letting through only classes registered
 * beforehand with AllowType. Writer walks from the root, alternating between WriteSlot for a typed
 * memory slot and WriteReference for what it points to, and Reader mirrors that walk. Both number
 * objects, lists, arrays and strings from 0 in the order they are met, and back references rely on
 * the two numberings agreeing, so a change to the order on one side needs the same change on the
 * other. Output is gathered in memory before the stream is written, and input is read whole before
 * it is parsed. Data that breaks the format raises an exception through Fail.
 */
#include "Platform/AotRuntime/AotObjectGraph.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Layout of a stream: "TOG" and format version 1, then one value.
// Values start with a tag byte:
//   0 null
//   1 object: u8 name length, full class name, u16 field count, per field u8 name length,
//     name and value
//   2 reference to an object, list, array or string read before: i32 index in reading order
//   3 list: i32 count, the elements
//   4 array: i32 count, the elements
//   5 bool (u8), 6 int32, 7 float, 8 double, 9 int64 (little-endian)
//   10 string: i32 UTF-8 byte count, the bytes

namespace System::Runtime::Serialization
{
AOT_DEFINE_CLASS(ObjectGraphSerializer, "System.Runtime.Serialization", "ObjectGraphSerializer")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD_NAMED(m_Allowed, "_allowed").Flags(aot::kFieldPrivate);
    AOT_METHOD(AllowType);
    AOT_METHOD(Serialize);
    AOT_METHOD(Deserialize);
}

namespace
{
// These numbers are stored in streams, so renumbering them would make existing data unreadable.
enum Tag : uint8_t
{
    kTagNull = 0,
    kTagObject = 1,
    kTagReference = 2,
    kTagList = 3,
    kTagArray = 4,
    kTagBoolean = 5,
    kTagInt32 = 6,
    kTagSingle = 7,
    kTagDouble = 8,
    kTagInt64 = 9,
    kTagString = 10,
};

// The last byte is the format version. It is compared together with the letters, so a stream of
// another version is refused as not holding an object graph.
const uint8_t kMagic[4] = {'T', 'O', 'G', 1};

// Does not return, so callers use it as the end of a branch and carry on below as if the condition
// held.
[[noreturn]] void Fail(const std::string& message)
{
    aot::RaiseByName("System.Runtime.Serialization", "SerializationException", message.c_str());
}

// The tag and byte size of a primitive slot; 0 for anything else.
uint8_t PrimitiveTag(const aot::Class* klass, int32_t& size)
{
    // Primitives other than the five kinds below also give 0 and leave size untouched. Callers
    // then treat the slot as a reference, and the value type checks there refuse it.
    if (klass == nullptr || !klass->primitive)
        return 0;
    switch (klass->byvalType.typeCode)
    {
    case aot::kTypeBoolean: size = 1; return kTagBoolean;
    case aot::kTypeI4: size = 4; return kTagInt32;
    case aot::kTypeR4: size = 4; return kTagSingle;
    case aot::kTypeR8: size = 8; return kTagDouble;
    case aot::kTypeI8: size = 8; return kTagInt64;
    default: return 0;
    }
}

bool IsList(const aot::Class* klass)
{
    // The single generic argument is what SlotAllowed, Writer and Reader use as the element class.
    return klass != nullptr && aot::ClassIsGenericList(klass) && klass->genericArguments.size() == 1;
}

// A list's item array and count, read at their fixed offsets (+16 and +24) whatever the
// element type is.
Array*& ListItems(Object* list)
{
    return *reinterpret_cast<Array**>(reinterpret_cast<uint8_t*>(list) + 16);
}
int32_t& ListSize(Object* list)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(list) + 24);
}

bool IsArray(const aot::Class* klass)
{
    // Only one-dimensional arrays count, because the format stores a single count.
    return klass != nullptr && klass->rank == 1 && klass->elementClass != nullptr;
}

// The fields a graph carries: instance fields not marked as not serialized, base class first.
void SerializedFields(const aot::Class* klass, std::vector<aot::Field*>& out)
{
    // Collected from the derived class upwards and then walked backwards. For C deriving from B,
    // the fields of B come first, then those of C; Object itself contributes none.
    std::vector<const aot::Class*> chain;
    for (const aot::Class* c = klass; c != nullptr && c != Object::StaticClass(); c = c->parent)
        chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (aot::Field* field : (*it)->fields)
            if ((field->flags & (aot::kFieldStatic | aot::kFieldNotSerialized | aot::kFieldLiteral)) == 0)
                out.push_back(field);
}

// What may stand in a slot of this class: a primitive, a string, an allowed class, or a
// list or array of those.
bool SlotAllowed(ObjectGraphSerializer* serializer, const aot::Class* klass, int32_t depth = 0)
{
    // The depth counts list and array wrappers and ends the recursion. An array of lists of int
    // reaches int at depth 2 and passes; a fifth wrapper puts the innermost type at depth 5 and
    // the whole type is refused.
    int32_t size = 0;
    if (klass == nullptr || depth > 4)
        return false;
    if (PrimitiveTag(klass, size) != 0 || klass == String::StaticClass())
        return true;
    if (IsList(klass))
        return SlotAllowed(serializer, klass->genericArguments[0], depth + 1);
    if (IsArray(klass))
        return SlotAllowed(serializer, klass->elementClass, depth + 1);
    return serializer->IsAllowed(const_cast<aot::Class*>(klass));
}

// ---- Writing ----------------------------------------------------------------------------------

class Writer
{
public:
    explicit Writer(ObjectGraphSerializer* serializer) : m_Serializer(serializer) {}

    // The complete output. Serialize hands it to the stream only after the walk has succeeded, so
    // a graph refused halfway leaves nothing written.
    std::vector<uint8_t> bytes;

    void Put(const void* data, size_t size)
    {
        // An empty string has no bytes to copy, and memcpy must not be given null pointers even
        // for a size of zero.
        if (size == 0)
            return;
        // Grown and copied into: g++ 12 reads the inlined range insert as writing past the end.
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    void PutByte(uint8_t value) { bytes.push_back(value); }
    // The length has to fit in one byte, and Reader::TakeName refuses zero, so both ends of the
    // range are rejected here.
    void PutName(const std::string& name)
    {
        if (name.empty() || name.size() > 255)
            Fail("Name '" + name + "' cannot be written.");
        PutByte(static_cast<uint8_t>(name.size()));
        Put(name.data(), name.size());
    }

    // A value read from `slot` (a field or an element) of the slot class.
    void WriteSlot(const aot::Class* slotClass, const void* slot, int32_t depth)
    {
        // Limits the recursion on the native stack. The root is at depth 0 and its fields at 1,
        // and the test precedes even a null. A chain of objects linked by one field therefore
        // passes with 64 objects and fails with 65.
        if (depth > ObjectGraphSerializer::kMaxDepth)
            Fail("The object graph is nested too deeply.");
        int32_t size = 0;
        if (uint8_t tag = PrimitiveTag(slotClass, size))
        {
            PutByte(tag);
            Put(slot, static_cast<size_t>(size));
            return;
        }
        // The slot is about to be read as a pointer, which would be wrong for a struct or for a
        // primitive without a tag.
        if (slotClass == nullptr || aot::ClassIsValueType(slotClass))
            Fail("Type '" + (slotClass != nullptr ? slotClass->fullName : std::string("?")) + "' cannot be serialized.");
        WriteReference(*static_cast<Object* const*>(slot), depth);
    }

    // Writes a null, a back reference or a new value. Serialize enters here directly because the
    // root stands in no slot.
    void WriteReference(Object* value, int32_t depth)
    {
        if (value == nullptr)
        {
            PutByte(kTagNull);
            return;
        }
        // Looked up by address, not by content. A shared object is written once and a cycle ends
        // here, while two separate strings with equal text are both written in full.
        auto seen = m_Indices.find(value);
        if (seen != m_Indices.end())
        {
            PutByte(kTagReference);
            Put(&seen->second, 4);
            return;
        }
        // The class of the value itself is tested, not that of its slot, so a subclass that was
        // not allowed is refused even in a field of an allowed base class.
        aot::Class* klass = aot::ObjectGetClass(value);
        if (!SlotAllowed(m_Serializer, klass))
            Fail("Type '" + klass->fullName + "' is not allowed in this object graph.");
        // The number is taken before the contents are written. An object whose field points to
        // itself gets 0, and the field is written as a reference to 0; without this the walk would
        // recurse until the depth limit.
        int32_t index = static_cast<int32_t>(m_Indices.size());
        m_Indices.emplace(value, index);
        if (klass == String::StaticClass())
        {
            std::string text = aot::StringToUTF8(static_cast<String*>(value));
            int32_t length = static_cast<int32_t>(text.size());
            PutByte(kTagString);
            Put(&length, 4);
            Put(text.data(), text.size());
        }
        else if (IsList(klass))
        {
            WriteElements(kTagList, klass->genericArguments[0], ListItems(value), ListSize(value), depth);
        }
        else if (IsArray(klass))
        {
            auto* array = static_cast<Array*>(value);
            WriteElements(kTagArray, klass->elementClass, array, array->Length(), depth);
        }
        else
        {
            std::vector<aot::Field*> fields;
            SerializedFields(klass, fields);
            // The field count is stored in two bytes, so a larger one would be cut off.
            if (fields.size() > 0xffff)
                Fail("Type '" + klass->fullName + "' has too many fields.");
            PutByte(kTagObject);
            PutName(klass->fullName);
            uint16_t count = static_cast<uint16_t>(fields.size());
            Put(&count, 2);
            for (aot::Field* field : fields)
            {
                PutName(field->name);
                WriteSlot(field->type->klass, reinterpret_cast<const uint8_t*>(value) + field->offset, depth + 1);
            }
        }
    }

    // Shared by lists and arrays. The element type is not written; the reader takes it from the
    // slot that receives the value.
    void WriteElements(uint8_t tag, const aot::Class* element, Array* items, int32_t count, int32_t depth)
    {
        // A list's count and storage are separate fields, so they are checked before memory is
        // read by index. An empty list may have no storage at all.
        if (count > 0 && (items == nullptr || count > items->Length()))
            Fail("A list's count exceeds its storage.");
        PutByte(tag);
        Put(&count, 4);
        int32_t size = 0;
        // Elements without a primitive tag are object pointers, eight bytes apart.
        if (PrimitiveTag(element, size) == 0)
            size = 8;
        for (int32_t i = 0; i < count; ++i)
            WriteSlot(element, items->Data() + static_cast<size_t>(i) * static_cast<size_t>(size), depth + 1);
    }

private:
    ObjectGraphSerializer* m_Serializer;
    // Number of each value already met. Nulls and primitives get none, which Reader has to match.
    std::unordered_map<Object*, int32_t> m_Indices;
};

// ---- Reading ----------------------------------------------------------------------------------

class Reader
{
public:
    // The bytes are borrowed, so the caller's buffer must stay alive and unchanged while the
    // reader is in use.
    Reader(ObjectGraphSerializer* serializer, const uint8_t* data, size_t size)
        : m_Serializer(serializer), m_Data(data), m_End(data + size)
    {
        m_Seen = aot::New<Collections::Generic::List<Object*>>();
    }

    // m_Data moves only after a bounds check, so it never passes m_End and the difference is never
    // negative.
    size_t Left() const { return static_cast<size_t>(m_End - m_Data); }

    // Raises instead of reporting failure, so callers need not test a result. Nothing is copied
    // when too few bytes are left.
    void Take(void* out, size_t size)
    {
        if (Left() < size)
            Fail("The stream ended inside the object graph.");
        std::memcpy(out, m_Data, size);
        m_Data += size;
    }
    uint8_t TakeByte()
    {
        uint8_t value = 0;
        Take(&value, 1);
        return value;
    }
    // Bounds a count before anything is allocated for it, so a short stream cannot ask for a huge
    // array. With 40 bytes left and 9 per double, a count of 4 passes and 5 is refused. Dividing
    // also avoids an overflow that multiplying could bring.
    int32_t TakeCount(size_t minimumElementBytes)
    {
        int32_t count = 0;
        Take(&count, 4);
        // Each element needs at least this many bytes of what is left.
        if (count < 0 || static_cast<size_t>(count) > Left() / minimumElementBytes)
            Fail("A count of " + std::to_string(count) + " does not fit in the stream.");
        return count;
    }
    std::string TakeName()
    {
        uint8_t length = TakeByte();
        if (length == 0 || length > Left())
            Fail("A name does not fit in the stream.");
        std::string name(reinterpret_cast<const char*>(m_Data), length);
        m_Data += length;
        return name;
    }

    // Reads one value into `slot` (a field or an element) of the slot class.
    void ReadSlot(const aot::Class* slotClass, void* slot, int32_t depth)
    {
        // The same limit and counting as in WriteSlot, so a depth that was accepted for writing is
        // accepted here.
        if (depth > ObjectGraphSerializer::kMaxDepth)
            Fail("The object graph is nested too deeply.");
        uint8_t tag = TakeByte();
        int32_t size = 0;
        if (uint8_t expected = PrimitiveTag(slotClass, size))
        {
            // The kinds must match exactly; nothing is converted. An int32 value is refused for an
            // int64 field, for example.
            if (tag != expected)
                Fail("A value of kind " + std::to_string(tag) + " cannot be stored in a field of type '" + slotClass->fullName + "'.");
            Take(slot, static_cast<size_t>(size));
            // Any nonzero byte becomes 1, so that a stored 7 does not leave a bool holding
            // something other than 0 or 1.
            if (expected == kTagBoolean)
                *static_cast<uint8_t*>(slot) = *static_cast<uint8_t*>(slot) != 0 ? 1 : 0;
            return;
        }
        *static_cast<Object**>(slot) = ReadReference(tag, slotClass, depth);
    }

    // The caller has already consumed the tag. For lists and arrays the slot's class decides what
    // is created; for objects the name in the stream does, limited to allowed classes. Every new
    // value joins m_Seen before its contents are read.
    Object* ReadReference(uint8_t tag, const aot::Class* slotClass, int32_t depth)
    {
        if (slotClass == nullptr || aot::ClassIsValueType(slotClass))
            Fail("A field of this type cannot be read.");
        switch (tag)
        {
        case kTagNull:
            return nullptr;
        case kTagReference:
        {
            int32_t index = -1;
            Take(&index, 4);
            // The target may still be in the middle of being filled, which is how cycles are
            // restored.
            if (index < 0 || index >= m_Seen->get_Count())
                Fail("A reference points to no object read before.");
            Object* object = m_Seen->get_Item(index);
            // A back reference can name any earlier value, so its class is checked against this
            // slot like that of a new one.
            Expect(slotClass, aot::ObjectGetClass(object));
            return object;
        }
        case kTagString:
        {
            Expect(slotClass, String::StaticClass());
            // The count is in UTF-8 bytes, so one byte per unit is the right minimum and the text
            // is known to lie inside the buffer.
            int32_t length = TakeCount(1);
            String* text = String::New(reinterpret_cast<const char*>(m_Data), static_cast<size_t>(length));
            m_Data += length;
            m_Seen->Add(text);
            return text;
        }
        case kTagList:
        {
            if (!IsList(slotClass) || !SlotAllowed(m_Serializer, slotClass))
                Fail("A list cannot be stored in a field of type '" + slotClass->fullName + "'.");
            aot::Class* element = slotClass->genericArguments[0];
            Object* list = aot::ObjectNew(const_cast<aot::Class*>(slotClass));
            if (list == nullptr)
                aot::RaiseOutOfMemory();
            // Added before the elements are read, as Writer numbers a list ahead of its contents.
            // Adding it later would shift the index of everything inside it.
            m_Seen->Add(list);
            int32_t count = TakeCount(MinimumBytes(element));
            // The storage is made exactly as long as the count, and the list's count is set only
            // after the elements have been filled.
            ListItems(list) = ReadElements(element, count, depth);
            ListSize(list) = count;
            return list;
        }
        case kTagArray:
        {
            if (!IsArray(slotClass) || !SlotAllowed(m_Serializer, slotClass))
                Fail("An array cannot be stored in a field of type '" + slotClass->fullName + "'.");
            aot::Class* element = slotClass->elementClass;
            // Read before the array is created because its length is fixed at creation. No value
            // is numbered in between, so the order still matches Writer.
            int32_t count = TakeCount(MinimumBytes(element));
            Array* array = aot::ArrayNew(element, count);
            m_Seen->Add(array);
            FillElements(array, element, count, depth);
            return array;
        }
        case kTagObject:
        {
            std::string name = TakeName();
            aot::Class* klass = AllowedClassNamed(name);
            if (klass == nullptr)
                Fail("Type '" + name + "' is not allowed in this object graph.");
            // Checked before the object is created: a class may be allowed in the graph and still
            // not fit this slot.
            Expect(slotClass, klass);
            Object* object = aot::ObjectNew(klass);
            if (object == nullptr)
                Fail("Type '" + name + "' cannot be created.");
            // Registered before its fields so that they can refer back to it.
            m_Seen->Add(object);
            ReadFields(klass, object, depth);
            return object;
        }
        default:
            Fail("A value of kind " + std::to_string(tag) + " cannot be stored in a field of type '" + slotClass->fullName + "'.");
        }
    }

    // Matches fields by name, so their order in the stream does not matter. Fields the stream
    // leaves out keep the value they had after ObjectNew; unknown and repeated names are refused.
    void ReadFields(aot::Class* klass, Object* object, int32_t depth)
    {
        std::vector<aot::Field*> fields;
        SerializedFields(klass, fields);
        std::vector<bool> done(fields.size(), false);
        uint16_t count = 0;
        Take(&count, 2);
        for (uint16_t i = 0; i < count; ++i)
        {
            std::string name = TakeName();
            size_t which = 0;
            while (which < fields.size() && fields[which]->name != name)
                ++which;
            if (which == fields.size())
                Fail("Field '" + name + "' is not a member of '" + klass->fullName + "'.");
            if (done[which])
                Fail("Field '" + name + "' appears twice.");
            done[which] = true;
            aot::Field* field = fields[which];
            ReadSlot(field->type->klass, reinterpret_cast<uint8_t*>(object) + field->offset, depth + 1);
        }
    }

    Array* ReadElements(aot::Class* element, int32_t count, int32_t depth)
    {
        Array* items = aot::ArrayNew(element, count);
        FillElements(items, element, count, depth);
        return items;
    }

    // Steps through the items with the same stride as WriteElements: element 3 lies at byte 12 for
    // int32 and at byte 24 for a string.
    void FillElements(Array* items, aot::Class* element, int32_t count, int32_t depth)
    {
        int32_t size = 0;
        if (PrimitiveTag(element, size) == 0)
            size = 8;
        for (int32_t i = 0; i < count; ++i)
            ReadSlot(element, items->Data() + static_cast<size_t>(i) * static_cast<size_t>(size), depth + 1);
    }

    // The fewest bytes an element can take, for TakeCount: the tag plus the value for a primitive,
    // 5 for int32, and 1 for the rest, since a null is only a tag.
    static size_t MinimumBytes(const aot::Class* element)
    {
        int32_t size = 0;
        return PrimitiveTag(element, size) != 0 ? 1 + static_cast<size_t>(size) : 1;
    }

    // Keeps a value of the wrong class out of a typed field, where later code would use it as
    // something it is not.
    void Expect(const aot::Class* slotClass, const aot::Class* actual)
    {
        if (!aot::ClassIsAssignableFrom(slotClass, actual))
            Fail("A value of type '" + actual->fullName + "' cannot be stored in a field of type '" + slotClass->fullName + "'.");
    }

    aot::Class* AllowedClassNamed(const std::string& name)
    {
        // The name is compared with registered classes only; it is never looked up among all
        // classes of the runtime.
        for (Type* type : *m_Serializer->m_Allowed)
            if (type->m_Impl->fullName == name)
                return type->m_Impl;
        return nullptr;
    }

private:
    ObjectGraphSerializer* m_Serializer;
    const uint8_t* m_Data;
    const uint8_t* m_End;
    Collections::Generic::List<Object*>* m_Seen;
};
} // namespace

void ObjectGraphSerializer::AllowType(Type* type)
{
    if (type == nullptr)
        aot::RaiseArgumentNull("type");
    aot::Class* klass = type->m_Impl;
    // Lists, arrays and strings have tags of their own and are accepted by SlotAllowed without
    // being registered, and an abstract class could not be created on reading.
    if (klass->kind != aot::kClassKindClass || aot::ClassIsAbstract(klass) || IsList(klass) || IsArray(klass) ||
        klass == String::StaticClass())
        aot::RaiseArgument("Only concrete classes are allowed by name; their lists and arrays follow.");
    // Created on first use. Until then IsAllowed finds no list and answers false for every class.
    if (m_Allowed == nullptr)
        m_Allowed = aot::New<Collections::Generic::List<Type*>>();
    if (!m_Allowed->Contains(type))
        m_Allowed->Add(type);
}

bool ObjectGraphSerializer::IsAllowed(aot::Class* klass)
{
    if (m_Allowed == nullptr)
        return false;
    for (Type* type : *m_Allowed)
        if (type->m_Impl == klass)
            return true;
    return false;
}

void ObjectGraphSerializer::Serialize(IO::Stream* stream, Object* graph)
{
    if (stream == nullptr)
        aot::RaiseArgumentNull("serializationStream");
    if (graph == nullptr)
        aot::RaiseArgumentNull("graph");
    Writer writer(this);
    writer.Put(kMagic, sizeof(kMagic));
    writer.WriteReference(graph, 0);
    // The limit includes the magic bytes and matches the one used for reading. It also keeps the
    // size within int32 for the cast below.
    if (writer.bytes.size() > static_cast<size_t>(kMaxBytes))
        Fail("The object graph is too large.");
    stream->WriteBytes(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
}

// Accepts only a stream that ends with the graph. The check comes after the whole graph has been
// built, so the objects already exist when it raises.
Object* ObjectGraphSerializer::Deserialize(IO::Stream* stream)
{
    int32_t trailing = 0;
    Object* root = DeserializeFollowedBy(stream, &trailing);
    if (trailing != 0)
        Fail("Unexpected data after the object graph.");
    return root;
}

Object* ObjectGraphSerializer::DeserializeFollowedBy(IO::Stream* stream, int32_t* trailingBytes)
{
    if (stream == nullptr)
        aot::RaiseArgumentNull("serializationStream");
    // Read by chunks straight onto the end of the bytes: a chunk on the stack would take a
    // thread's stack for what the heap holds better. A stream that tells its length is read
    // into one block of that size.
    constexpr int32_t kChunk = 16384;
    std::vector<uint8_t> bytes;
    int64_t expected = 0;
    // A stream may be unable to tell its length and raise. That is not an error here: the buffer
    // then simply grows chunk by chunk.
    try
    {
        expected = stream->get_Length() - stream->get_Position();
    }
    catch (const aot::ManagedException&)
    {
        expected = 0;
    }
    // The length is only a hint for the reservation. The extra chunk leaves room for the last,
    // empty read: 100000 bytes reserve 116384, which the loop's final resize fills exactly without
    // reallocating.
    if (expected > 0 && expected <= static_cast<int64_t>(kMaxBytes))
        bytes.reserve(static_cast<size_t>(expected) + kChunk);
    while (true)
    {
        const size_t before = bytes.size();
        bytes.resize(before + kChunk);
        const int32_t got = stream->ReadBytes(bytes.data() + before, kChunk);
        // Cut back to what really arrived. A short read does not end the loop; only zero or less
        // does, and the clamp turns a negative result into zero bytes.
        bytes.resize(before + static_cast<size_t>(std::clamp(got, 0, kChunk)));
        if (got <= 0)
            break;
        // Tested after every chunk, so an endless stream is stopped at most one chunk beyond the
        // limit.
        if (bytes.size() > static_cast<size_t>(kMaxBytes))
            Fail("The stream is too long for an object graph.");
    }
    // The size is tested first so that the comparison does not read past a shorter buffer.
    if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        Fail("The stream does not hold an object graph.");
    Reader reader(this, bytes.data() + sizeof(kMagic), bytes.size() - sizeof(kMagic));
    uint8_t tag = reader.TakeByte();
    // A null, string, list or array at the root is refused.
    if (tag != kTagObject)
        Fail("The object graph has no root object.");
    // With Object as the slot class any allowed class fits. Depth 0 matches the start in
    // Serialize.
    Object* root = reader.ReadReference(tag, Object::StaticClass(), 0);
    if (trailingBytes != nullptr)
        *trailingBytes = static_cast<int32_t>(reader.Left());
    return root;
}
} // namespace System::Runtime::Serialization
