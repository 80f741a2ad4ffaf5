/*
 * Reads an object by following the TypeTree its bytes were stored with, while the caller asks for
 * fields by its own layout. BeginTransfer looks a name up among the stored children, finds its
 * position by skipping the siblings before it, and pushes a FieldEntry; ReadStored reads there and
 * EndTransfer pops. Open arrays have a second stack that remembers how far their elements were
 * walked. Where stored and expected types differ, a function from the conversion table at the end
 * reads the stored value and converts it.
 */
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"

TypeTreeReadTransfer::TypeTreeReadTransfer() : m_FieldStack(kMemDynamicArray), m_ArrayStack(kMemDynamicArray)
{
    m_FieldStack.reserve(64);
    m_ArrayStack.reserve(64);
}

// Starts a new object and drops what an earlier read left on the stacks. The iterator only points
// at the stored tree, so that tree must outlive the read. Nothing here attaches data to the
// returned reader.
CachedReader& TypeTreeReadTransfer::Init(TypeTreeIterator storedRoot, uint64_t basePosition, uint64_t size,
                                         int32_t flags, MemoryLabel label)
{
    m_OldBaseType = storedRoot;
    m_BasePosition = basePosition;
    m_Size = size;
    m_Flags = flags;
    m_MemoryLabel = label;
    m_FieldStack.clear();
    m_ArrayStack.clear();
    m_CurrentField = nullptr;
    m_CurrentArray = nullptr;
    m_LocalRenames = nullptr;
    m_TypelessDataPosition = -1;
    return m_Cache;
}

// typeName is kept as a pointer, so its text must live until the field is closed. The version
// starts at 1, as in a fresh tree, unless SetVersion changes it.
void TypeTreeReadTransfer::PushField(TypeTreeIterator node, int64_t position, const char* typeName)
{
    FieldEntry entry;
    entry.node = node;
    entry.expectedType = typeName;
    entry.position = position;
    entry.version = 1;
    entry.nextChildPosition = position;
    entry.nextChild = node.Children();
    m_FieldStack.push_back(entry);
    m_CurrentField = &m_FieldStack.back();
    // Growth may have moved the array stack's neighbour; re-point it as well.
    m_CurrentArray = m_ArrayStack.empty() ? nullptr : &m_ArrayStack.back();
}

// parentType is the type name the caller expects for the enclosing field, not the stored one.
// Renames set for this read are asked before the global registry.
bool TypeTreeReadTransfer::IsRenamed(const char* parentType, const char* name, const char* storedName) const
{
    if (m_LocalRenames != nullptr && m_LocalRenames->Contains(parentType, name, storedName))
        return true;
    const RenamedFieldRegistry* global = GetRenamedFieldRegistry();
    return global != nullptr && global->Contains(parentType, name, storedName);
}

int32_t TypeTreeReadTransfer::ReadStoredCount(int64_t position)
{
    int32_t count = 0;
    m_Cache.ReadAt(count, static_cast<uint64_t>(position));
    if (IsSwapped())
        ReverseBytes(count);
    return count;
}

// Lower bound on the bytes a node takes: its fixed size, 4 for an array's count without elements,
// or the sum of its children. A struct of a 4-byte int and a string that wraps an array comes to
// 8. Padding is left out, so the bound stays low.
int64_t TypeTreeReadTransfer::MinimumStoredSize(TypeTreeIterator node, int depth) const
{
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize >= 0)
        return n.m_ByteSize;
    if (n.m_IsArray != 0)
        return 4;
    int64_t total = 0;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        total += MinimumStoredSize(child, depth + 1);
    return total;
}

int64_t TypeTreeReadTransfer::MinimumElementSize(TypeTreeIterator element) const
{
    // Elements that claim no bytes (or an array stored without its element) still count
    // one byte each, so that no count outgrows the bytes left.
    return element.IsNull() ? 1 : std::max<int64_t>(1, MinimumStoredSize(element));
}

