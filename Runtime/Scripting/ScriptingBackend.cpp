/*
 * Forwards the engine's scripting calls to the ahead-of-time runtime, mostly one to one, and adds
 * tests and conversions where an argument needs them. Managed calls take the longest path: the
 * invoke functions meet in InvokeChecked, which goes straight to the runtime when the method
 * remembers the receiver's class word, and otherwise through CheckAndInvoke, which asks CheckCall
 * and ArgumentFits first. That remembered word lives on the method and is shared by its callers on
 * every thread. A refused call leaves a managed exception object in the caller's slot instead of
 * throwing. A liveness walk starts with its Begin function, whose state the other liveness
 * functions take.
 */
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntimeClass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Platform/AotRuntime/AotDeclare.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInlineInvoke.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"

// ---- Classes and types ------------------------------------------------------------------

ScriptingClassRef ScriptingClassFromName(ScriptingImageRef image, const char* nameSpace, const char* name)
{
    return aot::ClassFromName(image, nameSpace, name);
}
const char* ScriptingClassGetName(ScriptingClassRef klass)
{
    return aot::ClassGetName(klass);
}
const char* ScriptingClassGetNamespace(ScriptingClassRef klass)
{
    return aot::ClassGetNamespace(klass);
}
ScriptingClassRef ScriptingClassGetParent(ScriptingClassRef klass)
{
    return aot::ClassGetParent(klass);
}
ScriptingClassRef ScriptingClassGetDeclaringClass(ScriptingClassRef klass)
{
    return aot::ClassGetDeclaringClass(klass);
}
ScriptingImageRef ScriptingClassGetImage(ScriptingClassRef klass)
{
    return aot::ClassGetImage(klass);
}
const char* ScriptingClassGetImageName(ScriptingClassRef klass)
{
    return aot::ClassGetImageName(klass);
}
ScriptingTypeRef ScriptingClassGetType(ScriptingClassRef klass)
{
    return aot::ClassGetType(klass);
}
ScriptingClassRef ScriptingClassFromType(ScriptingTypeRef type)
{
    return aot::ClassFromType(type);
}
ScriptingClassRef ScriptingTypeGetClassOrElementClass(ScriptingTypeRef type)
{
    return aot::TypeGetClassOrElementClass(type);
}
int ScriptingTypeGetTypeCode(ScriptingTypeRef type)
{
    return aot::TypeGetTypeCode(type);
}
char* ScriptingTypeGetName(ScriptingTypeRef type)
{
    return aot::TypeGetName(type);
}
// Hands the block back to the runtime's own allocator, so it is meant for memory the runtime
// allocated, such as the name from ScriptingTypeGetName, and not for blocks from TALVO_MALLOC.
void ScriptingFree(void* memory)
{
    aot::Free(memory);
}
ScriptingObjectRef ScriptingClassGetSystemType(ScriptingClassRef klass)
{
    // A null class gives null without entering the runtime, so the result of a failed lookup can
    // be passed straight in. ScriptingClassFromSystemType does the same in the other direction.
    return klass != nullptr ? aot::ClassGetSystemType(klass) : nullptr;
}
ScriptingClassRef ScriptingClassFromSystemType(ScriptingObjectRef systemType)
{
    return systemType != nullptr ? aot::ClassFromSystemType(systemType) : nullptr;
}
int ScriptingClassGetInstanceSize(ScriptingClassRef klass)
{
    return aot::ClassGetInstanceSize(klass);
}
int ScriptingClassGetFlags(ScriptingClassRef klass)
{
    return static_cast<int>(aot::ClassGetFlags(klass));
}
bool ScriptingClassIsValueType(ScriptingClassRef klass)
{
    return aot::ClassIsValueType(klass);
}
bool ScriptingClassIsEnum(ScriptingClassRef klass)
{
    return aot::ClassIsEnum(klass);
}
bool ScriptingClassIsAbstract(ScriptingClassRef klass)
{
    return aot::ClassIsAbstract(klass);
}
bool ScriptingClassIsInterface(ScriptingClassRef klass)
{
    return aot::ClassIsInterface(klass);
}
bool ScriptingClassIsGeneric(ScriptingClassRef klass)
{
    return aot::ClassIsGeneric(klass);
}
bool ScriptingClassIsGenericInstance(ScriptingClassRef klass)
{
    return aot::ClassIsGenericInstance(klass);
}
ScriptingClassRef ScriptingClassGetEnumUnderlyingClass(ScriptingClassRef klass)
{
    // The null test has to come before ClassIsEnum, which is handed the class. A class that is not
    // an enum gives null, not the class itself, so callers can use the result as the enum test
    // too.
    return klass != nullptr && aot::ClassIsEnum(klass) ? aot::ClassGetEnumUnderlyingClass(klass) : nullptr;
}
bool ScriptingClassIsGenericList(ScriptingClassRef klass)
{
    return aot::ClassIsGenericList(klass);
}
ScriptingFieldRef ScriptingGenericListItemsField(ScriptingClassRef klass)
{
    return aot::GenericListItemsField(klass);
}
bool ScriptingClassIsSubclassOf(ScriptingClassRef klass, ScriptingClassRef base)
{
    return aot::ClassIsSubclassOf(klass, base);
}
bool ScriptingClassDerivesFrom(ScriptingClassRef klass, ScriptingClassRef base)
{
    return aot::ClassDerivesFrom(klass, base);
}
bool ScriptingClassHasAttribute(ScriptingClassRef klass, ScriptingClassRef attributeClass)
{
    return aot::ClassHasAttribute(klass, attributeClass);
}
ScriptingTypeRef ScriptingClassGetElementType(ScriptingClassRef klass)
{
    return aot::ClassGetElementType(klass);
}
int ScriptingClassArrayElementSize(ScriptingClassRef klass)
{
    return aot::ClassArrayElementSize(klass);
}
int ScriptingClassGetArrayElementSizeField(ScriptingClassRef klass)
{
    return aot::ClassGetArrayElementSizeField(klass);
}
ScriptingClassRef ScriptingArrayClassOf(ScriptingClassRef elementClass, int rank)
{
    return aot::ArrayClassOf(elementClass, rank);
}

