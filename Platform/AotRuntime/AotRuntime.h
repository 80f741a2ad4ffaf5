#pragma once

// The ahead-of-time runtime: metadata, objects, invocation, GC handles, threads,
// collection, internal calls and the liveness walk. The engine's scripting
// backend is the only engine code that calls these; managed code uses them
// through AotDeclare.h and the class library headers.

#include <atomic>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCore.h"
#include "Platform/AotRuntime/AotInternalCall.h"

namespace aot
{
// Runs the method and stores a result in *result, which the caller has cleared; a method
// without a result leaves it. A call to such a method is then the invoker's last act, and
// the compiler makes it a jump: the method returns straight to the caller of the invoker.
using Invoker = void (*)(const Method* method, void* target, void** arguments, System::Object** result);

// A type descriptor: a type code plus the class it names. For an array type the
// class is the array class; ClassOrElementClass gives the element class.
struct Type
{
    uint8_t typeCode = kTypeEnd;
    bool byRef = false;
    Class* klass = nullptr;
};

struct AttributeEntry
{
    Class* klass = nullptr;
    void (*initialise)(System::Object* attribute) = nullptr; // sets the attribute's fields
    System::Object* instance = nullptr;                      // made on first request, never collected
};

struct Field
{
    std::string name;
    Class* parent = nullptr;
    const Type* type = nullptr;
    int32_t offset = 0;          // from the object start, header included; 0 for static fields
    uint32_t flags = kFieldPublic;
    void* staticAddress = nullptr; // static fields only
    std::vector<AttributeEntry> attributes;
};

struct Method
{
    std::string name;
    Class* klass = nullptr;
    const Type* returnType = nullptr;
    std::vector<const Type*> parameters;
    uint32_t flags = kMethodPublic | kMethodHideBySig;
    bool openGeneric = false; // a generic method definition: never returned by searches
    Invoker invoker = nullptr;
    std::vector<AttributeEntry> attributes;
    // The class word of the last receiver that the embedder's checks of a call without
    // arguments passed; the checks depend on nothing else, so they are made once per
    // receiver class. Null until a check passes.
    mutable std::atomic<const void*> checkedReceiverWord{nullptr};
    // Whether the method's class is a value type (its receiver may then be a shared box
    // that an invoke must not write into): 0 not yet known, 1 no, 2 yes. Found on the
    // first invoke, as the class is complete by then; a method without an invoker keeps 0.
    mutable std::atomic<uint8_t> valueTypeReceiver{0};

    bool IsStatic() const { return (flags & kMethodStatic) != 0; }
    std::string fullName; // "Namespace.Class:Method", for stack traces
};

struct Image
{
    std::string name;
    std::vector<Class*> classes;
    Class* FindClass(const char* nameSpace, const char* name) const;
};

struct Class
{
    std::string name;      // simple name; generic definitions and their instances as "List`1"
    std::string nameSpace; // "" when none
    std::string fullName;  // "Ns.Outer/Inner", generic arguments and "[]" included
    Image* image = nullptr;
    Class* parent = nullptr;
    Class* declaringClass = nullptr;
    ClassKind kind = kClassKindClass;
    uint32_t flags = kTypeAttrPublic;
    int32_t instanceSize = kObjectHeaderSize; // header included
    Class* enumUnderlying = nullptr;
    std::vector<Class*> interfaces;
    std::vector<Field*> fields;
    std::vector<Method*> methods;
    std::vector<AttributeEntry> attributes;

    // Generics: a definition has genericParameterCount > 0; an instance names its definition.
    int32_t genericParameterCount = 0;
    Class* genericDefinition = nullptr;
    std::vector<Class*> genericArguments;
    std::vector<Class*> genericInstances; // of a definition

    // Arrays.
    Class* elementClass = nullptr;
    int32_t rank = 0;
    int32_t arrayElementSize = 0; // recorded for array classes
    std::atomic<Class*> arrayClass{nullptr}; // the rank-1 array class of this class

    Type byvalType;
    Type byrefType;