// Puts a length to the range check that no object can satisfy. Returning the object's end also
// stops the callers' loops, which run only while the position is below it.
int64_t TypeTreeReadTransfer::EndOutOfRange(int64_t position)
{
    m_Cache.CheckRange(static_cast<uint64_t>(position), UINT64_MAX);
    return ObjectEnd();
}

// Returns the position just after a node stored at `position`, reading nothing but array counts.
// The result never passes the object's end.
int64_t TypeTreeReadTransfer::SkipNode(TypeTreeIterator node, int64_t position, int depth)
{
    const int64_t end = ObjectEnd();
    if (position >= end)
        return end;
    const TypeTreeNode& n = node.GetNode();
    if (n.m_ByteSize < -1)
        return EndOutOfRange(position); // only a damaged tree has such sizes
    // The recorded size counts only when no padding lies inside the node, because sums of child
    // sizes leave padding out.
    if (n.m_ByteSize != -1 && (n.m_MetaFlag & kMetaChildAligns) == 0)
    {
        position += n.m_ByteSize;
    }
    else if (n.m_IsArray != 0)
    {
        // With 10 bytes left after the count and elements of at least 4 bytes, 10 / 4 allows 2, so
        // a count of 3 is refused before the loop starts.
        const int32_t count = ReadStoredCount(position);
        position += 4;
        TypeTreeIterator sizeNode = node.Children();
        TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        // A damaged tree or count must not make the walk long: a count that the bytes
        // left cannot hold, or an element that takes no bytes while more follow, ends
        // the read as out of range.
        if (count < 0 || count > (end - position) / MinimumElementSize(element))
            return EndOutOfRange(position);
        if (!element.IsNull() && count > 0)
        {
            if (IsFixedSize(element.GetNode()))
                position += static_cast<int64_t>(count) * element.GetNode().m_ByteSize;
            else
            {
                for (int32_t i = 0; i < count && position < end; ++i)
                {
                    const int64_t next = SkipNode(element, position, depth + 1);
                    if (next == position && i + 1 < count)
                        return EndOutOfRange(position);
                    position = next;
                }
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull() && position < end; child = child.Next())
            position = SkipNode(child, position, depth + 1);
    }
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
    if ((n.m_MetaFlag & kMetaAlignAfter) != 0)
        position = (position + 3) & ~int64_t(3);
    return position > end ? end : position;
}

// Finds a field, opens it and tells how its bytes can be read. After kNotFound nothing has been
// pushed and EndTransfer must not follow; after every other result it must.
int32_t TypeTreeReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion,
                                            bool ignoreTypeName)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidRead = false;

    if (m_FieldStack.empty())
    {
        // A differing root name is only logged; the read goes on with the stored root, whose type
        // name isn't compared.
        if (std::strcmp(name, m_OldBaseType.Name()) != 0)
            ErrorString("name != m_OldBaseType.Name ()");
        PushField(m_OldBaseType, static_cast<int64_t>(m_BasePosition), typeName);
        return kFound;
    }

    // This reference points into the field stack, which PushField may move, so every use of it
    // comes before that call.
    FieldEntry& parent = *m_CurrentField;
    const size_t parentDepth = m_FieldStack.size() - 1;

    // Fields asked for in stored order are found from where the last one was.
    TypeTreeIterator child = parent.nextChild;
    int64_t position = parent.nextChildPosition;
    // nextChild is the field found last, not the one after it. For 4-byte fields a, b, c at 100,
    // asking for c after a starts at a and skips to 104, then 108.
    while (!child.IsNull() && std::strcmp(child.Name(), name) != 0)
    {
        position = SkipNode(child, position);
        child = child.Next();
    }
    if (child.IsNull())
    {
        // Second pass from the first child, for fields asked for out of stored order or renamed.
        // If it fails as well, the resume point is unchanged, so a missing field doesn't disturb
        // the next lookup.
        child = parent.node.Children();
        position = parent.position;
        while (!child.IsNull())
        {
            const char* storedName = child.Name();
            if (std::strcmp(storedName, name) == 0 || IsRenamed(parent.expectedType, name, storedName))
                break;
            position = SkipNode(child, position);
            child = child.Next();
        }
        if (child.IsNull())
            return kNotFound;
    }
    // Saved before the element offset below is added, so for an array this stays the position of
    // its first element.
    parent.nextChild = child;
    parent.nextChildPosition = position;

    // An element of an array that is being read through BeginArrayTransfer.
    if (parent.node.GetNode().m_IsArray != 0 && child != parent.node.Children() && m_CurrentArray != nullptr &&
        m_CurrentArray->fieldDepth == parentDepth)
    {
        // The depth test keeps fields inside an element from counting as elements; the first child
        // holds the array's size and isn't one either.
        ArrayEntry& array = *m_CurrentArray;
        const int32_t index = array.index;
        const TypeTreeNode& element = child.GetNode();
        if (IsFixedSize(element))
        {
            position += static_cast<int64_t>(index) * element.m_ByteSize;
        }
        else
        {
            int32_t from = 0;
            // Variable-size elements can be reached only by walking. With element 2 cached,
            // reading 3 skips once, while going back to 0 starts from the first element. The
            // initial INT_MAX stands for an empty cache.
            if (array.cachedIndex <= index)
            {
                from = array.cachedIndex;
                position = array.cachedPosition;
            }
            const int64_t end = ObjectEnd();
            for (int32_t i = from; i < index && position < end; ++i)
            {
                const int64_t next = SkipNode(child, position);
                if (next == position)
                {
                    position = EndOutOfRange(position);
                    break;
                }
                position = next;
            }
            array.cachedIndex = index;
            array.cachedPosition = position;
        }
        // Asking for the element again yields the next one, so a plain loop of transfers walks the
        // array.
        array.index = index + 1;
    }

    PushField(child, position, typeName);
    const TypeTreeNode& stored = child.GetNode();
    if (ignoreTypeName || std::strcmp(child.Type(), typeName) == 0)
        return IsFixedSize(stored) ? kFoundFixedSize : kFound;
    if (conversion != nullptr)
        *conversion = FindConversionFunction(child.Type(), typeName);
    return kFoundOtherType;
}