// ---- Methods -------------------------------------------------------------------------------

void ScriptingClassGetMethods(ScriptingClassRef klass, std::vector<ScriptingMethodRef>& out)
{
    aot::ClassGetMethods(klass, out);
}
ScriptingMethodRef ScriptingClassGetMethodByName(ScriptingClassRef klass, const char* name, int parameterCount)
{
    // The zero means no search flags: this is ScriptingClassFindMethod without any of the
    // ScriptingMethodSearchFlags restrictions.
    return aot::ClassFindMethod(klass, name, parameterCount, 0);
}
ScriptingMethodRef ScriptingClassFindMethod(ScriptingClassRef klass, const char* name, int parameterCount, int searchFlags)
{
    // The flags go through untranslated, so the bit values of ScriptingMethodSearchFlags have to
    // stay equal to the ones the runtime reads.
    return aot::ClassFindMethod(klass, name, parameterCount, searchFlags);
}
ScriptingMethodRef FindScriptingMethodInHierarchy(ScriptingClassRef klass, const char* name, int searchFlags)
{
    return klass != nullptr ? aot::FindMethodInHierarchy(klass, name, searchFlags) : nullptr;
}
ScriptingMethodRef FindScriptingMethodBelowClass(const char* name, ScriptingClassRef klass, ScriptingClassRef stopClass)
{
    // Only the starting class is tested for null; stopClass is passed on as it is.
    return klass != nullptr ? aot::FindMethodBelowClass(name, klass, stopClass) : nullptr;
}
const char* ScriptingMethodGetName(ScriptingMethodRef method)
{
    return aot::MethodGetName(method);
}
ScriptingClassRef ScriptingMethodGetClass(ScriptingMethodRef method)
{
    return aot::MethodGetClass(method);
}
ScriptingTypeRef ScriptingMethodGetReturnType(ScriptingMethodRef method)
{
    return aot::MethodGetReturnType(method);
}
int ScriptingMethodGetParameterCount(ScriptingMethodRef method)
{
    return aot::MethodGetParameterCount(method);
}
ScriptingTypeRef ScriptingMethodGetParameterType(ScriptingMethodRef method, int index)
{
    return aot::MethodGetParameterType(method, index);
}
bool ScriptingMethodIsInstance(ScriptingMethodRef method)
{
    return aot::MethodIsInstance(method);
}
bool ScriptingMethodHasAttribute(ScriptingMethodRef method, ScriptingClassRef attributeClass)
{
    return aot::MethodHasAttribute(method, attributeClass);
}
ScriptingMethodRef ScriptingObjectGetVirtualMethod(ScriptingObjectRef object, ScriptingMethodRef method)
{
    return aot::ObjectGetVirtualMethod(object, method);
}

