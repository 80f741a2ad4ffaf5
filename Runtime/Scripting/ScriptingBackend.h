#pragma once

// The engine's only door to the ahead-of-time runtime: small free functions over
// the runtime's interface. Everything else in the scripting bridge (and the script
// data serialization) reaches managed code through these, never through aot::
// directly. Lookups report absence with a null result and never log.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/AotRuntime/AotInternalCall.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptingArguments;

// ---- Classes and types ---------------------------------------------------------------

ScriptingClassRef ScriptingClassFromName(ScriptingImageRef image, const char* nameSpace, const char* name);
const char* ScriptingClassGetName(ScriptingClassRef klass);
const char* ScriptingClassGetNamespace(ScriptingClassRef klass);
ScriptingClassRef ScriptingClassGetParent(ScriptingClassRef klass);
ScriptingClassRef ScriptingClassGetDeclaringClass(ScriptingClassRef klass);
ScriptingImageRef ScriptingClassGetImage(ScriptingClassRef klass);
const char* ScriptingClassGetImageName(ScriptingClassRef klass);
ScriptingTypeRef ScriptingClassGetType(ScriptingClassRef klass);
ScriptingClassRef ScriptingClassFromType(ScriptingTypeRef type);
ScriptingClassRef ScriptingTypeGetClassOrElementClass(ScriptingTypeRef type);
int ScriptingTypeGetTypeCode(ScriptingTypeRef type);
// Newly allocated full type name; release it with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypeRef type);
void ScriptingFree(void* memory);
ScriptingObjectRef ScriptingClassGetSystemType(ScriptingClassRef klass);
ScriptingClassRef ScriptingClassFromSystemType(ScriptingObjectRef systemType);
int ScriptingClassGetInstanceSize(ScriptingClassRef klass);
int ScriptingClassGetFlags(ScriptingClassRef klass);
bool ScriptingClassIsValueType(ScriptingClassRef klass);
bool ScriptingClassIsEnum(ScriptingClassRef klass);
// The integer class under an enum (null for anything else).
ScriptingClassRef ScriptingClassGetEnumUnderlyingClass(ScriptingClassRef klass);
bool ScriptingClassIsAbstract(ScriptingClassRef klass);
bool ScriptingClassIsInterface(ScriptingClassRef klass); // also true for a generic parameter
bool ScriptingClassIsGeneric(ScriptingClassRef klass);
bool ScriptingClassIsGenericInstance(ScriptingClassRef klass);
bool ScriptingClassIsGenericList(ScriptingClassRef klass);
ScriptingFieldRef ScriptingGenericListItemsField(ScriptingClassRef klass);
bool ScriptingClassIsSubclassOf(ScriptingClassRef klass, ScriptingClassRef base);
bool ScriptingClassDerivesFrom(ScriptingClassRef klass, ScriptingClassRef base);
bool ScriptingClassHasAttribute(ScriptingClassRef klass, ScriptingClassRef attributeClass);
ScriptingTypeRef ScriptingClassGetElementType(ScriptingClassRef klass);
int ScriptingClassArrayElementSize(ScriptingClassRef klass);
int ScriptingClassGetArrayElementSizeField(ScriptingClassRef klass);
ScriptingClassRef ScriptingArrayClassOf(ScriptingClassRef elementClass, int rank);
// The runtime's classes of the primitive element types engine bindings make arrays of
// (System.Byte, System.Int32, System.Single): engine areas reach the runtime only here.
ScriptingClassRef ScriptingByteClass();
ScriptingClassRef ScriptingInt32Class();
ScriptingClassRef ScriptingSingleClass();

// ---- Methods -------------------------------------------------------------------------

// Search flags of ScriptingClassFindMethod.
enum ScriptingMethodSearchFlags : int32_t
{
    kScriptingSearchInstanceOnly = 1 << 0,
    kScriptingSearchStaticOnly = 1 << 1,
    kScriptingSearchParameterlessOnly = 1 << 2,
    kScriptingSearchThisClassOnly = 1 << 3,
};