// BeginTransfer clears m_DidRead and only this sets it, so it stays false after a field that was
// not found.
void TypeTreeReadTransfer::EndTransfer()
{
    m_FieldStack.pop_back();
    m_CurrentField = m_FieldStack.empty() ? nullptr : &m_FieldStack.back();
    m_DidRead = true;
}

// False means nothing is left open. True obliges the caller to call EndArrayTransfer, even when
// size came out as 0.
bool TypeTreeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, true) == kNotFound)
        return false;
    const TypeTreeIterator arrayNode = m_CurrentField->node;
    if (arrayNode.GetNode().m_IsArray == 0)
    {
        // Stored as something else than an array: nothing here can be read as one.
        EndTransfer();
        return false;
    }
    ConversionFunction conversion = nullptr;
    const int32_t result = BeginTransfer(CommonString(kCommonString_size), CommonString(kCommonString_int),
                                         &conversion, false);
    int64_t firstPosition = m_CurrentField->position;
    // size keeps the caller's value when the count is missing or has no conversion, so set it
    // beforehand, as TransferTypeless does.
    if (result != kNotFound)
    {
        if (result == kFoundOtherType)
        {
            if (conversion != nullptr)
                conversion(&size, *this);
        }
        else
        {
            ReadStored(&size, sizeof(size));
        }
        firstPosition = m_CurrentField->position + MinimumStoredSize(m_CurrentField->node);
        EndTransfer();
    }

    // The count decides an allocation: it must fit in what is left of the object.
    const TypeTreeIterator sizeNode = arrayNode.Children();
    const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
    const int64_t minimum = MinimumElementSize(element);
    const int64_t remaining = ObjectEnd() > firstPosition ? ObjectEnd() - firstPosition : 0;
    // With 20 bytes left and elements of at least 8, the limit is 2; a count of 3 fails the test
    // and becomes 0, as does a negative one.
    if (size < 0 || static_cast<int64_t>(size) > remaining / minimum)
    {
        m_Cache.CheckRange(static_cast<uint64_t>(firstPosition), size < 0 ? UINT64_MAX : static_cast<uint64_t>(size) * static_cast<uint64_t>(minimum));
        size = 0;
    }

    ArrayEntry entry;
    entry.index = 0;
    entry.cachedPosition = -1;
    entry.cachedIndex = INT_MAX;
    entry.firstPosition = firstPosition;
    // Index of the array's own field, on top again now that the size field is closed.
    entry.fieldDepth = m_FieldStack.size() - 1;
    m_ArrayStack.push_back(entry);
    m_CurrentArray = &m_ArrayStack.back();
    return true;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    m_ArrayStack.pop_back();
    m_CurrentArray = m_ArrayStack.empty() ? nullptr : &m_ArrayStack.back();
    EndTransfer();
}