    // Object creation: rawConstruct sets the C++ virtual table pointers only;
    // defaultConstruct runs the parameterless constructor.
    void (*rawConstruct)(void* memory) = nullptr;
    void (*defaultConstruct)(void* memory) = nullptr;
    const void* vtable = nullptr; // the class word of its instances
    bool hasFinalizer = false;
    bool pointerFree = false; // instances hold no references (strings, primitive arrays)
    bool primitive = false;
    std::atomic<System::Type*> systemType{nullptr};
    // A structure's own ToString, Equals and GetHashCode, which its boxed form calls
    // with the address of the value; null where the structure keeps the defaults.
    System::String* (*valueToString)(void* value) = nullptr;
    bool (*valueEquals)(void* value, System::Object* other) = nullptr;
    int32_t (*valueGetHashCode)(void* value) = nullptr;
    void* clonedVTable = nullptr; // for classes made at run time

    // A shared generic form (its arguments are the SharedArgument placeholders) that
    // instances over reference types are closed from at run time: the number of virtual
    // slots of its C++ table, copied into each closed class's own table. 0 otherwise.
    int32_t sharedVirtualSlots = 0;
    // Delegate classes: the call that runs a delegate bound through metadata (found on
    // the class or its nearest base that has one).
    void* delegateReflectedThunk = nullptr;
};

// ---- Start-up and shutdown ---------------------------------------------------

struct InitOptions
{
    const char* rootDomainName = "Talvo Root Domain";
    // Folder holding "global-metadata.dat"; null skips the check (tools, tests).
    const char* managedDirectory = nullptr;
};

// Registers an image with its classes (before Initialize, from the program's entry).
// Registering a name again adds the classes to the existing image.
Image* RegisterImage(const char* name, std::initializer_list<Class* (*)()> classes);
void ImageAddClass(Image* image, Class* klass);
Image* FindImage(const char* name);
const std::vector<Image*>& GetImages();

// Starts the runtime with its root domain on the calling (main) thread. Returns
// false, after reporting the reason, when the metadata file is missing, corrupt
// or stale. Calling it again while running does nothing and returns true.
bool Initialize(const InitOptions& options);
void Shutdown();
bool IsInitialized();

// Receiver of the runtime's error texts; by default they are logged as errors.
using ErrorHandler = void (*)(const char* message);
void SetErrorHandler(ErrorHandler handler);
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

Domain* GetDomain();
Image* GetCorlib();

// ---- Metadata file -----------------------------------------------------------

extern const char* const kMetadataFileName; // "global-metadata.dat"
// Fingerprint of the compiled-in metadata of every registered image.
uint64_t ComputeMetadataFingerprint();
// Writes the file naming the registered images and the fingerprint.
bool WriteMetadataFile(const char* path);
// Reads and checks a metadata file; on failure `error` holds the reason.
bool CheckMetadataFile(const char* path, std::string& error);

// ---- Classes and types -------------------------------------------------------

Class* ClassFromName(const Image* image, const char* nameSpace, const char* name);
const char* ClassGetName(const Class* klass);
const char* ClassGetNamespace(const Class* klass);
Class* ClassGetParent(const Class* klass);
Class* ClassGetDeclaringClass(const Class* klass);
Image* ClassGetImage(const Class* klass);
const char* ClassGetImageName(const Class* klass);
const Type* ClassGetType(const Class* klass);
Class* ClassFromType(const Type* type);
Class* TypeGetClassOrElementClass(const Type* type);
int TypeGetTypeCode(const Type* type);
char* TypeGetName(const Type* type); // malloc'd; release with Free
void Free(void* memory);
System::Type* ClassGetSystemType(Class* klass);
Class* ClassFromSystemType(const System::Object* type);
int32_t ClassGetInstanceSize(const Class* klass);
uint32_t ClassGetFlags(const Class* klass);
ClassKind ClassGetKind(const Class* klass);
bool ClassIsValueType(const Class* klass);
bool ClassIsEnum(const Class* klass);
bool ClassIsAbstract(const Class* klass);
bool ClassIsInterface(const Class* klass); // generic parameters count as interfaces
bool ClassIsGeneric(const Class* klass);
bool ClassIsGenericInstance(const Class* klass);
bool ClassIsGenericList(const Class* klass);
Field* GenericListItemsField(const Class* klass);
Class* ClassGetGenericDefinition(const Class* klass);
const std::vector<Class*>& ClassGetGenericArguments(const Class* klass);
// The compiled closed instance of a generic definition; over reference-type arguments
// without a compiled instance, an instance closed now from the definition's shared
// form (same code, a class of its own); null when the program contains neither.
Class* ClassMakeGenericInstance(Class* definition, const std::vector<Class*>& arguments);
// A class by its full name ("Ns.Outer/Inner"), over every class built so far.
Class* ClassFromFullName(const char* fullName);
bool ClassIsSubclassOf(const Class* klass, const Class* base);
// Whether a reference to an instance of `source` may be stored in a variable of class
// `target`: derivation, interfaces, and array covariance over reference elements.
bool ClassIsAssignableFrom(const Class* target, const Class* source);
bool ClassDerivesFrom(const Class* klass, const Class* base);
bool ClassImplements(const Class* klass, const Class* interfaceClass);
const std::vector<Class*>& ClassGetInterfaces(const Class* klass);
bool ClassHasAttribute(const Class* klass, const Class* attributeClass);
// Attribute objects of a class (made on first request and kept alive).
std::vector<System::Object*> ClassGetAttributes(Class* klass);
Class* ClassGetEnumUnderlyingClass(const Class* klass);
const Type* ClassGetElementType(const Class* klass);
int32_t ClassArrayElementSize(const Class* klass);
int32_t ClassGetArrayElementSizeField(const Class* klass);
Class* ArrayClassOf(Class* elementClass, int32_t rank = 1);
const std::vector<Class*>& GetAllClasses();

// ---- Methods -----------------------------------------------------------------

enum MethodSearchFlags : int32_t
{
    kSearchInstanceOnly = 1 << 0,
    kSearchStaticOnly = 1 << 1,
    kSearchParameterlessOnly = 1 << 2,
    kSearchThisClassOnly = 1 << 3,
};

void ClassGetMethods(const Class* klass, std::vector<Method*>& out);
Method* ClassGetMethodByName(const Class* klass, const char* name, int32_t parameterCount);
Method* ClassFindMethod(const Class* klass, const char* name, int32_t parameterCount, int32_t searchFlags);
Method* FindMethodInHierarchy(const Class* klass, const char* name, int32_t searchFlags);
Method* FindMethodBelowClass(const char* name, const Class* klass, const Class* stopClass);
const char* MethodGetName(const Method* method);
Class* MethodGetClass(const Method* method);
const Type* MethodGetReturnType(const Method* method);
int32_t MethodGetParameterCount(const Method* method);
const Type* MethodGetParameterType(const Method* method, int32_t index);
bool MethodIsInstance(const Method* method);
uint32_t MethodGetFlags(const Method* method);
bool MethodHasAttribute(const Method* method, const Class* attributeClass);
std::vector<System::Object*> MethodGetAttributes(Method* method);
Method* ObjectGetVirtualMethod(const System::Object* object, Method* method);

// Runs a method. Arguments are pointers: to the value for value types, the
// reference itself for reference types. For a method of a value type the
// target is the address of the value less 16. A managed exception is stored in
// *exception (the result is then null); with a null slot it propagates. Inline (below):
// a call through metadata is a handful of checks, the frame and the invoker's call.
inline System::Object* MethodInvoke(const Method* method, void* target, void** arguments,
                                    System::Exception** exception);
// The receiver an invoke of the method passes: a value-type method never writes into a
// box that others share.
void* InvokeReceiver(const Method* method, void* target);
// In a catch-all of an invoke: the managed exception, or the one that stands for an
// out-of-memory or other native failure; anything else is thrown on.
System::Exception* CaughtInvokeException();
// Allocates an object of the constructor's class and runs the constructor (".ctor",
// declared with AOT_CONSTRUCTOR) with the arguments; a managed exception propagates.
System::Object* ConstructorInvoke(const Method* constructor, void** arguments);

// ---- Fields ------------------------------------------------------------------

void ClassGetFields(const Class* klass, std::vector<Field*>& out);
Field* ClassGetFieldByName(const Class* klass, const char* name);
const char* FieldGetName(const Field* field);
Class* FieldGetParent(const Field* field);
const Type* FieldGetType(const Field* field);
int32_t FieldGetOffset(const Field* field);
uint32_t FieldGetFlags(const Field* field);
bool FieldHasAttribute(const Field* field, const Class* attributeClass);
std::vector<System::Object*> FieldGetAttributes(Field* field);
void* FieldGetStaticAddress(const Field* field);

// ---- Objects, boxing, strings, arrays ----------------------------------------

// Allocates an object of the class without running a constructor; null when
// the class cannot be instantiated or memory runs out.
System::Object* ObjectNew(Class* klass);
// Runs the parameterless constructor; a managed exception propagates.
void ObjectConstruct(System::Object* object);
void ObjectConstructWithException(System::Object* object, System::Exception** exception);
System::Object* Box(Class* valueClass, const void* value);
// Results of the invokers box small immutable values into boxes that every result of the
// same value shares, without allocating: both Booleans, and Int32 from kSharedInt32Min to
// kSharedInt32Max. They live outside the collected heap and are never freed. A method
// invoked on a shared box as its receiver (the one path that writes into a box it is
// given) gets a private copy; Box() always makes a new box.
inline constexpr int32_t kSharedInt32Min = -128;
inline constexpr int32_t kSharedInt32Max = 1023;
System::Object* SharedInt32Box(int32_t value); // value within the range
System::Object* SharedBooleanBox(bool value);
bool IsSharedBox(const System::Object* object);
// The box itself, or a new copy of it when it is shared.
System::Object* UnsharedBox(System::Object* box);
inline void* Unbox(System::Object* object) { return reinterpret_cast<char*>(object) + kObjectHeaderSize; }
System::Array* ArrayNew(Class* elementClass, int32_t length);
// The same without clearing the elements, for a caller that writes every element before
// managed code sees the array; never for elements that hold references.
System::Array* ArrayNewForFill(Class* elementClass, int32_t length);

// UTF-16 to UTF-8; an unpaired surrogate becomes its own 3-byte sequence.
// `out` must hold 3 bytes per unit; returns the bytes written (no NUL).
size_t UTF16ToUTF8(const char16_t* units, int32_t length, char* out);
std::string StringToUTF8(const System::String* string); // "" for null
// UTF-8 to UTF-16; `out` must hold one unit per byte. Returns the units written.
int32_t UTF8ToUTF16(const char* bytes, size_t length, char16_t* out);

// Creates (without raising) an exception of a class found by namespace and name
// in an image (null: the core library) with a message; a class that is missing
// or not an exception gives a System.Exception. Raise it with aot::Raise.
System::Exception* ExceptionFromName(const Image* image, const char* nameSpace, const char* name, const char* message);

// ---- Marshalling by value -----------------------------------------------------

// Copies a structure (managed: its value) or the fields of a class (managed: the object)
// to or from their native form. A field holding a reference raises
// System.Runtime.InteropServices.MarshalDirectiveException "Cannot marshal field 'f' of
// type 'T': Reference type field marshaling is not supported."; a string field raises
// NotSupportedException. Nothing is copied then.
void MarshalToNative(Class* klass, const void* managed, void* native);
void MarshalFromNative(Class* klass, const void* native, void* managed);

// ---- Engine-object wrappers and handle classes -------------------------------

constexpr int32_t kWrapperInstanceIDOffset = 16;
constexpr int32_t kWrapperCachedPtrOffset = 24;
constexpr int32_t kHandleClassRecordOffset = 16;

// ---- GC handles ---------------------------------------------------------------

enum GCHandleKind : uint32_t
{
    kGCHandleWeak = 0,
    kGCHandleWeakTrackResurrection = 1,
    kGCHandleNormal = 2,
    kGCHandlePinned = 3,
};
// A strong pinned handle: (slot * 8) | (kind + 1), never 0.
uint32_t GCHandleNew(System::Object* object);
System::Object* GCHandleGetTarget(uint32_t handle); // null for an invalid or freed handle
void GCHandleFree(uint32_t handle);                   // an invalid handle is ignored
size_t GCHandleCountInUse();

// ---- Threads and collection ---------------------------------------------------

ThreadRecord* ThreadCurrent();
ThreadRecord* ThreadAttach(Domain* domain);
void ThreadDetach(ThreadRecord* thread);
void CollectGarbage();
// Runs the finalizers of objects found dead so far; returns how many ran.
// Only on the main thread, at the point the engine chooses.
int32_t RunPendingFinalizers();
bool CollectionEnabled(); // false in the never-collecting build
// Marker threads of the collector, the collecting thread included: one per CPU the
// process may run on (its affinity at start-up), fewer when the environment variable
// below asks for fewer, never more than kMaxCollectorMarkers.
inline constexpr const char* kCollectorMarkersVariable = "TALVO_GC_MARKERS";
inline constexpr int32_t kMaxCollectorMarkers = 16;
int32_t CollectorMarkerCount(int32_t allowedCpus, const char* setting);
int32_t CollectorMarkerThreads();
// Helper markers are woken only once the heap is this large; below it a collection marks
// on the collecting thread alone.
inline constexpr size_t kHelperMarkingHeapBytes = size_t{32} << 20;
bool CollectorWakesHelperMarkers();
// Bytes the program allocates at least between two automatic collections: short-lived
// boxes, arrays and strings die young without a collection each few hundred kilobytes.
inline constexpr size_t kCollectionAllocationBudget = size_t{8} << 20;
// Whether the writable data of a loaded library (its path; empty for the program) is
// scanned for references. The system's shared libraries are not: the engine hands them no
// managed reference to keep in a global (what they keep of ours lives in memory they
// allocate, which the collector never scans either), and their near-megabyte was half of
// the marking of a small heap at every collection. The program, the collector's own
// library (its thread table lives there), the dynamic loader (the main thread's first
// thread-local blocks can come from its data) and libraries from elsewhere (plugins) are.
bool LibraryDataIsRoot(const char* name);
// Bytes allocated on the collected heap since start-up (for tests and measurements).
uint64_t CollectedHeapAllocatedBytes();

// ---- Managed stack (for stack traces) ----------------------------------------

// One managed frame: the name, and what else the code that pushed it knew.
struct FrameInfo
{
    const char* name = nullptr;     // "Ns.Class:Method"
    const Method* method = nullptr; // when the frame was pushed with its method
    const char* file = nullptr;     // kept as given, not copied
    int32_t line = 0;
};

// Each thread's managed frames: an inline array, so that entering and leaving a
// managed call is a few stores and a count, not a container call. Frames are kept only
// while the thread is attached to the runtime; frames nested deeper than the array
// holds go to a list of the thread's own, made on first need.
struct FrameStack
{
    static constexpr int32_t kCapacity = 256;
    FrameInfo frames[kCapacity];
    int32_t depth;
    bool attached;
    // kCapacity while attached, else 0: whether a frame goes into the array is then one
    // comparison with the depth.
    int32_t inlineLimit;
};
// Initial-exec: the runtime is linked into programs, and every call reads it.
extern thread_local constinit FrameStack t_FrameStack __attribute__((tls_model("initial-exec")));
void PushDeepFrame(const FrameInfo& frame);
void PopDeepFrame();

// The variable is named directly, not through a reference: GCC's null-pointer check
// misjudges a reference bound to an initial-exec thread-local.
inline void PushFrame(const FrameInfo& frame)
{
    if (!t_FrameStack.attached)
        return;
    if (t_FrameStack.depth < FrameStack::kCapacity)
        t_FrameStack.frames[t_FrameStack.depth++] = frame;
    else
        PushDeepFrame(frame);
}
inline void PushFrame(const char* name)
{
    PushFrame(FrameInfo{name, nullptr, nullptr, 0});
}
inline void PushFrame(const Method* method)
{
    if (!t_FrameStack.attached)
        return;
    if (t_FrameStack.depth < FrameStack::kCapacity)
    {
        // Straight into the slot: a frame built on the stack and copied whole is read
        // back wider than it was written, and the copy then waits for the stores.
        FrameInfo& slot = t_FrameStack.frames[t_FrameStack.depth++];
        slot.name = method->fullName.c_str();
        slot.method = method;
        slot.file = nullptr;
        slot.line = 0;
    }
    else
        PushDeepFrame(FrameInfo{method->fullName.c_str(), method, nullptr, 0});
}
// A frame that knows its source file (kept as given, not copied) and line.
inline void PushFrame(const char* name, const char* file, int32_t line)
{
    PushFrame(FrameInfo{name, nullptr, file, line});
}
inline void PopFrame()
{
    if (!t_FrameStack.attached || t_FrameStack.depth == 0)
        return;
    if (t_FrameStack.depth <= FrameStack::kCapacity)
        --t_FrameStack.depth;
    else
        PopDeepFrame();
}
// Frames innermost first, one per line: "Ns.Class:Method ()".
std::string CurrentStackTrace();

// The calling thread's frames, innermost first.
std::vector<FrameInfo> CurrentFrames();
// The method a frame names: its own, else the first method of that name on the class
// of that full name; null when there is none.
const Method* FrameMethod(const FrameInfo& frame);

// A frame for the scope. It keeps the depth below its frame and, when the frames pushed
// inside have all gone, sets the depth back to it instead of reading and lowering it: a
// decrement would make the next call's push wait for this store's value, and a loop of
// calls would then wait for two stores a call rather than one. A detached thread's depth
// stays 0, so the one comparison also covers a detach during the scope.
class FrameScope
{
public:
    explicit FrameScope(const char* name) { Push(name, nullptr); }
    explicit FrameScope(const Method* method) { Push(method != nullptr ? method->fullName.c_str() : nullptr, method); }
    ~FrameScope()
    {
        if (t_FrameStack.depth == m_Below + 1) [[likely]]
            t_FrameStack.depth = m_Below;
        else
            PopFrame();
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    void Push(const char* name, const Method* method)
    {
        const int32_t depth = t_FrameStack.depth;
        if (static_cast<uint32_t>(depth) < static_cast<uint32_t>(t_FrameStack.inlineLimit)) [[likely]]
        {
            // Straight into the slot: a frame built on the stack and copied whole is read
            // back wider than it was written, and the copy then waits for the stores.
            FrameInfo& slot = t_FrameStack.frames[depth];
            slot.name = name;
            slot.method = method;
            slot.file = nullptr;
            slot.line = 0;
            t_FrameStack.depth = depth + 1;
            m_Below = depth;
        }
        else
        {
            m_Below = kNotInline;
            if (t_FrameStack.attached)
                PushDeepFrame(FrameInfo{name, method, nullptr, 0});
        }
    }
    // Never one less than a depth: a frame of a detached thread (none) or past the inline
    // array (the thread's list) then ends through PopFrame.
    static constexpr int32_t kNotInline = -2;
    int32_t m_Below; // the depth below the frame, or kNotInline
};

inline System::Object* MethodInvoke(const Method* method, void* target, void** arguments,
                                    System::Exception** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr) [[unlikely]]
        return nullptr;
    // Whether the class is a value type is found on the first invoke and kept (1: no). Only
    // an invoke past the invoker's check finds it, and a method's invoker is set when the
    // method is made, so 1 also says that there is an invoker: one test of one byte.
    if (method->valueTypeReceiver.load(std::memory_order_relaxed) != 1) [[unlikely]]
    {
        if (method->invoker == nullptr)
            return nullptr;
        target = InvokeReceiver(method, target);
    }
    FrameScope frame(method);
    System::Object* result = nullptr;
    if (exception == nullptr)
    {
        method->invoker(method, target, arguments, &result);
        return result;
    }
    try
    {
        method->invoker(method, target, arguments, &result);
        return result;
    }
    catch (...)
    {
        *exception = CaughtInvokeException();
    }
    return nullptr;
}

// ---- Internal calls -----------------------------------------------------------

// Copies the name; registering a name again replaces its function. The function is a
// NativeCall (AotInternalCall.h): the address of a thunk of the boundary form and the
// form's type.
void RegisterInternalCall(const char* name, InternalCallFunction function);
// The whole name, then the text before the first "("; null when neither exists.
const void* LookupInternalCall(const char* name);
InternalCallFunction LookupInternalCallFunction(const char* name);

// ---- Liveness walk -------------------------------------------------------------

using LivenessReport = void (*)(System::Object** objects, int32_t count, void* userData);
using WorldHook = void (*)(void* userData);
struct LivenessState;
LivenessState* LivenessBegin(Class* filter, int32_t maxCount, LivenessReport report, void* userData, WorldHook onStop, WorldHook onStart);
void LivenessFromStatics(LivenessState* state);
void LivenessFromRoot(System::Object* root, LivenessState* state);
void LivenessEnd(LivenessState* state);
} // namespace aot