namespace
{
// Makes the exception object and returns it without throwing. The callers put it in their refusal
// slot, from where it reaches the caller of the invoke.
ScriptingExceptionRef MakeArgumentException(const char* message)
{
    return aot::ExceptionFromName(nullptr, "System", "ArgumentException", message);
}

const char* ClassNameOrUnknown(ScriptingClassRef klass)
{
    // The text belongs to the class, so nothing is to be freed. The "?" is needed because the
    // result goes to a %s of snprintf, which must not get a null pointer.
    return klass != nullptr ? klass->fullName.c_str() : "?";
}

// Whether an argument of this kind can travel as a parameter of this type. The
// runtime's invokers trust their argument pointers completely, so a mismatch here
// would read a value as a reference (or the reverse) and crash.
bool ArgumentFits(ScriptingTypeRef type, int32_t kind, void* argument, ScriptingExceptionRef* refusal)
{
    char message[512];
    // Returning false with *refusal untouched tells CheckCall to write its own message with the
    // argument's index. Only the class mismatch at the end of this function stores an exception.
    if (type == nullptr)
        return false;
    const int code = aot::TypeGetTypeCode(type);
    ScriptingClassRef klass = aot::ClassFromType(type);
    // Decided before the class is looked at: a by-reference parameter needs the address of the
    // caller's storage whatever type lies behind it, so only a non-null structure pointer will do.
    if (type->byRef)
        return kind == kScriptingArgumentStruct && argument != nullptr;
    // A type without a class counts as a reference here, and is then accepted further down for the
    // string, object and array kinds only.
    const bool isValue = klass != nullptr ? aot::ClassIsValueType(klass) : false;
    if (isValue)
    {
        // A structure is passed by the caller's pointer; primitives may also be.
        if (kind == kScriptingArgumentStruct)
            return argument != nullptr;
        // What is left is a primitive or enum passed by value, so the argument's kind must stand
        // for the storage the method will read. An int argument fits a System.Byte or System.Int32
        // parameter, but for a System.Int64 one it is refused, as the method would read eight
        // bytes. Only the kind is compared, not the number in it.
        switch (code)
        {
            case aot::kTypeBoolean:
                return kind == kScriptingArgumentBoolean;
            case aot::kTypeChar:
            case aot::kTypeI1:
            case aot::kTypeU1:
            case aot::kTypeI2:
            case aot::kTypeU2:
            case aot::kTypeI4:
            case aot::kTypeU4:
                return kind == kScriptingArgumentInt || kind == kScriptingArgumentEnum;
            case aot::kTypeR4:
                return kind == kScriptingArgumentFloat;
            case aot::kTypeI8:
            case aot::kTypeU8:
                return kind == kScriptingArgumentLong;
            case aot::kTypeI:
            case aot::kTypeU:
                return kind == kScriptingArgumentIntPtr;
            // An enum over a 64-bit integer has an element size of 8 and is refused here; it can
            // still be passed by pointer as a structure, which was accepted above.
            case aot::kTypeValueType:
                // Enumerations of up to 32 bits travel as their integer.
                return aot::ClassIsEnum(klass) && aot::ClassArrayElementSize(klass) <= 4 &&
                       (kind == kScriptingArgumentEnum || kind == kScriptingArgumentInt);
            // A value type whose code has no case can come only through the caller's pointer,
            // accepted above.
            default:
                return false;
        }
    }
    // From here on the parameter is a reference, so a number's storage must not get through: the
    // method would follow it as an address.
    if (kind != kScriptingArgumentString && kind != kScriptingArgumentObject && kind != kScriptingArgumentArray)
        return false;
    auto* object = static_cast<ScriptingObjectRef>(argument);
    // A null reference fits any reference parameter. Interfaces, type parameters and types without
    // a class are also settled here, so the tests below compare the object's class only with an
    // ordinary class or an array class.
    if (object == nullptr || klass == nullptr || aot::ClassIsInterface(klass) || code == aot::kTypeVar || code == aot::kTypeMVar)
        return true;
    // There are two ways to fit. The first is the subclass test, which must also accept the very
    // same class, since equality has no test of its own. The second is for arrays: with Dog
    // derived from Animal, a Dog[] fits an Animal[] parameter because both ranks are 1 and the
    // element classes are related. The value-type test there keeps int[] out of object[], as its
    // elements are raw numbers and not references.
    ScriptingClassRef objectClass = aot::ObjectGetClass(object);
    if (aot::ClassIsSubclassOf(objectClass, klass))
        return true;
    // Reference arrays are covariant.
    if (klass->rank > 0 && objectClass != nullptr && objectClass->rank == klass->rank && objectClass->elementClass != nullptr &&
        klass->elementClass != nullptr && !aot::ClassIsValueType(objectClass->elementClass) &&
        aot::ClassIsSubclassOf(objectClass->elementClass, klass->elementClass))
        return true;
    // Very long class names are cut by snprintf to what the buffer holds, 511 characters and the
    // terminator.
    std::snprintf(message, sizeof(message), "Object of type '%s' cannot be converted to type '%s'.", ClassNameOrUnknown(objectClass),
                  ClassNameOrUnknown(klass));
    *refusal = MakeArgumentException(message);
    return false;
}

// Checks the call against the method's declaration; on a refusal stores a
// System.ArgumentException in *refusal and returns false.
bool CheckCall(ScriptingMethodRef method, void* target, const ScriptingArguments* arguments, ScriptingExceptionRef* refusal)
{
    const int parameterCount = aot::MethodGetParameterCount(method);
    // A missing block counts as zero arguments, so it passes for a method without parameters and
    // is refused for any other.
    const int count = arguments != nullptr ? arguments->count : 0;
    // Surplus arguments are allowed: three for a method with two parameters pass, and only the
    // first two are compared. An overflowed block is refused whatever its count. Past this test a
    // method with parameters is sure to have a block, which the loop below relies on when it reads
    // arguments without a null test.
    if ((arguments != nullptr && arguments->overflowed) || count < parameterCount)
    {
        *refusal = MakeArgumentException("Parameter count mismatch.");
        return false;
    }
    ScriptingClassRef declaring = aot::MethodGetClass(method);
    // A value-type receiver is reached at an offset from the target: a null one
    // would not look null to the method any more.
    if (aot::MethodIsInstance(method) && target == nullptr && declaring != nullptr && aot::ClassIsValueType(declaring))
    {
        *refusal = aot::ExceptionFromName(nullptr, "System", "NullReferenceException", "");
        return false;
    }
    // Value types are left out because their target is the address of the bare value, with no
    // object header to read a class from. A null target of a reference type is refused by neither
    // receiver test and goes on to the runtime as null.
    if (aot::MethodIsInstance(method) && target != nullptr && declaring != nullptr && !aot::ClassIsValueType(declaring) &&
        !aot::ClassIsSubclassOf(aot::ObjectGetClass(static_cast<ScriptingObjectRef>(target)), declaring))
    {
        *refusal = MakeArgumentException("Object does not match target type.");
        return false;
    }
    for (int i = 0; i < parameterCount; ++i)
    {
        // Starts as null for each parameter, so that after a refusal it shows whether ArgumentFits
        // gave its own reason or the general message is needed.
        ScriptingExceptionRef specific = nullptr;
        if (!ArgumentFits(aot::MethodGetParameterType(method, i), arguments->kinds[i], arguments->arguments[i], &specific))
        {
            if (specific == nullptr)
            {
                char message[128];
                // The index counts from zero: a misfit in the second parameter reads "Argument 1".
                std::snprintf(message, sizeof(message), "Argument %d does not match the parameter's type.", i);
                specific = MakeArgumentException(message);
            }
            *refusal = specific;
            return false;
        }
    }
    return true;
}

// The word an object starts with: the same for every instance of a class.
const void* ClassWordOf(ScriptingObjectRef object)
{
    // Reads through the pointer, so the object must not be null. The word serves only as a value
    // to store and compare; nothing here follows it.
    return *reinterpret_cast<const void* const*>(object);
}

// Every check, then the call; a call without arguments that passes keeps its receiver's
// class word with the method.
[[gnu::noinline]] ScriptingObjectRef CheckAndInvoke(ScriptingMethodRef method, ScriptingObjectRef target,
                                                   ScriptingArguments* arguments, ScriptingExceptionRef* exception)
{
    ScriptingExceptionRef local = nullptr;
    ScriptingExceptionRef* slot = exception != nullptr ? exception : &local;
    *slot = nullptr;
    // A null method gives null with the slot cleared, which looks the same to the caller as a
    // method that returned nothing.
    if (method == nullptr)
        return nullptr;
    void* runtimeTarget = target;
    // The adjustment below mirrors ScriptingUnbox, which adds the header size to an object's
    // address. For a value at address A the runtime gets A minus the header size, and when it
    // skips the header it arrives at A again.
    ScriptingClassRef declaring = aot::MethodGetClass(method);
    // The runtime takes a value-type receiver as if it were boxed.
    if (target != nullptr && aot::MethodIsInstance(method) && declaring != nullptr && aot::ClassIsValueType(declaring))
        runtimeTarget = reinterpret_cast<char*>(target) - kScriptingObjectHeaderSize;
    // Gets the caller's own target and not the shifted one, since the receiver tests work on the
    // address as it was passed.
    if (!CheckCall(method, target, arguments, slot))
        return nullptr;
    // Only a call that has just passed CheckCall may be remembered, so this must stay below it.
    // Calls with arguments are left out because their arguments can differ each time. Comparing
    // runtimeTarget with target leaves out value types, whose first word is data and not a class
    // word. The method holds one word: receivers of two classes in turn overwrite each other's and
    // take the full path each time, which costs time but not correctness. Relaxed order is enough,
    // as the word publishes no other data.
    if (arguments == nullptr && target != nullptr && runtimeTarget == target && aot::MethodIsInstance(method))
        method->checkedReceiverWord.store(ClassWordOf(target), std::memory_order_relaxed);
    void** argumentPointers = arguments != nullptr ? arguments->arguments : nullptr;
    return aot::MethodInvoke(method, runtimeTarget, argumentPointers, slot);
}

#if !defined(NDEBUG)
// Scripts run on the main thread; another thread calls them only while attached for a
// use the engine allows (ScriptingThreadAttach.h). Any other call runs script code beside
// the player loop's: the debug and sanitizer builds stop there, naming the method, so the
// fault shows in whichever test reaches it rather than as a rare race.
void CheckManagedCallThread(ScriptingMethodRef method)
{
    if (IsMainThread() || IsScriptingThreadAttached())
        return;
    // Method and class may both be null here, because this runs before CheckAndInvoke has tested
    // the method.
    ScriptingClassRef klass = method != nullptr ? aot::MethodGetClass(method) : nullptr;
    std::fprintf(stderr, "Managed method %s.%s called off the main thread by a thread not attached to scripting\n",
                 klass != nullptr ? aot::ClassGetName(klass) : "?", method != nullptr ? aot::MethodGetName(method) : "?");
    // abort does not promise to flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}
#endif

// Both paths end in a tail call: the one taken every frame needs no frame of its own.
inline ScriptingObjectRef InvokeChecked(ScriptingMethodRef method, ScriptingObjectRef target, ScriptingArguments* arguments,
                                        ScriptingExceptionRef* exception)
{
#if !defined(NDEBUG)
    // Stands before the branch so that the short path for a remembered receiver is covered as
    // well.
    CheckManagedCallThread(method);
#endif
    // A call without arguments on a receiver of a class that passed before passes again.
    // (The runtime clears the exception slot itself.)
    if (arguments == nullptr && exception != nullptr && method != nullptr && target != nullptr &&
        ScriptingReceiverPassedBefore(method, target))
        return aot::MethodInvoke(method, target, nullptr, exception);
    // Everything else comes here: calls with a block, a null method or target, a class word not
    // remembered, and calls without an exception slot, for which CheckAndInvoke supplies its own.
    return CheckAndInvoke(method, target, arguments, exception);
}
} // namespace

ScriptingObjectRef ScriptingMethodInvoke(ScriptingMethodRef method, ScriptingObjectRef target, ScriptingArguments& arguments,
                                         ScriptingExceptionRef* exception)
{
    // The block is passed by address and so is never null: even an empty one takes the full checks
    // on every call. For a method without parameters ScriptingMethodInvokeNoArgs can use the short
    // path.
    return InvokeChecked(method, target, &arguments, exception);
}

ScriptingObjectRef ScriptingMethodInvokeNoArgs(ScriptingMethodRef method, ScriptingObjectRef target, ScriptingExceptionRef* exception)
{
    return InvokeChecked(method, target, nullptr, exception);
}

void ScriptingMethodInvokeNoArgsLogged(ScriptingMethodRef method, ScriptingObjectRef target, int32_t logContextInstanceID)
{
    ScriptingExceptionRef exception = nullptr;
    // Passing a slot is what lets this call take the short path; with a null one InvokeChecked
    // would always go through CheckAndInvoke.
    InvokeChecked(method, target, nullptr, &exception);
    if (exception != nullptr) [[unlikely]]
        LogScriptingException(exception, logContextInstanceID, nullptr);
}

bool ScriptingArguments::MatchesParameterCount(ScriptingMethodRef method) const
{
    // Stricter than CheckCall, which lets surplus arguments pass: three arguments for a method
    // with two parameters give false here.
    return !overflowed && count == aot::MethodGetParameterCount(method);
}

ScriptingStringRef ScriptingArguments::AddString(const char* utf8)
{
    // A null text arrives in the script as an empty string, so the method cannot tell the two
    // apart.
    ScriptingStringRef string = ScriptingStringNew(utf8 != nullptr ? utf8 : "");
    AddPointer(kScriptingArgumentString, string);
    return string;
}

// ---- Fields ------------------------------------------------------------------------------

void ScriptingClassGetFields(ScriptingClassRef klass, std::vector<ScriptingFieldRef>& out)
{
    aot::ClassGetFields(klass, out);
}
ScriptingFieldRef ScriptingClassGetFieldByName(ScriptingClassRef klass, const char* name)
{
    return aot::ClassGetFieldByName(klass, name);
}
const char* ScriptingFieldGetName(ScriptingFieldRef field)
{
    return aot::FieldGetName(field);
}
ScriptingClassRef ScriptingFieldGetParent(ScriptingFieldRef field)
{
    return aot::FieldGetParent(field);
}
ScriptingTypeRef ScriptingFieldGetType(ScriptingFieldRef field)
{
    return aot::FieldGetType(field);
}
int ScriptingFieldGetOffset(ScriptingFieldRef field)
{
    return aot::FieldGetOffset(field);
}
int ScriptingFieldGetFlags(ScriptingFieldRef field)
{
    return static_cast<int>(aot::FieldGetFlags(field));
}
// The unnamed class is ignored; the attribute is looked up from the field alone.
bool ScriptingFieldHasAttribute(ScriptingClassRef, ScriptingFieldRef field, ScriptingClassRef attributeClass)
{
    return aot::FieldHasAttribute(field, attributeClass);
}

int ScriptingFieldGetFormerNames(ScriptingFieldRef field, ScriptingClassRef attributeClass, const char** names,
                                 int capacity)
{
    // On each early return the caller's array is left unwritten, so only the returned count says
    // which entries are valid.
    if (field == nullptr || attributeClass == nullptr || capacity <= 0 || !aot::FieldHasAttribute(field, attributeClass))
        return 0;
    // Looked up once, since the loop accepts only attributes of exactly this class and the field's
    // offset is therefore the same in each.
    const aot::Field* nameField = aot::ClassGetFieldByName(attributeClass, "m_oldName");
    if (nameField == nullptr)
        return 0;
    // Command lists are built on the loading thread too; the texts are kept once each.
    static std::mutex sFormerNamesMutex;
    // The returned pointers rest on this set: its nodes do not move when others are inserted, and
    // nothing is erased. Inserting a name already present gives back the stored one, so asking
    // again about the same field does not make it grow.
    static std::set<std::string> sFormerNames;
    int count = 0;
    for (System::Object* attribute : aot::FieldGetAttributes(const_cast<aot::Field*>(field)))
    {
        // Tested before anything is written: with a capacity of 2 and three matching attributes,
        // the third round stops here and the count is 2.
        if (count == capacity)
            break;
        // Compares for the exact class, so an attribute of a derived class is skipped.
        if (attribute == nullptr || ScriptingObjectGetClass(attribute) != attributeClass)
            continue;
        System::String* name = nullptr;
        // Copies the string reference out of the attribute's memory. The offset counts from the
        // start of the object, header included, so no header size is added.
        std::memcpy(&name, reinterpret_cast<const char*>(attribute) + aot::FieldGetOffset(nameField), sizeof(name));
        if (name == nullptr)
            continue;
        std::lock_guard<std::mutex> lock(sFormerNamesMutex);
        names[count++] = sFormerNames.insert(aot::StringToUTF8(name)).first->c_str();
    }
    return count;
}

EngineString FormatUnsupportedEnumFieldError(ScriptingFieldRef field)
{
    // Expects a field whose type is an enum; neither the field nor the classes found from it are
    // tested for null.
    ScriptingClassRef enumClass = aot::ClassFromType(aot::FieldGetType(field));
    ScriptingClassRef underlying = aot::ClassGetEnumUnderlyingClass(enumClass);
    // This name is a fresh allocation that must be freed here, while the field and class names are
    // only borrowed.
    char* typeName = aot::TypeGetName(aot::ClassGetType(underlying));
    const char* fieldName = aot::FieldGetName(field);
    const char* className = aot::ClassGetName(aot::FieldGetParent(field));
    const char* parts[3] = {typeName != nullptr ? typeName : "", fieldName != nullptr ? fieldName : "",
                            className != nullptr ? className : ""};
    EngineString text;
    text += "Unsupported enum type '";
    text += parts[0];
    text += "' used for field '";
    text += parts[1];
    text += "' in class '";
    text += parts[2];
    text += "'";
    // Has to wait until the text is built, because parts[0] points into this block. For an enum
    // over a 64-bit integer in field "mode" of class "Door", the text ends with "used for field
    // 'mode' in class 'Door'".
    aot::Free(typeName);
    return text;
}

// ---- Objects, boxing, strings, arrays ------------------------------------------------------

ScriptingObjectRef ScriptingObjectNew(ScriptingClassRef klass)
{
    // A managed exception becomes a null result, and its details are lost; any other C++ exception
    // passes through. ScriptingObjectConstructAndLog accepts null, so the result can go to it
    // untested.
    try
    {
        return aot::ObjectNew(klass);
    }
    catch (const aot::ManagedException&)
    {
        return nullptr;
    }
}

void ScriptingObjectConstruct(ScriptingObjectRef object)
{
    aot::ObjectConstruct(object);
}

void ScriptingObjectConstructWithException(ScriptingObjectRef object, ScriptingExceptionRef* exception)
{
    aot::ObjectConstructWithException(object, exception);
}

void ScriptingObjectConstructAndLog(ScriptingObjectRef object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionRef exception = nullptr;
    aot::ObjectConstructWithException(object, &exception);
    // The zero is the log context: the message is tied to no instance ID.
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr);
}