// Looks at the first element to decide how the array can be read. For a fixed-size match the
// element's field stays open for MoveToFixedElement to shift along, and the caller closes it;
// otherwise it is closed here. Needs an array opened by BeginArrayTransfer.
int32_t TypeTreeReadTransfer::ProbeArrayElement(const char* typeName, bool ignoreTypeName, int64_t& elementSize)
{
    const size_t depth = m_FieldStack.size();
    const int32_t result = BeginTransfer(CommonString(kCommonString_data), typeName, nullptr, ignoreTypeName);
    // The lookup has moved on to element 1; the real read has to begin at 0.
    m_CurrentArray->index = 0;
    if (result == kFoundFixedSize)
    {
        elementSize = m_CurrentField->node.GetNode().m_ByteSize;
        m_CurrentArray->firstPosition = m_CurrentField->position;
        return result;
    }
    if (m_FieldStack.size() > depth)
        EndTransfer();
    return result;
}

// Re-aims the open element field, which saves a name lookup per element. With the first element at
// 200 and size 12, index 3 lies at 236. Child lookup restarts too, or it would resume in the
// previous element.
void TypeTreeReadTransfer::MoveToFixedElement(size_t index, int64_t elementSize)
{
    FieldEntry& entry = *m_CurrentField;
    entry.position = m_CurrentArray->firstPosition + static_cast<int64_t>(index) * elementSize;
    entry.nextChildPosition = entry.position;
    entry.nextChild = entry.node.Children();
    m_CurrentArray->index = static_cast<int32_t>(index) + 1;
}

// Reads the elements in one block, so their stored and in-memory forms must have the same size.
// Swapping treats an element as a single value of 2, 4 or 8 bytes; other sizes keep the stored
// byte order.
void TypeTreeReadTransfer::ReadStoredArray(void* destination, size_t elementSize, size_t count)
{
    m_Cache.ReadAt(destination, elementSize * count, static_cast<uint64_t>(m_CurrentArray->firstPosition));
    if (IsSwapped() && elementSize > 1)
    {
        char* p = static_cast<char*>(destination);
        for (size_t i = 0; i < count; ++i, p += elementSize)
        {
            if (elementSize == 2)
                ReverseBytes(*reinterpret_cast<uint16_t*>(p));
            else if (elementSize == 4)
                ReverseBytes(*reinterpret_cast<uint32_t*>(p));
            else if (elementSize == 8)
                ReverseBytes(*reinterpret_cast<uint64_t*>(p));
        }
    }
}

