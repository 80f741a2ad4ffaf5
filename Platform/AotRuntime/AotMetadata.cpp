#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDeclare.h"
#include "Platform/AotRuntime/AotGC.h"

namespace aot
{
namespace
{
std::vector<Class*>& AllClasses()
{
    static std::vector<Class*> classes;
    return classes;
}

const void* ProbeVTable(void (*raw)(void*), size_t size)
{
    void* scratch = std::calloc(1, size < 16 ? 16 : size);
    raw(scratch);
    const void* vtable = *static_cast<const void* const*>(scratch);
    std::free(scratch);
    return vtable;
}

std::string ComposeFullName(const Class* klass)
{
    std::string base;
    if (klass->declaringClass != nullptr)
        base = klass->declaringClass->fullName + "/" + klass->name;
    else if (klass->nameSpace.empty())
        base = klass->name;
    else
        base = klass->nameSpace + "." + klass->name;
    if (!klass->genericArguments.empty())
    {
        base += "<";
        for (size_t i = 0; i < klass->genericArguments.size(); ++i)
        {
            if (i != 0)
                base += ",";
            base += klass->genericArguments[i] != nullptr ? klass->genericArguments[i]->fullName : "?";
        }
        base += ">";
    }
    return base;
}
} // namespace

std::recursive_mutex& MetadataMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

const std::vector<Class*>& GetAllClasses()
{
    return AllClasses();
}

Class* NewClass(const char* nameSpace, const char* name)
{
    auto* klass = new Class();
    klass->nameSpace = nameSpace != nullptr ? nameSpace : "";
    klass->name = name != nullptr ? name : "";
    klass->byvalType.typeCode = kTypeClass;
    klass->byvalType.klass = klass;
    klass->byrefType.typeCode = kTypeClass;
    klass->byrefType.byRef = true;
    klass->byrefType.klass = klass;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    AllClasses().push_back(klass);
    return klass;
}

void InitReferenceClass(Class* klass, Class* parent, int32_t instanceSize, void (*raw)(void*), void (*construct)(void*), bool finalizer, bool isAbstract)
{
    klass->kind = kClassKindClass;
    klass->parent = parent;
    klass->instanceSize = instanceSize;
    klass->rawConstruct = raw;
    klass->defaultConstruct = construct;
    klass->hasFinalizer = finalizer;
    if (isAbstract)
        klass->flags |= kTypeAttrAbstract;
    if (raw != nullptr)
    {
        klass->vtable = ProbeVTable(raw, static_cast<size_t>(instanceSize));
        RegisterVTable(klass->vtable, klass);
    }
}

void InitValueClass(Class* klass, int32_t valueSize, bool isEnum, uint8_t typeCode)
{
    // Everything but the parent first: resolving the parent may come back here.
    klass->kind = isEnum ? kClassKindEnum : kClassKindStruct;
    klass->instanceSize = kObjectHeaderSize + valueSize;
    klass->flags |= kTypeAttrSealed | kTypeAttrSequentialLayout;
    klass->byvalType.typeCode = typeCode;
    klass->byrefType.typeCode = typeCode;
    klass->primitive = typeCode != kTypeValueType;
    klass->pointerFree = isEnum || (klass->primitive && typeCode != kTypeI && typeCode != kTypeU);
    klass->parent = isEnum ? System::Enum::StaticClass() : System::ValueType::StaticClass();
    klass->clonedVTable = CloneVTable(klass->parent->vtable);
    klass->vtable = klass->clonedVTable;
    RegisterVTable(klass->vtable, klass);
}

void InitInterfaceClass(Class* klass)
{
    klass->kind = kClassKindInterface;
    klass->flags |= kTypeAttrInterface | kTypeAttrAbstract;
    klass->instanceSize = 0;
}

void FinishClass(Class* klass)
{
    if (klass->genericDefinition != nullptr)
    {
        klass->byvalType.typeCode = kTypeGenericInst;
        klass->byrefType.typeCode = kTypeGenericInst;
        if (klass->image == nullptr)
            klass->image = klass->genericDefinition->image;
        std::vector<Class*>& instances = klass->genericDefinition->genericInstances;
        if (std::find(instances.begin(), instances.end(), klass) == instances.end())
            instances.push_back(klass);
    }
    else if (klass->nameSpace == "System" && klass->declaringClass == nullptr)
    {
        uint8_t code = 0;
        if (klass->name == "String")
            code = kTypeString;
        else if (klass->name == "Object")
            code = kTypeObject;
        if (code != 0)
        {
            klass->byvalType.typeCode = code;
            klass->byrefType.typeCode = code;
        }
    }
    klass->fullName = ComposeFullName(klass);
    for (Method* method : klass->methods)
        method->fullName = klass->fullName + ":" + method->name;
}

Field* AddField(Class* klass, const char* name, const Type* type, int32_t offset, uint32_t flags, void* staticAddress)
{
    auto* field = new Field();
    field->name = name;
    field->parent = klass;
    field->type = type;
    field->offset = offset;
    field->flags = flags;
    field->staticAddress = staticAddress;
    klass->fields.push_back(field);
    return field;
}

Method* AddMethod(Class* klass, const char* name, const Type* returnType, std::vector<const Type*> parameters, uint32_t flags, Invoker invoker)
{
    auto* method = new Method();
    method->name = name;
    method->klass = klass;
    method->returnType = returnType;
    method->parameters = std::move(parameters);
    method->flags = flags;
    method->invoker = invoker;
    method->fullName = klass->fullName + ":" + method->name;
    klass->methods.push_back(method);
    return method;
}

Class* NewGenericDefinition(const char* nameSpace, const char* name, int32_t parameterCount)
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    Class* klass = NewClass(nameSpace, name);
    klass->parent = System::Object::StaticClass();
    klass->genericParameterCount = parameterCount;
    FinishClass(klass);
    return klass;
}