ScriptingClassRef ScriptingObjectGetClass(ScriptingObjectRef object)
{
    return aot::ObjectGetClass(object);
}

ScriptingClassRef ScriptingObjectGetRuntimeClass(ScriptingObjectRef object)
{
    return aot::ObjectGetRuntimeClass(object);
}

ScriptingObjectRef ScriptingBox(ScriptingClassRef valueClass, const void* value)
{
    return aot::Box(valueClass, value);
}

ScriptingStringRef ScriptingStringNew(const char* utf8)
{
    return System::String::New(utf8 != nullptr ? utf8 : "");
}

ScriptingStringRef ScriptingStringNewWithLength(const char* utf8, size_t byteLength)
{
    // With a null text the length must drop to zero too, or the runtime would be told to read
    // byteLength bytes from an empty literal.
    return System::String::New(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? byteLength : 0);
}

EngineString ScriptingStringToUTF8(ScriptingStringRef string)
{
    EngineString result;
    if (string == nullptr)
        return result;
    int32_t length = string->Length();
    // Returning here for an empty string also keeps the allocation below from being asked for zero
    // bytes.
    if (length <= 0)
        return result;
    // Four bytes per unit always suffice, so the conversion cannot fail.
    const size_t capacity = static_cast<size_t>(length) * 4;
    // Ten units reserve 40 bytes. The real need is lower: one unit takes at most three bytes, and
    // a surrogate pair takes four for its two units. Widening the length before multiplying keeps
    // the product from overflowing an int.
    char* buffer = static_cast<char*>(TALVO_MALLOC(kMemTempAlloc, capacity));
    size_t written = aot::UTF16ToUTF8(string->Chars(), length, buffer);
    // The length is given explicitly, so the buffer needs no terminator. The text is copied before
    // the buffer is freed.
    result.assign(buffer, written);
    TALVO_FREE(kMemTempAlloc, buffer);
    return result;
}