// Reads at the current field without advancing; positions come from the tree, not from a running
// cursor.
void TypeTreeReadTransfer::ReadStored(void* destination, size_t size)
{
    m_Cache.ReadAt(destination, size, static_cast<uint64_t>(m_CurrentField->position));
    if (IsSwapped())
    {
        if (size == 2)
            ReverseBytes(*static_cast<uint16_t*>(destination));
        else if (size == 4)
            ReverseBytes(*static_cast<uint32_t*>(destination));
        else if (size == 8)
            ReverseBytes(*static_cast<uint64_t*>(destination));
    }
}

void TypeTreeReadTransfer::SetVersion(int32_t version)
{
    if (m_CurrentField != nullptr)
        m_CurrentField->version = version;
}

void TypeTreeReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (m_CurrentField != nullptr)
        m_CurrentField->expectedType = typeName;
}

TypeTreeIterator TypeTreeReadTransfer::GetCurrentStoredNode() const
{
    return m_CurrentField != nullptr ? m_CurrentField->node : TypeTreeIterator();
}

// Compares with the version last passed to SetVersion, or 1 without one, so SetVersion has to come
// first.
bool TypeTreeReadTransfer::IsStoredVersionCurrent() const
{
    return m_CurrentField != nullptr && m_CurrentField->node.GetNode().m_Version == m_CurrentField->version;
}

bool TypeTreeReadTransfer::IsStoredVersion(int32_t version) const
{
    return m_CurrentField != nullptr && m_CurrentField->node.GetNode().m_Version == version;
}

bool TypeTreeReadTransfer::IsStoredVersionAtMost(int32_t version) const
{
    return m_CurrentField != nullptr && m_CurrentField->node.GetNode().m_Version <= version;
}

// Keeps only the place of the bytes: the array is closed at once, and TransferTypelessData fetches
// them from the saved position. The next typeless field replaces that position, so fetch before
// then.
void TypeTreeReadTransfer::TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags)
{
    byteCount = 0;
    m_TypelessDataPosition = -1;
    if (!BeginArrayTransfer(name, CommonString(kCommonString_TypelessData), byteCount))
        return;
    m_TypelessDataPosition = m_CurrentArray->firstPosition;
    EndArrayTransfer();
}

void TypeTreeReadTransfer::TransferTypelessData(int32_t byteCount, void* destination)
{
    if (byteCount <= 0 || destination == nullptr || m_TypelessDataPosition < 0)
        return;
    m_Cache.ReadAt(destination, static_cast<size_t>(byteCount), static_cast<uint64_t>(m_TypelessDataPosition));
}

void TypeTreeReadTransfer::TransferStreamingInfo(StreamingInfo& info, const char* name)
{
    ConversionFunction conversion = nullptr;
    const int32_t result = BeginTransfer(name, "StreamingInfo", &conversion, false);
    if (result == kNotFound)
        return;
    if (result == kFoundOtherType)
    {
        if (conversion != nullptr)
            conversion(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, CommonString(kCommonString_size));
        Transfer(info.path, "path");
    }
    EndTransfer();
}

// Conversions ---------------------------------------------------------------------------------