void ScriptingClassGetMethods(ScriptingClassRef klass, std::vector<ScriptingMethodRef>& out);
ScriptingMethodRef ScriptingClassGetMethodByName(ScriptingClassRef klass, const char* name, int parameterCount = -1);
ScriptingMethodRef ScriptingClassFindMethod(ScriptingClassRef klass, const char* name, int parameterCount, int searchFlags);
ScriptingMethodRef FindScriptingMethodInHierarchy(ScriptingClassRef klass, const char* name, int searchFlags);
ScriptingMethodRef FindScriptingMethodBelowClass(const char* name, ScriptingClassRef klass, ScriptingClassRef stopClass);
const char* ScriptingMethodGetName(ScriptingMethodRef method);
ScriptingClassRef ScriptingMethodGetClass(ScriptingMethodRef method);
ScriptingTypeRef ScriptingMethodGetReturnType(ScriptingMethodRef method);
int ScriptingMethodGetParameterCount(ScriptingMethodRef method);
ScriptingTypeRef ScriptingMethodGetParameterType(ScriptingMethodRef method, int index);
bool ScriptingMethodIsInstance(ScriptingMethodRef method);
bool ScriptingMethodHasAttribute(ScriptingMethodRef method, ScriptingClassRef attributeClass);
ScriptingMethodRef ScriptingObjectGetVirtualMethod(ScriptingObjectRef object, ScriptingMethodRef method);

// Runs the method with the block's arguments. For a method of a value type the
// target is the address of the unboxed value. A managed exception is returned
// through `exception` (the result is then null); a value-type result comes back
// boxed; a method without a return value gives null. Arguments that do not fit
// the method (too few, of another kind or class, a target of another class) are
// refused with a System.ArgumentException in `exception` before anything runs.
ScriptingObjectRef ScriptingMethodInvoke(ScriptingMethodRef method, ScriptingObjectRef target, ScriptingArguments& arguments,
                                         ScriptingExceptionRef* exception);
ScriptingObjectRef ScriptingMethodInvokeNoArgs(ScriptingMethodRef method, ScriptingObjectRef target, ScriptingExceptionRef* exception);
// The same without a result, an exception logged with the instance ID as its context,
// as a ScriptingInvocationNoArgs does: the one call of the update calls every script
// takes every frame.
void ScriptingMethodInvokeNoArgsLogged(ScriptingMethodRef method, ScriptingObjectRef target, int32_t logContextInstanceID);

// ---- Fields ----------------------------------------------------------------------------

void ScriptingClassGetFields(ScriptingClassRef klass, std::vector<ScriptingFieldRef>& out);
ScriptingFieldRef ScriptingClassGetFieldByName(ScriptingClassRef klass, const char* name);
const char* ScriptingFieldGetName(ScriptingFieldRef field);
ScriptingClassRef ScriptingFieldGetParent(ScriptingFieldRef field);
ScriptingTypeRef ScriptingFieldGetType(ScriptingFieldRef field);
int ScriptingFieldGetOffset(ScriptingFieldRef field);
int ScriptingFieldGetFlags(ScriptingFieldRef field);
inline bool ScriptingFieldIsPublicAccess(int fieldFlags)
{
    return (fieldFlags & 0xf) == 6;
}
bool ScriptingFieldHasAttribute(ScriptingClassRef klass, ScriptingFieldRef field, ScriptingClassRef attributeClass);
// The names a field had before, from its attributes of that class (their string field
// "m_oldName"), in declaration order, at most `capacity`; the texts live as long as the
// process. Answers the count.
int ScriptingFieldGetFormerNames(ScriptingFieldRef field, ScriptingClassRef attributeClass, const char** names,
                                 int capacity);
// "Unsupported enum type '%s' used for field '%s' in class '%s'".
EngineString FormatUnsupportedEnumFieldError(ScriptingFieldRef field);

// ---- Objects, boxing, strings and arrays ----------------------------------------------

ScriptingObjectRef ScriptingObjectNew(ScriptingClassRef klass);
void ScriptingObjectConstruct(ScriptingObjectRef object); // a managed exception propagates
void ScriptingObjectConstructWithException(ScriptingObjectRef object, ScriptingExceptionRef* exception);
void ScriptingObjectConstructAndLog(ScriptingObjectRef object);
ScriptingClassRef ScriptingObjectGetClass(ScriptingObjectRef object);

inline int32_t ScriptingObjectGetInstanceID(ScriptingObjectRef wrapper)
{
    if (wrapper == nullptr)
        return 0;
    int32_t id;
    std::memcpy(&id, reinterpret_cast<const char*>(wrapper) + kScriptingWrapperInstanceIDOffset, sizeof(id));
    return id;
}
inline void ScriptingObjectSetInstanceID(ScriptingObjectRef wrapper, int32_t instanceID)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingWrapperInstanceIDOffset, &instanceID, sizeof(instanceID));
}
inline void* ScriptingObjectGetCachedPtr(ScriptingObjectRef wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    void* pointer;
    std::memcpy(&pointer, reinterpret_cast<const char*>(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(pointer));
    return pointer;
}
inline void ScriptingObjectSetCachedPtr(ScriptingObjectRef wrapper, void* nativeObject)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset, &nativeObject, sizeof(nativeObject));
}

