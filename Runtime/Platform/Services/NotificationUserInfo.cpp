/*
 * Converts user info between native property lists and managed objects by walking the tree
 * recursively. ToScripting builds Hashtables, ArrayLists, strings and boxed values; FromScripting
 * accepts strings, a few System value types, dictionaries and lists, within limits held in a
 * context shared by the whole walk. Children that convert to null are dropped in both directions.
 * Anything unsupported raises through RaiseInvalidUserInfo, so the caller never receives a partial
 * tree. Calls on managed collections go through CallCollectionMethod, which turns their failures
 * into that same error.
 */
#include "Runtime/Platform/Services/NotificationUserInfo.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

const char* const kInvalidUserInfoValueMessage = "Invalid key/value type.";

namespace
{
// DateTime's word: ticks in the low 62 bits, the kind in the top two.
constexpr uint64_t kDateTimeTicksMask = 0x3FFFFFFFFFFFFFFFull;
// Compared with the word shifted right by 62, not with the masked bits in place.
constexpr uint64_t kDateTimeKindUtc = 1;
// Ticks of 1 January 1970 00:00, the C library's epoch.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
// A tick is 100 nanoseconds.
constexpr int64_t kTicksPerSecond = 10000000;

// Being noreturn, it can end a branch or a whole function that must otherwise return a value. The
// message goes in as an argument, so it is not read as a format string.
[[noreturn]] void RaiseInvalidUserInfo()
{
    RaiseTalvoException("%s", kInvalidUserInfoValueMessage);
}

ScriptingClassRef CorlibClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
}

// Calls an instance method of the runtime's collections; an exception from it is logged
// and reported as a value that cannot be converted.
ScriptingObjectRef CallCollectionMethod(ScriptingObjectRef target, const char* name, ScriptingArguments& arguments,
                                        int parameterCount)
{
    ScriptingClassRef klass = ScriptingObjectGetClass(target);
    ScriptingMethodRef method = ScriptingClassGetMethodByName(klass, name, parameterCount);
    // Walks up the parents to find a method that the class inherits. The nearest declaration wins,
    // and the parameter count tells overloads apart.
    for (ScriptingClassRef parent = klass; method == nullptr && parent != nullptr;
         parent = ScriptingClassGetParent(parent))
        method = ScriptingClassGetMethodByName(parent, name, parameterCount);
    if (method == nullptr)
        RaiseInvalidUserInfo();
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = ScriptingMethodInvoke(method, target, arguments, &exception);
    if (exception != nullptr)
    {
        // Logged first, because the exception raised next carries only the general message and the
        // cause would be lost.
        LogScriptingException(exception, 0);
        RaiseInvalidUserInfo();
    }
    return result;
}

ScriptingObjectRef NewCollection(const char* name)
{
    ScriptingClassRef klass = CorlibClass("System.Collections", name);
    if (klass == nullptr)
        RaiseInvalidUserInfo();
    ScriptingObjectRef collection = ScriptingObjectNew(klass);
    // Allocation alone runs no constructor, and the collection needs its own before the first Add.
    ScriptingObjectConstruct(collection);
    return collection;
}

// The box is filled from the raw bytes of value, so T must have the layout of the named struct:
// uint8_t for Byte, uint64_t for DateTime.
template <class T>
ScriptingObjectRef BoxValue(const char* name, T value)
{
    return ScriptingBox(CorlibClass("System", name), &value);
}