size_t ScriptingStringToUTF8Buffer(ScriptingStringRef string, char* out)
{
    // Nothing is written to the buffer for a null or empty string, not even a terminator, so
    // callers must go by the returned count.
    if (string == nullptr || string->Length() <= 0)
        return 0;
    return aot::UTF16ToUTF8(string->Chars(), string->Length(), out);
}

ScriptingClassRef ScriptingByteClass()
{
    return aot::ClassOf<uint8_t>();
}

ScriptingClassRef ScriptingInt32Class()
{
    return aot::ClassOf<int32_t>();
}

ScriptingClassRef ScriptingSingleClass()
{
    return aot::ClassOf<float>();
}

ScriptingArrayRef ScriptingArrayNew(ScriptingClassRef elementClass, int, int length)
{
    // The element size in the signature is ignored: the runtime is given only the class and the
    // length. The same holds for ScriptingArrayNewForFill.
    return aot::ArrayNew(elementClass, length);
}
ScriptingArrayRef ScriptingArrayNewForFill(ScriptingClassRef elementClass, int, int length)
{
    return aot::ArrayNewForFill(elementClass, length);
}
void ScriptingCopyIntoNewArray(void* destination, const void* source, size_t bytes)
{
    aot::CopyIntoNewBlock(destination, source, bytes);
}