ScriptingObjectRef ScriptingBox(ScriptingClassRef valueClass, const void* value);
inline void* ScriptingUnbox(ScriptingObjectRef object)
{
    return reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize;
}

ScriptingStringRef ScriptingStringNew(const char* utf8);
ScriptingStringRef ScriptingStringNewWithLength(const char* utf8, size_t byteLength);
EngineString ScriptingStringToUTF8(ScriptingStringRef string); // "" for null
// Bytes that always hold the UTF-8 form of the string (four per UTF-16 unit; 0 for null).
inline size_t ScriptingStringUTF8Capacity(ScriptingStringRef string)
{
    return string != nullptr && string->Length() > 0 ? static_cast<size_t>(string->Length()) * 4 : 0;
}
// Converts into `out`, which holds ScriptingStringUTF8Capacity bytes; answers the count.
size_t ScriptingStringToUTF8Buffer(ScriptingStringRef string, char* out);

ScriptingArrayRef ScriptingArrayNew(ScriptingClassRef elementClass, int elementSize, int length);
// Elements of a pointer-free class left as the heap hands them out: the caller writes
// every one of them before managed code sees the array.
ScriptingArrayRef ScriptingArrayNewForFill(ScriptingClassRef elementClass, int elementSize, int length);
// Copies into the elements of an array just made: fresh collected memory is out of the
// caches, and this copy fetches it ahead of the stores.
void ScriptingCopyIntoNewArray(void* destination, const void* source, size_t bytes);
inline uint32_t ScriptingArraySize(ScriptingArrayRef array)
{
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset, sizeof(length));
    return length;
}
inline int ScriptingArrayLength(ScriptingArrayRef array)
{
    return array != nullptr ? static_cast<int>(ScriptingArraySize(array)) : 0;
}
// No bounds test: callers keep the index below ScriptingArrayLength.
inline void* ScriptingArrayElementPtr(ScriptingArrayRef array, int index, int elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayElementsOffset + static_cast<ptrdiff_t>(index) * elementSize;
}
inline ScriptingObjectRef ScriptingArrayGetElement(ScriptingArrayRef array, int index)
{
    return *static_cast<ScriptingObjectRef*>(ScriptingArrayElementPtr(array, index, sizeof(void*)));
}
inline void ScriptingArraySetElement(ScriptingArrayRef array, int index, ScriptingObjectRef value)
{
    *static_cast<ScriptingObjectRef*>(ScriptingArrayElementPtr(array, index, sizeof(void*))) = value;
}

// ---- GC handles, domain, threads, collection --------------------------------------------

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectRef object); // strong, pinned
ScriptingObjectRef ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
void ScriptingGCHandleFree(ScriptingGCHandle handle);

ScriptingDomainRef ScriptingGetDomain();
ScriptingImageRef ScriptingGetCorlib();
// The image of the assembly with that file name ("Game.dll"); null when the runtime
// does not know it.
ScriptingImageRef ScriptingOpenAssembly(const char* fileName);
ScriptingThreadRef ScriptingThreadCurrent();
ScriptingThreadRef ScriptingThreadAttach(ScriptingDomainRef domain);
void ScriptingThreadDetach(ScriptingThreadRef thread);
void ScriptingCollectGarbage();

typedef void (*ScriptingLivenessReport)(ScriptingObjectRef* objects, int count, void* userData);
typedef void (*ScriptingWorldHook)(void* userData);
struct ScriptingLivenessState;
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassRef filter, int maxCount, ScriptingLivenessReport report, void* userData,
                                               ScriptingWorldHook onStop, ScriptingWorldHook onStart);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessFromRoot(ScriptingObjectRef root, ScriptingLivenessState* state);
void ScriptingLivenessEnd(ScriptingLivenessState* state);

// "Namespace.Class::Method", no parameter list; registering a name again replaces it. The
// implementation is aot::NativeCall<&Function>() (Platform/AotRuntime/AotInternalCall.h).
void ScriptingRegisterInternalCall(const char* name, aot::InternalCallFunction implementation);

// ---- Strings as internal-call parameters ---------------------------------------------------

// How an internal call receives a managed string: one reference word.
struct ScriptingStringArg
{
    // Crosses internal calls as the string pointer it wraps (Platform/AotRuntime/AotInternalCall.h).
    using BoundaryForm = void*;
    ScriptingStringRef str;

    bool IsNull() const { return str == nullptr; }
    EngineString ToUTF8() const { return ScriptingStringToUTF8(str); }
    ScriptingStringRef GetRaw() const { return str; }
};
static_assert(sizeof(ScriptingStringArg) == sizeof(void*));