ScriptingObjectRef ToScripting(const uikit::PropertyListRef& value)
{
    using uikit::PropertyList;
    if (value == nullptr)
        return nullptr;
    switch (value->GetKind())
    {
    case PropertyList::kDictionary:
    {
        ScriptingObjectRef table = NewCollection("Hashtable");
        for (const PropertyList::Entry& entry : value->Entries())
        {
            if (entry.first == nullptr || !entry.first->IsKind(PropertyList::kString))
                RaiseInvalidUserInfo();
            ScriptingObjectRef converted = ToScripting(entry.second);
            // A missing value, or a number of no supported kind, drops this entry and keeps the
            // rest. In arrays the later elements therefore move up.
            if (converted == nullptr)
                continue;
            ScriptingArguments arguments;
            arguments.AddObject(ScriptingStringNew(entry.first->Text().c_str()));
            arguments.AddObject(converted);
            // Hashtable.Add throws for a key already present, so a duplicate key ends in the
            // invalid-value error.
            CallCollectionMethod(table, "Add", arguments, 2);
        }
        return table;
    }
    case PropertyList::kArray:
    {
        ScriptingObjectRef list = NewCollection("ArrayList");
        for (const uikit::PropertyListRef& element : value->Elements())
        {
            ScriptingObjectRef converted = ToScripting(element);
            if (converted == nullptr)
                continue;
            ScriptingArguments arguments;
            arguments.AddObject(converted);
            CallCollectionMethod(list, "Add", arguments, 1);
        }
        return list;
    }
    case PropertyList::kString:
        // The length is passed along, so text with zero bytes inside is not cut short.
        return ScriptingStringNewWithLength(value->Text().data(), value->Text().size());
    case PropertyList::kData:
    {
        // Data becomes a list of boxed Bytes, the form that FromScripting turns back into data.
        ScriptingObjectRef list = NewCollection("ArrayList");
        for (uint8_t byte : value->Bytes())
        {
            ScriptingArguments arguments;
            arguments.AddObject(BoxValue("Byte", byte));
            CallCollectionMethod(list, "Add", arguments, 1);
        }
        return list;
    }
    case PropertyList::kDate:
    {
        // A new DateTime of these ticks: kind unspecified.
        const uint64_t word = static_cast<uint64_t>(ReferenceSecondsToTicks(value->DateSeconds())) & kDateTimeTicksMask;
        // The struct is boxed as its single 64-bit word; the mask has left the two kind bits at
        // zero.
        return BoxValue("DateTime", word);
    }
    case PropertyList::kNumber:
        // The number's stored encoding picks the managed type, so a 32-bit integer comes back as
        // Int32 and not as a wider type.
        switch (GetScriptNumberKind(value->Encoding()))
        {
        case kScriptNumberBoolean:
            return BoxValue("Boolean", value->BoolValue());
        case kScriptNumberDouble:
            return BoxValue("Double", value->RealValue());
        case kScriptNumberSingle:
            return BoxValue("Single", static_cast<float>(value->RealValue()));
        case kScriptNumberInt32:
            return BoxValue("Int32", static_cast<int32_t>(value->IntegerValue()));
        case kScriptNumberInt64:
            return BoxValue("Int64", value->IntegerValue());
        case kScriptNumberNone:
            return nullptr;
        }
        return nullptr;
    }
    RaiseInvalidUserInfo();
}

// Seconds to add to a local wall-clock time (seconds since 1970 read as if UTC) to get
// universal time; 0 when the C library cannot place the time.
int64_t LocalToUniversalSeconds(int64_t localSeconds)
{
    // The wall-clock fields are split as if UTC and then read again by mktime as local time; the
    // difference is the offset. Noon on 1 January 1970 is 43200; in a zone two hours ahead of UTC
    // mktime gives 36000, so the result is -7200.
    const time_t asUtc = static_cast<time_t>(localSeconds);
    struct tm wall = {};
    if (gmtime_r(&asUtc, &wall) == nullptr)
        return 0;
    // A negative value lets the C library decide whether daylight saving applies on that date.
    wall.tm_isdst = -1;
    const time_t universal = mktime(&wall);
    if (universal == static_cast<time_t>(-1))
        return 0;
    return static_cast<int64_t>(universal) - localSeconds;
}

// The universal time of a DateTime (unspecified counts as local, as the platform does).
int64_t UniversalTicks(uint64_t word)
{
    int64_t ticks = static_cast<int64_t>(word & kDateTimeTicksMask);
    // Only the UTC kind is returned as it is; every other kind is shifted as local time.
    if ((word >> 62) == kDateTimeKindUtc)
        return ticks;
    // Whole seconds serve only to find the offset. It is added to the full tick count, so
    // fractions of a second survive: an offset of -7200 takes off 72000000000 ticks.
    const int64_t localSeconds = (ticks - kUnixEpochTicks) / kTicksPerSecond;
    return ticks + LocalToUniversalSeconds(localSeconds) * kTicksPerSecond;
}