namespace
{
// Compares text, not pointers, so a type name from a stored tree finds an entry registered under a
// common string.
struct ConversionKeyLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

// Keys are type names with static storage: common strings and literals.
using ConversionTable =
    std::map<std::pair<const char*, const char*>, ConversionFunction, ConversionKeyLess,
             StlAllocator<std::pair<const std::pair<const char*, const char*>, ConversionFunction>, kMemSerialization>>;

LazyStaticHolder<ConversionTable> gConversions(kMemSerialization, 16, kLazyStaticCreateAtInit, 0, "Serialize",
                                               "ConversionFunctions");

template <class Stored, class Expected>
bool ConvertValue(void* data, TypeTreeReadTransfer& transfer)
{
    Stored stored{};
    transfer.ReadStored(&stored, sizeof(Stored));
    Expected converted;
    if constexpr (std::is_same_v<Expected, bool>)
        converted = stored != 0;
    else if constexpr (std::is_integral_v<Stored> && std::is_integral_v<Expected>)
    {
        // Widen by the stored type's sign first, then cut to the expected width.
        using Wide = std::conditional_t<std::is_signed_v<Stored>, int64_t, uint64_t>;
        // A stored int of -1 becomes all ones as a UInt64 and 255 as a UInt8, while a UInt16 of
        // 65535 stays 65535 as an int.
        converted = static_cast<Expected>(static_cast<uint64_t>(static_cast<Wide>(stored)));
    }
    else if constexpr (std::is_same_v<Stored, double> && std::is_same_v<Expected, float>)
    {
        // Out of float range becomes infinity rather than undefined behaviour.
        const double limit = std::numeric_limits<float>::max();
        converted = stored > limit    ? std::numeric_limits<float>::infinity()
                    : stored < -limit ? -std::numeric_limits<float>::infinity()
                                      : static_cast<float>(stored);
    }
    else
        converted = static_cast<Expected>(stored);
    std::memcpy(data, &converted, sizeof(Expected));
    return true;
}

// A stored bool is one byte of any value; it is read as such and never as a bool.
using StoredBool = uint8_t;

// A type paired with itself is registered too, though BeginTransfer handles equal names before it
// looks for a conversion.
template <class Stored>
void RegisterFromStored(const char* storedName)
{
    RegisterConversionFunction(storedName, CommonString(kCommonString_UInt64), &ConvertValue<Stored, uint64_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_SInt64), &ConvertValue<Stored, int64_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_int), &ConvertValue<Stored, int32_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_unsigned_int), &ConvertValue<Stored, uint32_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_UInt16), &ConvertValue<Stored, uint16_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_SInt16), &ConvertValue<Stored, int16_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_UInt8), &ConvertValue<Stored, uint8_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_SInt8), &ConvertValue<Stored, int8_t>);
    RegisterConversionFunction(storedName, CommonString(kCommonString_bool), &ConvertValue<Stored, bool>);
}
} // namespace

// A later registration of the same pair replaces the earlier function. Only pointers to the names
// are stored.
void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction function)
{
    if (ConversionTable* table = gConversions.Get())
        (*table)[std::make_pair(storedType, expectedType)] = function;
}

// Null means no conversion is known or no table exists; callers here then leave the destination as
// it was.
ConversionFunction FindConversionFunction(const char* storedType, const char* expectedType)
{
    ConversionTable* table = gConversions.Get();
    if (table == nullptr)
        return nullptr;
    auto it = table->find(std::make_pair(storedType, expectedType));
    return it != table->end() ? it->second : nullptr;
}

// Has to run before reads that need these conversions; running it again only rewrites the same
// entries.
void RegisterBasicTypeConversions()
{
    RegisterConversionFunction(CommonString(kCommonString_float), CommonString(kCommonString_double),
                               &ConvertValue<float, double>);
    RegisterConversionFunction(CommonString(kCommonString_double), CommonString(kCommonString_float),
                               &ConvertValue<double, float>);
    RegisterConversionFunction(CommonString(kCommonString_int), CommonString(kCommonString_float),
                               &ConvertValue<int32_t, float>);
    RegisterFromStored<uint64_t>(CommonString(kCommonString_UInt64));
    RegisterFromStored<int32_t>(CommonString(kCommonString_int));
    RegisterFromStored<uint32_t>(CommonString(kCommonString_unsigned_int));
    RegisterFromStored<uint16_t>(CommonString(kCommonString_UInt16));
    RegisterFromStored<int16_t>(CommonString(kCommonString_SInt16));
    RegisterFromStored<uint8_t>(CommonString(kCommonString_UInt8));
    RegisterFromStored<int8_t>(CommonString(kCommonString_SInt8));
    RegisterFromStored<StoredBool>(CommonString(kCommonString_bool));
}

// Empties the table but keeps it, so conversions can be registered again afterwards.
void ClearConversionFunctions()
{
    if (ConversionTable* table = gConversions.GetIfCreated())
        table->clear();
}