void AddEnumValues(Class* klass, Class* underlying, std::initializer_list<EnumValue> values)
{
    klass->enumUnderlying = underlying;
    AddField(klass, "value__", &underlying->byvalType, kObjectHeaderSize, kFieldPublic, nullptr);
    size_t size = static_cast<size_t>(underlying->instanceSize - kObjectHeaderSize);
    for (const EnumValue& value : values)
    {
        // Literal storage lives as long as the metadata.
        void* storage = std::calloc(1, 8);
        std::memcpy(storage, &value.value, size); // little-endian: the low bytes
        AddField(klass, value.name, &klass->byvalType, 0, kFieldPublic | kFieldStatic | kFieldLiteral, storage);
    }
}

Class* PrimitiveClass(TypeCode code)
{
    struct Entry
    {
        TypeCode code;
        const char* name;
        int32_t size;
    };
    static const Entry kEntries[] = {
        {kTypeVoid, "Void", 0},     {kTypeBoolean, "Boolean", 1}, {kTypeChar, "Char", 2},     {kTypeI1, "SByte", 1},
        {kTypeU1, "Byte", 1},       {kTypeI2, "Int16", 2},        {kTypeU2, "UInt16", 2},     {kTypeI4, "Int32", 4},
        {kTypeU4, "UInt32", 4},     {kTypeI8, "Int64", 8},        {kTypeU8, "UInt64", 8},     {kTypeR4, "Single", 4},
        {kTypeR8, "Double", 8},     {kTypeI, "IntPtr", 8},        {kTypeU, "UIntPtr", 8},
    };
    static std::atomic<Class*> s_Classes[32];
    static Class* s_Building[32]; // under the metadata lock: a class being built further up the stack
    size_t slot = static_cast<size_t>(code) & 31;
    if (Class* done = s_Classes[slot].load(std::memory_order_acquire))
        return done;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    if (Class* done = s_Classes[slot].load(std::memory_order_acquire))
        return done;
    if (s_Building[slot] != nullptr)
        return s_Building[slot];
    for (const Entry& entry : kEntries)
    {
        if (entry.code != code)
            continue;
        Class* klass = NewClass("System", entry.name);
        s_Building[slot] = klass;
        InitValueClass(klass, entry.size, false, code);
        if (code == kTypeI || code == kTypeU)
            AddField(klass, "m_value", &klass->byvalType, kObjectHeaderSize, kFieldPrivate, nullptr);
        FinishClass(klass);
        s_Classes[slot].store(klass, std::memory_order_release);
        return klass;
    }
    return nullptr;
}

// ---- Class queries ------------------------------------------------------------------

Class* ClassFromName(const Image* image, const char* nameSpace, const char* name)
{
    if (image == nullptr || nameSpace == nullptr || name == nullptr)
        return nullptr;
    return image->FindClass(nameSpace, name);
}

const char* ClassGetName(const Class* klass)
{
    return klass != nullptr ? klass->name.c_str() : nullptr;
}
const char* ClassGetNamespace(const Class* klass)
{
    return klass != nullptr ? klass->nameSpace.c_str() : nullptr;
}
Class* ClassGetParent(const Class* klass)
{
    return klass != nullptr ? klass->parent : nullptr;
}
Class* ClassGetDeclaringClass(const Class* klass)
{
    return klass != nullptr ? klass->declaringClass : nullptr;
}
namespace
{
// Generic instances and arrays may be built before their definition's image is
// registered: they take the image of their definition or element when asked.
Image* EffectiveImage(const Class* klass)
{
    for (int depth = 0; klass != nullptr && depth < 64; ++depth)
    {
        if (klass->image != nullptr)
            return klass->image;
        klass = klass->genericDefinition != nullptr ? klass->genericDefinition : klass->elementClass;
    }
    return nullptr;
}
} // namespace