// State of one conversion. The classes are looked up once and then compared by pointer, and nodes
// adds up over the whole tree, whereas depth is passed down with each call.
struct FromScriptingContext
{
    uikit::PropertyListLimits limits;
    size_t nodes = 0;
    ScriptingClassRef stringClass = CorlibClass("System", "String");
    ScriptingClassRef byteClass = CorlibClass("System", "Byte");
    ScriptingClassRef dictionaryInterface = CorlibClass("System.Collections", "IDictionary");
    ScriptingClassRef listInterface = CorlibClass("System.Collections", "IList");
};

int32_t CountOf(ScriptingObjectRef collection)
{
    ScriptingArguments none;
    ScriptingObjectRef count = CallCollectionMethod(collection, "get_Count", none, 0);
    if (count == nullptr)
        RaiseInvalidUserInfo();
    int32_t value = 0;
    // The boxed count is an Int32, so exactly four bytes are copied.
    std::memcpy(&value, ScriptingUnbox(count), sizeof(value));
    return value;
}

ScriptingObjectRef ItemOf(ScriptingObjectRef collection, ScriptingObjectRef key)
{
    ScriptingArguments arguments;
    arguments.AddObject(key);
    return CallCollectionMethod(collection, "get_Item", arguments, 1);
}

ScriptingObjectRef ItemAt(ScriptingObjectRef list, int32_t index)
{
    ScriptingArguments arguments;
    // A list's indexer takes a plain integer, while the dictionary indexer in ItemOf takes an
    // object.
    arguments.AddInt(index);
    return CallCollectionMethod(list, "get_Item", arguments, 1);
}

// Copies sizeof(T) bytes without looking at the type, so the caller must have checked the object's
// class first.
template <class T>
T UnboxedAs(ScriptingObjectRef boxed)
{
    T value;
    std::memcpy(&value, ScriptingUnbox(boxed), sizeof(T));
    return value;
}