// ---- GC handles, domain, threads, collection, internal calls ----------------------------------

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectRef object)
{
    return aot::GCHandleNew(object);
}
ScriptingObjectRef ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    return aot::GCHandleGetTarget(handle);
}
void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    aot::GCHandleFree(handle);
}
ScriptingDomainRef ScriptingGetDomain()
{
    return aot::GetDomain();
}
ScriptingImageRef ScriptingGetCorlib()
{
    return aot::GetCorlib();
}
// A null or empty file name gives null without a search.
ScriptingImageRef ScriptingOpenAssembly(const char* fileName)
{
    // Every assembly is compiled into the program: opening one is finding its image.
    return fileName != nullptr && fileName[0] != '\0' ? aot::FindImage(fileName) : nullptr;
}
ScriptingThreadRef ScriptingThreadCurrent()
{
    return aot::ThreadCurrent();
}
ScriptingThreadRef ScriptingThreadAttach(ScriptingDomainRef domain)
{
    return aot::ThreadAttach(domain);
}
void ScriptingThreadDetach(ScriptingThreadRef thread)
{
    aot::ThreadDetach(thread);
}
void ScriptingCollectGarbage()
{
    aot::CollectGarbage();
}

// Exists only to give the engine a pointer type of its own. The pointers really refer to an
// aot::LivenessState, so nothing may read through this type or create one; each function below
// casts back before calling the runtime.
struct ScriptingLivenessState
{
};

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassRef filter, int maxCount, ScriptingLivenessReport report, void* userData,
                                               ScriptingWorldHook onStop, ScriptingWorldHook onStart)
{
    // The class filter, the callbacks and their userData are handed on unchanged, so the callbacks
    // get the caller's own pointer back.
    return reinterpret_cast<ScriptingLivenessState*>(aot::LivenessBegin(filter, maxCount, report, userData, onStop, onStart));
}
void ScriptingLivenessFromStatics(ScriptingLivenessState* state)
{
    aot::LivenessFromStatics(reinterpret_cast<aot::LivenessState*>(state));
}
void ScriptingLivenessFromRoot(ScriptingObjectRef root, ScriptingLivenessState* state)
{
    aot::LivenessFromRoot(root, reinterpret_cast<aot::LivenessState*>(state));
}
void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    aot::LivenessEnd(reinterpret_cast<aot::LivenessState*>(state));
}

void ScriptingRegisterInternalCall(const char* name, aot::InternalCallFunction implementation)
{
    aot::RegisterInternalCall(name, implementation);
}