Image* ClassGetImage(const Class* klass)
{
    return EffectiveImage(klass);
}
const char* ClassGetImageName(const Class* klass)
{
    Image* image = EffectiveImage(klass);
    return image != nullptr ? image->name.c_str() : "";
}
const Type* ClassGetType(const Class* klass)
{
    return klass != nullptr ? &klass->byvalType : nullptr;
}
Class* ClassFromType(const Type* type)
{
    return type != nullptr ? type->klass : nullptr;
}
Class* TypeGetClassOrElementClass(const Type* type)
{
    if (type == nullptr || type->klass == nullptr)
        return nullptr;
    if ((type->typeCode == kTypeSZArray || type->typeCode == kTypeArray) && type->klass->elementClass != nullptr)
        return type->klass->elementClass;
    return type->klass;
}
int TypeGetTypeCode(const Type* type)
{
    return type != nullptr ? static_cast<int>(type->typeCode) : static_cast<int>(kTypeEnd);
}
char* TypeGetName(const Type* type)
{
    std::string name = type != nullptr && type->klass != nullptr ? type->klass->fullName : "";
    if (type != nullptr && type->byRef)
        name += "&";
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

System::Type* ClassGetSystemType(Class* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (System::Type* type = klass->systemType.load(std::memory_order_acquire))
        return type;
    EnsureCollector();
    // Never collected: there is one per class for the life of the process.
    void* memory = GC_MALLOC_UNCOLLECTABLE(sizeof(System::Type));
    std::memset(memory, 0, sizeof(System::Type));
    auto* type = new (memory) System::Type(kRaw);
    type->m_Impl = klass;
    System::Type* expected = nullptr;
    if (!klass->systemType.compare_exchange_strong(expected, type))
    {
        GC_FREE(memory);
        return expected;
    }
    return type;
}

Class* ClassFromSystemType(const System::Object* type)
{
    if (type == nullptr)
        return nullptr;
    if (!ClassDerivesFrom(ObjectGetClass(type), System::Type::StaticClass()))
        return nullptr;
    return static_cast<const System::Type*>(type)->m_Impl;
}

int32_t ClassGetInstanceSize(const Class* klass)
{
    return klass != nullptr ? klass->instanceSize : 0;
}
uint32_t ClassGetFlags(const Class* klass)
{
    return klass != nullptr ? klass->flags : 0;
}
ClassKind ClassGetKind(const Class* klass)
{
    return klass != nullptr ? klass->kind : kClassKindClass;
}
bool ClassIsValueType(const Class* klass)
{
    return klass != nullptr && (klass->kind == kClassKindStruct || klass->kind == kClassKindEnum);
}
bool ClassIsEnum(const Class* klass)
{
    return klass != nullptr && klass->kind == kClassKindEnum;
}
bool ClassIsAbstract(const Class* klass)
{
    return klass != nullptr && (klass->flags & kTypeAttrAbstract) != 0;
}
bool ClassIsInterface(const Class* klass)
{
    return klass != nullptr && (klass->kind == kClassKindInterface || klass->kind == kClassKindGenericParameter);
}
bool ClassIsGeneric(const Class* klass)
{
    return klass != nullptr && klass->genericParameterCount > 0;
}
bool ClassIsGenericInstance(const Class* klass)
{
    return klass != nullptr && klass->genericDefinition != nullptr;
}
bool ClassIsGenericList(const Class* klass)
{
    return klass != nullptr && klass->name == "List`1" && EffectiveImage(klass) == GetCorlib();
}
Field* GenericListItemsField(const Class* klass)
{
    if (!ClassIsGenericList(klass) || klass->fields.size() < 2)
        return nullptr;
    return klass->fields[1];
}
Class* ClassGetGenericDefinition(const Class* klass)
{
    return klass != nullptr ? klass->genericDefinition : nullptr;
}
const std::vector<Class*>& ClassGetGenericArguments(const Class* klass)
{
    static const std::vector<Class*> kNone;
    return klass != nullptr ? klass->genericArguments : kNone;
}
Class* ClassMakeGenericInstance(Class* definition, const std::vector<Class*>& arguments)
{
    if (definition == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    for (Class* instance : definition->genericInstances)
        if (instance->genericArguments == arguments)
            return instance;
    if (static_cast<int32_t>(arguments.size()) != definition->genericParameterCount)
        return nullptr;
    return CloseSharedGenericInstance(definition, arguments);
}

Class* ClassFromFullName(const char* fullName)
{
    if (fullName == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    // Rebuilt whenever classes were added since; the first class of a name wins.
    static std::unordered_map<std::string, Class*> s_ByName;
    static size_t s_Indexed = 0;
    const std::vector<Class*>& classes = AllClasses();
    for (; s_Indexed < classes.size(); ++s_Indexed)
        s_ByName.emplace(classes[s_Indexed]->fullName, classes[s_Indexed]);
    auto it = s_ByName.find(fullName);
    return it != s_ByName.end() ? it->second : nullptr;
}

bool ClassDerivesFrom(const Class* klass, const Class* base)
{
    if (base == nullptr)
        return false;
    for (const Class* c = klass; c != nullptr; c = c->parent)
        if (c == base)
            return true;
    return false;
}

bool ClassImplements(const Class* klass, const Class* interfaceClass)
{
    for (const Class* c = klass; c != nullptr; c = c->parent)
        for (const Class* implemented : c->interfaces)
            if (implemented == interfaceClass || ClassImplements(implemented, interfaceClass))
                return true;
    return false;
}

bool ClassIsSubclassOf(const Class* klass, const Class* base)
{
    if (klass == nullptr || base == nullptr)
        return false;
    if (ClassDerivesFrom(klass, base))
        return true;
    return ClassIsInterface(base) && ClassImplements(klass, base);
}

bool ClassIsAssignableFrom(const Class* target, const Class* source)
{
    if (target == nullptr || source == nullptr)
        return false;
    if (ClassIsSubclassOf(source, target))
        return true;
    // Arrays of references convert to arrays of any class their elements convert to.
    if (target->elementClass == nullptr || source->elementClass == nullptr || target->rank != source->rank)
        return false;
    if (ClassIsValueType(source->elementClass) || ClassIsValueType(target->elementClass))
        return source->elementClass == target->elementClass;
    return ClassIsAssignableFrom(target->elementClass, source->elementClass);
}

const std::vector<Class*>& ClassGetInterfaces(const Class* klass)
{
    static const std::vector<Class*> kNone;
    return klass != nullptr ? klass->interfaces : kNone;
}

namespace
{
bool HasAttribute(const std::vector<AttributeEntry>& attributes, const Class* attributeClass)
{
    for (const AttributeEntry& entry : attributes)
        if (ClassIsSubclassOf(entry.klass, attributeClass))
            return true;
    return false;
}

std::vector<System::Object*> Instantiate(std::vector<AttributeEntry>& attributes)
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    std::vector<System::Object*> result;
    for (AttributeEntry& entry : attributes)
    {
        if (entry.instance == nullptr && entry.klass != nullptr && entry.klass->rawConstruct != nullptr)
        {
            EnsureCollector();
            // Kept for the life of the metadata, like the metadata itself.
            void* memory = GC_MALLOC_UNCOLLECTABLE(static_cast<size_t>(entry.klass->instanceSize));
            std::memset(memory, 0, static_cast<size_t>(entry.klass->instanceSize));
            entry.klass->rawConstruct(memory);
            auto* attribute = static_cast<System::Object*>(memory);
            if (entry.klass->defaultConstruct != nullptr)
                entry.klass->defaultConstruct(memory);
            if (entry.initialise != nullptr)
                entry.initialise(attribute);
            entry.instance = attribute;
        }
        if (entry.instance != nullptr)
            result.push_back(entry.instance);
    }
    return result;
}
} // namespace

bool ClassHasAttribute(const Class* klass, const Class* attributeClass)
{
    return klass != nullptr && attributeClass != nullptr && HasAttribute(klass->attributes, attributeClass);
}
std::vector<System::Object*> ClassGetAttributes(Class* klass)
{
    return klass != nullptr ? Instantiate(klass->attributes) : std::vector<System::Object*>();
}
bool MethodHasAttribute(const Method* method, const Class* attributeClass)
{
    return method != nullptr && attributeClass != nullptr && HasAttribute(method->attributes, attributeClass);
}
std::vector<System::Object*> MethodGetAttributes(Method* method)
{
    return method != nullptr ? Instantiate(method->attributes) : std::vector<System::Object*>();
}
bool FieldHasAttribute(const Field* field, const Class* attributeClass)
{
    return field != nullptr && attributeClass != nullptr && HasAttribute(field->attributes, attributeClass);
}
std::vector<System::Object*> FieldGetAttributes(Field* field)
{
    return field != nullptr ? Instantiate(field->attributes) : std::vector<System::Object*>();
}

Class* ClassGetEnumUnderlyingClass(const Class* klass)
{
    return klass != nullptr ? klass->enumUnderlying : nullptr;
}

const Type* ClassGetElementType(const Class* klass)
{
    if (klass == nullptr || klass->elementClass == nullptr)
        return nullptr;
    return &klass->elementClass->byvalType;
}

int32_t ClassArrayElementSize(const Class* klass)
{
    if (klass == nullptr)
        return -1;
    switch (klass->byvalType.typeCode)
    {
        case kTypeVoid:
            return 0;
        case kTypeBoolean:
        case kTypeI1:
        case kTypeU1:
            return 1;
        case kTypeChar:
        case kTypeI2:
        case kTypeU2:
            return 2;
        case kTypeI4:
        case kTypeU4:
        case kTypeR4:
            return 4;
        case kTypeValueType:
            if (klass->kind == kClassKindEnum)
                return ClassArrayElementSize(klass->enumUnderlying);
            return klass->instanceSize - kObjectHeaderSize;
        case kTypeGenericInst:
            // A closed structure occupies its own value size; a closed class is a reference.
            return ClassIsValueType(klass) ? klass->instanceSize - kObjectHeaderSize : 8;
        case kTypeEnd:
        case kTypeByRef:
        case kTypeTypedByRef:
        case kTypeFnPtr:
            return -1;
        case kTypeI8:
        case kTypeU8:
        case kTypeR8:
        case kTypeString:
        case kTypePtr:
        case kTypeClass:
        case kTypeVar:
        case kTypeArray:
        case kTypeI:
        case kTypeU:
        case kTypeObject:
        case kTypeSZArray:
        case kTypeMVar:
            return 8;
        default:
            return -1;
    }
}

int32_t ClassGetArrayElementSizeField(const Class* klass)
{
    return klass != nullptr ? klass->arrayElementSize : 0;
}

Class* ArrayClassOf(Class* elementClass, int32_t rank)
{
    if (elementClass == nullptr || rank < 1 || rank > 32)
        return nullptr;
    if (rank == 1)
        if (Class* done = elementClass->arrayClass.load(std::memory_order_acquire))
            return done;
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    static std::map<std::pair<Class*, int32_t>, Class*> s_Ranked;
    if (rank == 1)
    {
        if (Class* done = elementClass->arrayClass.load(std::memory_order_acquire))
            return done;
    }
    else if (auto it = s_Ranked.find({elementClass, rank}); it != s_Ranked.end())
        return it->second;

    std::string suffix = "[";
    for (int32_t i = 1; i < rank; ++i)
        suffix += ",";
    suffix += "]";
    Class* klass = NewClass(elementClass->nameSpace.c_str(), (elementClass->name + suffix).c_str());
    Class* arrayBase = System::Array::StaticClass();
    klass->kind = kClassKindClass;
    klass->parent = arrayBase;
    klass->flags |= kTypeAttrSealed | kTypeAttrSerializable;
    klass->instanceSize = static_cast<int32_t>(sizeof(System::Array));
    klass->elementClass = elementClass;
    klass->rank = rank;
    bool reference = !ClassIsValueType(elementClass);
    klass->arrayElementSize = reference ? 8 : ClassArrayElementSize(elementClass);
    if (klass->arrayElementSize <= 0)
        klass->arrayElementSize = 8;
    klass->pointerFree = !reference && (elementClass->primitive || elementClass->kind == kClassKindEnum) && elementClass->pointerFree;
    klass->byvalType.typeCode = rank == 1 ? kTypeSZArray : kTypeArray;
    klass->byrefType.typeCode = klass->byvalType.typeCode;
    klass->image = elementClass->image;
    klass->clonedVTable = CloneVTable(arrayBase->vtable);
    klass->vtable = klass->clonedVTable;
    RegisterVTable(klass->vtable, klass);
    klass->fullName = elementClass->fullName + suffix;
    if (rank == 1)
        elementClass->arrayClass.store(klass, std::memory_order_release);
    else
        s_Ranked[{elementClass, rank}] = klass;
    return klass;
}

// ---- Methods -----------------------------------------------------------------------------

void ClassGetMethods(const Class* klass, std::vector<Method*>& out)
{
    if (klass != nullptr)
        out.insert(out.end(), klass->methods.begin(), klass->methods.end());
}

Method* ClassFindMethod(const Class* klass, const char* name, int32_t parameterCount, int32_t searchFlags)
{
    if (name == nullptr)
        return nullptr;
    for (const Class* c = klass; c != nullptr; c = c->parent)
    {
        for (Method* method : c->methods)
        {
            if (method->name != name || method->openGeneric)
                continue;
            int32_t count = static_cast<int32_t>(method->parameters.size());
            if (parameterCount != -1 && parameterCount != count)
                continue;
            if ((searchFlags & kSearchInstanceOnly) && method->IsStatic())
                continue;
            if ((searchFlags & kSearchStaticOnly) && !method->IsStatic())
                continue;
            if ((searchFlags & kSearchParameterlessOnly) && count != 0)
                continue;
            return method;
        }
        if (searchFlags & kSearchThisClassOnly)
            return nullptr;
    }
    return nullptr;
}

Method* ClassGetMethodByName(const Class* klass, const char* name, int32_t parameterCount)
{
    return ClassFindMethod(klass, name, parameterCount, 0);
}

Method* FindMethodInHierarchy(const Class* klass, const char* name, int32_t searchFlags)
{
    return klass != nullptr ? ClassFindMethod(klass, name, -1, searchFlags) : nullptr;
}

Method* FindMethodBelowClass(const char* name, const Class* klass, const Class* stopClass)
{
    for (const Class* c = klass; c != nullptr && c != stopClass; c = c->parent)
        if (Method* method = ClassFindMethod(c, name, -1, kSearchThisClassOnly))
            return method;
    return nullptr;
}

const char* MethodGetName(const Method* method)
{
    return method != nullptr ? method->name.c_str() : nullptr;
}
Class* MethodGetClass(const Method* method)
{
    return method != nullptr ? method->klass : nullptr;
}
const Type* MethodGetReturnType(const Method* method)
{
    return method != nullptr ? method->returnType : nullptr;
}
int32_t MethodGetParameterCount(const Method* method)
{
    return method != nullptr ? static_cast<int32_t>(method->parameters.size()) : 0;
}
const Type* MethodGetParameterType(const Method* method, int32_t index)
{
    if (method == nullptr || index < 0 || static_cast<size_t>(index) >= method->parameters.size())
        return nullptr;
    return method->parameters[static_cast<size_t>(index)];
}
bool MethodIsInstance(const Method* method)
{
    return method != nullptr && !method->IsStatic();
}
uint32_t MethodGetFlags(const Method* method)
{
    return method != nullptr ? method->flags : 0;
}

Method* ObjectGetVirtualMethod(const System::Object* object, Method* method)
{
    if (object == nullptr || method == nullptr || method->IsStatic())
        return method;
    bool fromInterface = ClassIsInterface(method->klass);
    if (!fromInterface && (method->flags & kMethodVirtual) == 0)
        return method;
    int32_t count = static_cast<int32_t>(method->parameters.size());
    for (const Class* c = ObjectGetClass(object); c != nullptr && c != method->klass; c = c->parent)
        for (Method* candidate : c->methods)
            if (!candidate->IsStatic() && !candidate->openGeneric && candidate->name == method->name &&
                static_cast<int32_t>(candidate->parameters.size()) == count)
                return candidate;
    return method;
}

void* InvokeReceiver(const Method* method, void* target)
{
    uint8_t valueTypeReceiver = method->valueTypeReceiver.load(std::memory_order_relaxed);
    if (valueTypeReceiver == 0)
    {
        valueTypeReceiver = method->klass != nullptr && ClassIsValueType(method->klass) ? 2 : 1;
        // MethodInvoke takes 1 to say that there is an invoker as well.
        if (method->invoker != nullptr)
            method->valueTypeReceiver.store(valueTypeReceiver, std::memory_order_relaxed);
    }
    if (valueTypeReceiver == 2 && IsSharedBox(static_cast<System::Object*>(target)))
        return UnsharedBox(static_cast<System::Object*>(target));
    return target;
}

System::Exception* CaughtInvokeException()
{
    try
    {
        throw;
    }
    catch (const ManagedException& e)
    {
        return e.Get();
    }
    catch (const std::bad_alloc&)
    {
        return MakeException("System", "OutOfMemoryException", "Out of memory.");
    }
    catch (const std::exception& e)
    {
        // A native failure must not unwind through the engine either.
        return MakeException("System", "Exception", e.what());
    }
}

// ---- Fields -------------------------------------------------------------------------------

void ClassGetFields(const Class* klass, std::vector<Field*>& out)
{
    if (klass != nullptr)
        out.insert(out.end(), klass->fields.begin(), klass->fields.end());
}

Field* ClassGetFieldByName(const Class* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const Class* c = klass; c != nullptr; c = c->parent)
        for (Field* field : c->fields)
            if (field->name == name)
                return field;
    return nullptr;
}

const char* FieldGetName(const Field* field)
{
    return field != nullptr ? field->name.c_str() : nullptr;
}
Class* FieldGetParent(const Field* field)
{
    return field != nullptr ? field->parent : nullptr;
}
const Type* FieldGetType(const Field* field)
{
    return field != nullptr ? field->type : nullptr;
}
int32_t FieldGetOffset(const Field* field)
{
    return field != nullptr ? field->offset : 0;
}
uint32_t FieldGetFlags(const Field* field)
{
    return field != nullptr ? field->flags : 0;
}
void* FieldGetStaticAddress(const Field* field)
{
    return field != nullptr ? field->staticAddress : nullptr;
}

// ---- Objects, boxing, arrays ------------------------------------------------------------

System::Object* ObjectNew(Class* klass)
{
    if (klass == nullptr || ClassIsAbstract(klass) || ClassIsInterface(klass) || klass->elementClass != nullptr)
        return nullptr;
    if (ClassIsValueType(klass))
    {
        std::vector<uint8_t> zeros(static_cast<size_t>(klass->instanceSize), 0);
        return Box(klass, zeros.data());
    }
    if (klass->rawConstruct == nullptr || klass->byvalType.typeCode == kTypeString)
        return nullptr;
    void* memory = AllocateInstance(klass);
    if (memory == nullptr)
        return nullptr;
    klass->rawConstruct(memory);
    // A class closed at run time shares its form's C++ constructors but has a class word
    // of its own.
    *static_cast<const void**>(memory) = klass->vtable;
    return static_cast<System::Object*>(memory);
}

void ObjectConstruct(System::Object* object)
{
    Class* klass = ObjectGetClass(object);
    if (klass == nullptr || klass->defaultConstruct == nullptr)
        return;
    std::string frameName = klass->fullName + ":.ctor";
    FrameScope frame(frameName.c_str());
    ClassWordKeeper keeper(object);
    ConstructionScope construction(object, klass);
    klass->defaultConstruct(object);
}

System::Object* ConstructorInvoke(const Method* constructor, void** arguments)
{
    if (constructor == nullptr || constructor->name != ".ctor" || constructor->IsStatic())
        RaiseArgument("The method is not an instance constructor.");
    // The invokers trust their arguments: a reference of another class would be taken for
    // the declared one.
    for (size_t i = 0; i < constructor->parameters.size(); ++i)
    {
        const Type* parameter = constructor->parameters[i];
        if (parameter == nullptr || parameter->byRef)
            continue;
        if (ClassIsValueType(parameter->klass))
        {
            if (arguments == nullptr || arguments[i] == nullptr)
                RaiseArgument("A value argument of the constructor is missing.");
            continue;
        }
        auto* argument = arguments != nullptr ? static_cast<System::Object*>(arguments[i]) : nullptr;
        Class* given = ObjectGetClass(argument);
        if (argument != nullptr && !ClassIsAssignableFrom(parameter->klass, given))
        {
            std::string message = "Object of type '" + (given != nullptr ? given->fullName : std::string("?")) + "' cannot be converted to type '" +
                                  parameter->klass->fullName + "'.";
            RaiseArgument(message.c_str());
        }
    }
    System::Object* object = ObjectNew(constructor->klass);
    if (object == nullptr)
    {
        if (ClassIsAbstract(constructor->klass) || ClassIsInterface(constructor->klass))
            RaiseByName("System", "MemberAccessException", "Cannot create an abstract class.");
        RaiseOutOfMemory();
    }
    MethodInvoke(constructor, object, arguments, nullptr);
    return object;
}

void ObjectConstructWithException(System::Object* object, System::Exception** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    try
    {
        ObjectConstruct(object);
    }
    catch (const ManagedException& e)
    {
        if (exception == nullptr)
            throw;
        *exception = e.Get();
    }
}

namespace
{
constexpr int32_t kSharedInt32Count = kSharedInt32Max - kSharedInt32Min + 1;
constexpr size_t kSharedBoxBytes = 24; // the header and up to eight bytes of value
constexpr size_t kSharedBoxCount = static_cast<size_t>(kSharedInt32Count) + 2;

// The shared boxes live outside the collected heap, side by side, so that telling one
// apart is a range check that never reads the object (a value-type receiver may be the
// address of a plain structure less the header). The Int32 boxes first, then false, true.
alignas(16) unsigned char s_SharedBoxStorage[kSharedBoxCount * kSharedBoxBytes];
std::once_flag s_SharedBoxesOnce;
std::atomic<bool> s_SharedBoxesReady{false};

System::Object* SharedBoxAt(size_t index)
{
    return reinterpret_cast<System::Object*>(s_SharedBoxStorage + index * kSharedBoxBytes);
}

void WriteSharedBox(size_t index, Class* klass, const void* value, size_t size)
{
    unsigned char* memory = s_SharedBoxStorage + index * kSharedBoxBytes;
    std::memcpy(memory, &klass->vtable, sizeof(void*));
    std::memset(memory + sizeof(void*), 0, kSharedBoxBytes - sizeof(void*)); // monitor, value
    std::memcpy(memory + kObjectHeaderSize, value, size);
}

void EnsureSharedBoxes()
{
    if (s_SharedBoxesReady.load(std::memory_order_acquire))
        return;
    std::call_once(s_SharedBoxesOnce, [] {
        Class* int32Class = ClassOf<int32_t>();
        for (int32_t i = 0; i < kSharedInt32Count; ++i)
        {
            const int32_t value = kSharedInt32Min + i;
            WriteSharedBox(static_cast<size_t>(i), int32Class, &value, sizeof(value));
        }
        Class* booleanClass = ClassOf<bool>();
        for (uint8_t value = 0; value < 2; ++value)
            WriteSharedBox(static_cast<size_t>(kSharedInt32Count) + value, booleanClass, &value, sizeof(value));
        s_SharedBoxesReady.store(true, std::memory_order_release);
    });
}
} // namespace

System::Object* SharedInt32Box(int32_t value)
{
    EnsureSharedBoxes();
    return SharedBoxAt(static_cast<size_t>(value - kSharedInt32Min));
}

System::Object* SharedBooleanBox(bool value)
{
    EnsureSharedBoxes();
    return SharedBoxAt(static_cast<size_t>(kSharedInt32Count) + (value ? 1 : 0));
}

bool IsSharedBox(const System::Object* object)
{
    const auto address = reinterpret_cast<uintptr_t>(object);
    const auto begin = reinterpret_cast<uintptr_t>(s_SharedBoxStorage);
    return address >= begin && address < begin + sizeof(s_SharedBoxStorage);
}

System::Object* UnsharedBox(System::Object* box)
{
    if (!IsSharedBox(box))
        return box;
    return Box(ObjectGetClass(box), Unbox(box));
}

System::Object* Box(Class* valueClass, const void* value)
{
    if (valueClass == nullptr)
        return nullptr;
    if (!ClassIsValueType(valueClass))
        return *static_cast<System::Object* const*>(value); // a reference boxes to itself
    size_t size = static_cast<size_t>(valueClass->instanceSize);
    // Pointer-free boxes with a value to copy are written whole below, so they are not
    // cleared first.
    const bool writtenWhole = valueClass->pointerFree && value != nullptr;
    void* memory = writtenWhole ? GCAllocAtomicUncleared(size) : valueClass->pointerFree ? GCAllocAtomic(size) : GCAlloc(size);
    if (memory == nullptr)
        return nullptr;
    static_cast<const void**>(memory)[0] = valueClass->vtable;
    static_cast<void**>(memory)[1] = nullptr; // monitor
    if (value != nullptr)
        std::memcpy(static_cast<char*>(memory) + kObjectHeaderSize, value, size - kObjectHeaderSize);
    return static_cast<System::Object*>(memory);
}

namespace
{
System::Array* NewArray(Class* elementClass, int32_t length, bool clear)
{
    if (length < 0)
        RaiseByName("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
    Class* arrayClass = ArrayClassOf(elementClass);
    if (arrayClass == nullptr)
        return nullptr;
    uint64_t bytes = 32ull + static_cast<uint64_t>(length) * static_cast<uint64_t>(arrayClass->arrayElementSize);
    if (bytes > (1ull << 40))
        RaiseOutOfMemory();
    void* memory = arrayClass->pointerFree ? (clear ? GCAllocAtomic(bytes) : GCAllocAtomicUncleared(bytes))
                                           : (clear ? GCAlloc(bytes) : GCAllocUncleared(bytes));
    if (memory == nullptr)
        RaiseOutOfMemory();
    *static_cast<const void**>(memory) = arrayClass->vtable;
    auto* array = static_cast<System::Array*>(memory);
    static_cast<void**>(memory)[1] = nullptr; // monitor
    array->m_Bounds = nullptr;
    array->m_Length = static_cast<uint64_t>(length);
    return array;
}
} // namespace

System::Array* ArrayNew(Class* elementClass, int32_t length)
{
    return NewArray(elementClass, length, true);
}

System::Array* ArrayNewForFill(Class* elementClass, int32_t length)
{
    return NewArray(elementClass, length, false);
}
} // namespace aot