uikit::PropertyListRef FromScripting(ScriptingObjectRef value, FromScriptingContext& context, size_t depth)
{
    using uikit::PropertyList;
    if (value == nullptr)
        return nullptr;
    // The root has depth 0, so a value at exactly maxDepth still passes, as does node number
    // maxNodes. These limits also end the recursion for a collection that contains itself.
    if (depth > context.limits.maxDepth || ++context.nodes > context.limits.maxNodes)
        RaiseInvalidUserInfo();
    ScriptingClassRef klass = ScriptingObjectGetClass(value);
    if (klass == context.stringClass)
    {
        const EngineString text = ScriptingStringToUTF8(static_cast<ScriptingStringRef>(value));
        // The limit applies to UTF-8 bytes, not characters.
        if (text.size() > context.limits.maxTextBytes)
            RaiseInvalidUserInfo();
        return PropertyList::String(std::string(text.c_str(), text.size()));
    }
    // Value types are matched by name within System; others, enums of other namespaces included,
    // are refused. Byte is not among the names, as it is accepted only in a list that begins with
    // one.
    if (ScriptingClassIsValueType(klass))
    {
        const char* name = ScriptingClassGetName(klass);
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        if (nameSpace == nullptr || std::strcmp(nameSpace, "System") != 0)
            RaiseInvalidUserInfo();
        if (std::strcmp(name, "DateTime") == 0)
            return PropertyList::Date(TicksToReferenceSeconds(UniversalTicks(UnboxedAs<uint64_t>(value))));
        // The letters are Objective-C type codes: i for int, q for long long, f for float and d
        // for double.
        if (std::strcmp(name, "Int32") == 0)
            return PropertyList::Integer('i', UnboxedAs<int32_t>(value));
        if (std::strcmp(name, "Int64") == 0)
            return PropertyList::Integer('q', UnboxedAs<int64_t>(value));
        if (std::strcmp(name, "Single") == 0)
            return PropertyList::Real('f', UnboxedAs<float>(value));
        if (std::strcmp(name, "Double") == 0)
            return PropertyList::Real('d', UnboxedAs<double>(value));
        // Read as a byte and compared with zero, so any non-zero byte counts as true.
        if (std::strcmp(name, "Boolean") == 0)
            return PropertyList::Boolean(UnboxedAs<uint8_t>(value) != 0);
        RaiseInvalidUserInfo();
    }
    if (context.dictionaryInterface != nullptr && ScriptingClassIsSubclassOf(klass, context.dictionaryInterface))
    {
        // The runtime's dictionaries name their keys; each must be a string.
        ScriptingArguments none;
        ScriptingArrayRef keys = static_cast<ScriptingArrayRef>(CallCollectionMethod(value, "GetKeys", none, 0));
        std::vector<PropertyList::Entry> entries;
        const int keyCount = ScriptingArrayLength(keys);
        for (int i = 0; i < keyCount; ++i)
        {
            ScriptingObjectRef key = ScriptingArrayGetElement(keys, i);
            // The exact class is compared before the key is cast to a string below.
            if (key == nullptr || ScriptingObjectGetClass(key) != context.stringClass)
                RaiseInvalidUserInfo();
            // Only values pass through FromScripting, so keys do not count towards the node limit.
            uikit::PropertyListRef converted = FromScripting(ItemOf(value, key), context, depth + 1);
            if (converted == nullptr)
                continue;
            const EngineString text = ScriptingStringToUTF8(static_cast<ScriptingStringRef>(key));
            entries.emplace_back(PropertyList::String(std::string(text.c_str(), text.size())), std::move(converted));
        }
        return PropertyList::Dictionary(std::move(entries));
    }
    if (context.listInterface != nullptr && ScriptingClassIsSubclassOf(klass, context.listInterface))
    {
        const int32_t count = CountOf(value);
        // Tested before any element is fetched, so an oversized list is refused without walking
        // it. Null elements count here although they are dropped later.
        if (count < 0 || static_cast<size_t>(count) > context.limits.maxNodes)
            RaiseInvalidUserInfo();
        // The first element decides the form. Bytes 1, 2 become two bytes of data; a Byte followed
        // by a string raises, and so does a string followed by a Byte. An empty list has no first
        // element and becomes an empty array.
        ScriptingObjectRef first = count > 0 ? ItemAt(value, 0) : nullptr;
        if (first != nullptr && ScriptingObjectGetClass(first) == context.byteClass)
        {
            // Single bytes do not add to context.nodes, but the count has already passed the
            // maxNodes test, so both limits hold.
            if (static_cast<size_t>(count) > context.limits.maxDataBytes)
                RaiseInvalidUserInfo();
            std::vector<uint8_t> bytes;
            bytes.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
            {
                // The element fetched for the type test is used again instead of calling the
                // indexer twice.
                ScriptingObjectRef element = i == 0 ? first : ItemAt(value, i);
                if (element == nullptr || ScriptingObjectGetClass(element) != context.byteClass)
                    RaiseInvalidUserInfo();
                bytes.push_back(UnboxedAs<uint8_t>(element));
            }
            return PropertyList::Data(std::move(bytes));
        }
        std::vector<uikit::PropertyListRef> elements;
        for (int32_t i = 0; i < count; ++i)
        {
            uikit::PropertyListRef converted = FromScripting(i == 0 ? first : ItemAt(value, i), context, depth + 1);
            if (converted != nullptr)
                elements.push_back(std::move(converted));
        }
        return PropertyList::Array(std::move(elements));
    }
    // Reached by reference types that are neither a string, a dictionary nor a list.
    RaiseInvalidUserInfo();
}
} // namespace

ScriptingObjectRef PropertyListToScripting(const uikit::PropertyListRef& value)
{
    return ToScripting(value);
}

uikit::PropertyListRef ScriptingToPropertyList(ScriptingObjectRef value)
{
    // A new context for each call, so the node count starts from zero and does not carry over
    // between conversions. A null value gives a null property list.
    FromScriptingContext context;
    return FromScripting(value, context, 0);
}
