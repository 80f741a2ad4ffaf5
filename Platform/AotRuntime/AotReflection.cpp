/*
 * Finds types and methods by name, closes generic definitions over reference types, calls methods
 * with boxed arguments and binds delegates to methods found through metadata. Closing a generic
 * copies the metadata of a definition's shared form and replaces its placeholder classes by the
 * real arguments, through arrays and nested generics, while the native code stays the same. The
 * method searches of System::Type hold MetadataMutex while they walk the method lists. A request
 * that cannot be met ends in null or in a managed exception, depending on the entry point.
 */
#include "Platform/AotRuntime/AotReflection.h"

#include <string>
#include <vector>

#include "Platform/AotRuntime/AotGC.h"

namespace aot
{
// ---- Shared generic forms --------------------------------------------------------------------

int32_t SharedArgumentIndex(const Class* klass)
{
    if (klass == nullptr)
        return -1;
    // Placeholders are recognised by class pointer, not by name, so a user class that happens to
    // be called SharedArgument2 still gives -1. The four tests match the four placeholders that
    // the header allows.
    if (klass == SharedArgument<0>::StaticClass())
        return 0;
    if (klass == SharedArgument<1>::StaticClass())
        return 1;
    if (klass == SharedArgument<2>::StaticClass())
        return 2;
    if (klass == SharedArgument<3>::StaticClass())
        return 3;
    return -1;
}

Class* GenericArgumentOf(const System::Object* object, const Class* definition, int32_t index)
{
    // Asks for the runtime class because a constructor may call this before the object's class
    // word is final. The parent walk lets a plain subclass of a closed instance find the arguments
    // of its base. The first class with this definition decides: an index outside its arguments
    // gives null and the walk stops.
    for (Class* c = ObjectGetRuntimeClass(object); c != nullptr; c = c->parent)
        if (c->genericDefinition == definition)
            return index >= 0 && static_cast<size_t>(index) < c->genericArguments.size() ? c->genericArguments[static_cast<size_t>(index)] : nullptr;
    return nullptr;
}

namespace
{
// Bounds the recursion of the two functions that follow type structure. Beyond this depth a class
// counts as free of placeholders and is left as it is.
constexpr int kMaxTypeNesting = 16;

// Builds the name for error messages only. A definition Ns.Pair with the arguments A and null
// gives "Ns.Pair<A,?>".
std::string GenericInstanceName(const Class* definition, const std::vector<Class*>& arguments)
{
    std::string name = definition->fullName + "<";
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (i != 0)
            name += ',';
        name += arguments[i] != nullptr ? arguments[i]->fullName : std::string("?");
    }
    name += '>';
    return name;
}

// Searches array elements and generic arguments recursively, so a placeholder inside
// List<SharedArgument0[]> is found at depth 2.
bool ContainsSharedArgument(const Class* klass, int depth = 0)
{
    if (klass == nullptr || depth > kMaxTypeNesting)
        return false;
    if (SharedArgumentIndex(klass) >= 0)
        return true;
    // An array's answer is entirely that of its element, whatever the rank.
    if (klass->elementClass != nullptr)
        return ContainsSharedArgument(klass->elementClass, depth + 1);
    for (const Class* argument : klass->genericArguments)
        if (ContainsSharedArgument(argument, depth + 1))
            return true;
    return false;
}

// The class with every placeholder replaced by its argument; the class itself when there
// is nothing to replace or no instance of the replaced form exists.
Class* SubstituteShared(Class* klass, const std::vector<Class*>& arguments, int depth = 0)
{
    // Classes without a placeholder return here with their pointer unchanged. Callers compare
    // pointers to learn whether anything was replaced, and no needless instance is requested.
    if (klass == nullptr || depth > kMaxTypeNesting || !ContainsSharedArgument(klass))
        return klass;
    int32_t index = SharedArgumentIndex(klass);
    // With the arguments {A, B}, placeholder 1 becomes B. With {A} alone, position 1 is out of
    // range and the placeholder stays.
    if (index >= 0)
        return static_cast<size_t>(index) < arguments.size() ? arguments[static_cast<size_t>(index)] : klass;
    if (klass->elementClass != nullptr)
    {
        // The element is replaced first and the array rebuilt with the same rank, so
        // SharedArgument0[,] over {A} becomes A[,].
        Class* element = SubstituteShared(klass->elementClass, arguments, depth + 1);
        return element != klass->elementClass ? ArrayClassOf(element, klass->rank) : klass;
    }
    // Arguments are replaced from the inside out: for List<SharedArgument0> over {A} the list
    // becomes {A}, and then List is asked for its instance over it. If that gives null, the
    // placeholder form is returned rather than null.
    std::vector<Class*> replaced;
    for (Class* argument : klass->genericArguments)
        replaced.push_back(SubstituteShared(argument, arguments, depth + 1));
    Class* instance = ClassMakeGenericInstance(klass->genericDefinition, replaced);
    return instance != nullptr ? instance : klass;
}

// The result points at a Type embedded in the replaced class, so nothing is allocated and nothing
// needs freeing. A by-reference parameter stays by reference, and an unchanged class gives back
// the original pointer.
const Type* SubstituteSharedType(const Type* type, const std::vector<Class*>& arguments)
{
    if (type == nullptr || type->klass == nullptr)
        return type;
    Class* klass = SubstituteShared(type->klass, arguments);
    if (klass == type->klass)
        return type;
    return type->byRef ? &klass->byrefType : &klass->byvalType;
}

// Accepts an instance only if it has shared slots and its arguments are the placeholders in their
// own order. For two arguments <0,1> passes, while <1,0> and <0,0> do not.
bool IsSharedFormOf(const Class* instance, size_t argumentCount)
{
    if (instance->sharedVirtualSlots <= 0 || instance->genericArguments.size() != argumentCount)
        return false;
    for (size_t i = 0; i < argumentCount; ++i)
        if (SharedArgumentIndex(instance->genericArguments[i]) != static_cast<int32_t>(i))
            return false;
    return true;
}
} // namespace

// Creates a class for the definition over reference types from its shared form. The result is
// null, with nothing created or listed, when the definition has no shared form or when an argument
// is null, a value type, a generic parameter, an open definition or a placeholder. The shared code
// handles its type arguments as references, which is why value types are turned away.
Class* CloseSharedGenericInstance(Class* definition, const std::vector<Class*>& arguments)
{
    for (const Class* argument : arguments)
        if (argument == nullptr || ClassIsValueType(argument) || argument->kind == kClassKindGenericParameter || argument->genericParameterCount > 0 ||
            SharedArgumentIndex(argument) >= 0)
            return nullptr;
    Class* shared = nullptr;
    for (Class* instance : definition->genericInstances)
        if (IsSharedFormOf(instance, arguments.size()))
            shared = instance;
    if (shared == nullptr)
        return nullptr;

    Class* klass = NewClass(shared->nameSpace.c_str(), shared->name.c_str());
    // The definition and arguments go in before the class is listed, because they are what
    // identifies it to a search of the definition's instances.
    klass->genericDefinition = definition;
    klass->genericArguments = arguments;
    // Listed before its members are made: a member may name the class itself.
    definition->genericInstances.push_back(klass);
    klass->image = definition->image;
    klass->declaringClass = shared->declaringClass;
    klass->kind = shared->kind;
    klass->flags = shared->flags;
    // The layout carries over unchanged, since a reference takes the same space whatever class it
    // points to.
    klass->instanceSize = shared->instanceSize;
    klass->rawConstruct = shared->rawConstruct;
    klass->defaultConstruct = shared->defaultConstruct;
    klass->hasFinalizer = shared->hasFinalizer;
    klass->pointerFree = shared->pointerFree;
    klass->delegateReflectedThunk = shared->delegateReflectedThunk;
    if (shared->vtable != nullptr)
    {
        // The class needs a table address of its own, because objects find their class through
        // that address. Registering the shared table again would change nothing, as the first
        // registration of an address wins, and objects of this class would report the shared form.
        klass->clonedVTable = CloneVTable(shared->vtable, shared->sharedVirtualSlots);
        klass->vtable = klass->clonedVTable;
        RegisterVTable(klass->vtable, klass);
    }
    // A parent such as Base<SharedArgument0> becomes Base<A> here, which may itself request
    // another instance.
    klass->parent = SubstituteShared(shared->parent, arguments);
    for (Class* implemented : shared->interfaces)
        klass->interfaces.push_back(SubstituteShared(implemented, arguments));
    // Only the field's type is replaced. The offset must stay the same, because the shared code
    // was compiled against it.
    for (const Field* field : shared->fields)
        AddField(klass, field->name.c_str(), SubstituteSharedType(field->type, arguments), field->offset, field->flags, field->staticAddress)->attributes =
            field->attributes;
    for (const Method* method : shared->methods)
    {
        // The signature is rewritten but the invoker is reused: Add(SharedArgument0) closed over A
        // is listed as Add(A) and runs the same code. Lookups by parameter class therefore match
        // the real argument.
        std::vector<const Type*> parameters;
        for (const Type* parameter : method->parameters)
            parameters.push_back(SubstituteSharedType(parameter, arguments));
        Method* copy = AddMethod(klass, method->name.c_str(), SubstituteSharedType(method->returnType, arguments), std::move(parameters), method->flags,
                                 method->invoker);
        copy->openGeneric = method->openGeneric;
        copy->attributes = method->attributes;
    }
    FinishClass(klass);
    return klass;
}

// Never returns null. A missing instance raises an exception that names the definition and its
// arguments, so callers can use the result directly.
Class* RequireGenericInstance(Class* definition, const std::vector<Class*>& arguments)
{
    Class* instance = ClassMakeGenericInstance(definition, arguments);
    if (instance == nullptr)
    {
        std::string message = "The generic instance " + (definition != nullptr ? GenericInstanceName(definition, arguments) : std::string("?")) +
                              " is not compiled into the program.";
        RaiseNotSupported(message.c_str());
    }
    return instance;
}

// ---- Method matching ------------------------------------------------------------------------------

namespace
{
// A method must match one bit from each pair, static or instance and public or non-public. With
// kBindingPublic alone nothing passes. Constructors are left out because GetConstructor looks them
// up, and open generic methods are left out altogether.
bool PassesBindingFilter(const Method* method, int32_t bindingAttr)
{
    if (method->openGeneric || method->name == ".ctor")
        return false;
    if ((bindingAttr & (method->IsStatic() ? kBindingStatic : kBindingInstance)) == 0)
        return false;
    // Every access level other than public, such as protected or internal, counts as non-public.
    bool isPublic = (method->flags & kFieldAccessMask) == kMethodPublic;
    return (bindingAttr & (isPublic ? kBindingPublic : kBindingNonPublic)) != 0;
}

// kExact means that every class is identical. kCompatible means that at least one argument relies
// on an assignment to a base class or interface.
enum class Fit
{
    kNone,
    kCompatible,
    kExact,
};

// How the method's parameters take values of the given classes.
Fit ParametersFit(const Method* method, const std::vector<Class*>& types)
{
    if (method->parameters.size() != types.size())
        return Fit::kNone;
    // The result starts at exact and can only drop, so a method without parameters fits an empty
    // list exactly. Parameters (Object, String) against {String, String} come out compatible.
    Fit fit = Fit::kExact;
    for (size_t i = 0; i < types.size(); ++i)
    {
        const Type* parameter = method->parameters[i];
        // By-reference parameters never match here, since the caller supplies plain classes.
        if (parameter == nullptr || parameter->byRef || types[i] == nullptr)
            return Fit::kNone;
        if (parameter->klass == types[i])
            continue;
        if (!ClassIsAssignableFrom(parameter->klass, types[i]))
            return Fit::kNone;
        fit = Fit::kCompatible;
    }
    return fit;
}

// Converts managed types to classes and keeps their order. A null array or a null element raises
// ArgumentNullException, so every entry of the result comes from a real Type.
std::vector<Class*> ClassesOf(aot::Array<System::Type*>* types)
{
    std::vector<Class*> classes;
    if (types == nullptr)
        RaiseArgumentNull("types");
    for (System::Type* type : *types)
    {
        if (type == nullptr)
            RaiseArgumentNull("types");
        classes.push_back(type->m_Impl);
    }
    return classes;
}

// Strips only spaces and tabs at both ends. A blank text is handled separately, because there is
// then no first character to count from.
std::string TrimmedText(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "Ns.Outer+Inner[, Assembly[, Key=Value ...]]"; null for names this runtime does not
// understand (generic instances, arrays, pointers) and for missing classes.
Class* ResolveTypeName(const std::string& text)
{
    // The whole text is tested, including the assembly part, so one bracket anywhere makes the
    // name unresolvable.
    if (text.find_first_of("[]*&") != std::string::npos)
        return nullptr;
    size_t comma = text.find(',');
    // Without a comma, substr takes the whole text as the type name, and only the core library is
    // searched.
    std::string typePart = TrimmedText(text.substr(0, comma));
    const Image* image = GetCorlib();
    if (comma != std::string::npos)
    {
        std::vector<std::string> components;
        // Splits what follows the type name: "Ns.A, Asm, Version=1" gives the components "Asm" and
        // "Version=1". A trailing comma yields an empty component, which the checks below refuse.
        for (size_t start = comma + 1;;)
        {
            size_t next = text.find(',', start);
            components.push_back(TrimmedText(text.substr(start, next == std::string::npos ? std::string::npos : next - start)));
            if (next == std::string::npos)
                break;
            start = next + 1;
        }
        if (components[0].empty())
            return nullptr;
        // Only the shape of these parts is checked and their values are ignored. "Version="
        // passes, while "Version" and "=1" make the name fail.
        for (size_t i = 1; i < components.size(); ++i)
        {
            size_t equals = components[i].find('=');
            if (equals == std::string::npos || equals == 0)
                return nullptr;
        }
        // Images are listed under their file name, hence the added extension: "Asm" is looked up
        // as "Asm.dll".
        image = FindImage((components[0] + ".dll").c_str());
        if (image == nullptr)
            return nullptr;
    }
    if (typePart.empty())
        return nullptr;
    // The namespace ends at the last dot before the first plus. In "Ns.Sub.Outer+Inner" the plus
    // is at 12 and the dot at 6, giving the namespace "Ns.Sub" and the name "Outer/Inner" after
    // the replacement below. The slash is the separator that the image index uses for nested
    // classes.
    size_t plus = typePart.find('+');
    size_t dot = typePart.substr(0, plus).rfind('.');
    std::string nameSpace = dot == std::string::npos ? std::string() : typePart.substr(0, dot);
    std::string name = typePart.substr(dot == std::string::npos ? 0 : dot + 1);
    for (char& c : name)
        if (c == '+')
            c = '/';
    return ClassFromName(image, nameSpace.c_str(), name.c_str());
}
} // namespace
} // namespace aot

// ---- System.Type ---------------------------------------------------------------------------------------

namespace System
{
// throwOnError governs only names that do not resolve, whether malformed or unknown. A null name
// raises either way.
Type* Type::GetType(String* typeName, bool throwOnError)
{
    if (typeName == nullptr)
        aot::RaiseArgumentNull("typeName");
    std::string text = aot::StringToUTF8(typeName);
    aot::Class* klass = aot::ResolveTypeName(text);
    if (klass == nullptr)
    {
        if (throwOnError)
            aot::RaiseByName("System", "TypeLoadException", ("Could not load type '" + text + "'.").c_str());
        return nullptr;
    }
    return aot::ClassGetSystemType(klass);
}

bool Type::get_IsPrimitive()
{
    return m_Impl != nullptr && m_Impl->primitive;
}

bool Type::get_IsGenericTypeDefinition()
{
    return aot::ClassIsGeneric(m_Impl);
}

Type* Type::MakeGenericType(aot::Array<Type*>* typeArguments)
{
    if (typeArguments == nullptr)
        aot::RaiseArgumentNull("typeArguments");
    if (!aot::ClassIsGeneric(m_Impl))
    {
        std::string message = (m_Impl != nullptr ? m_Impl->fullName : std::string("?")) + " is not a generic type definition.";
        aot::RaiseInvalidOperation(message.c_str());
    }
    // A wrong count is refused before the array is converted, so two types for a one-parameter
    // definition raise ArgumentException here.
    if (typeArguments->Length() != m_Impl->genericParameterCount)
        aot::RaiseArgument("The number of generic arguments does not match the definition's.");
    std::vector<aot::Class*> arguments = aot::ClassesOf(typeArguments);
    return aot::ClassGetSystemType(aot::RequireGenericInstance(m_Impl, arguments));
}

// An exact match ends the search at once. The first compatible method is only remembered, so an
// exact match in a base class wins over a merely compatible one in a derived class. Null when
// neither exists.
aot::Method* Type::GetMethod(String* name, int32_t bindingAttr, aot::Array<Type*>* types)
{
    if (name == nullptr)
        aot::RaiseArgumentNull("name");
    std::vector<aot::Class*> classes = aot::ClassesOf(types);
    std::string methodName = aot::StringToUTF8(name);
    std::lock_guard<std::recursive_mutex> lock(aot::MetadataMutex());
    aot::Method* compatible = nullptr;
    // With kBindingDeclaredOnly the step yields null, so only the class itself is searched.
    for (aot::Class* c = m_Impl; c != nullptr; c = (bindingAttr & aot::kBindingDeclaredOnly) != 0 ? nullptr : c->parent)
        for (aot::Method* method : c->methods)
        {
            if (method->name != methodName || !aot::PassesBindingFilter(method, bindingAttr))
                continue;
            aot::Fit fit = aot::ParametersFit(method, classes);
            if (fit == aot::Fit::kExact)
                return method;
            if (fit == aot::Fit::kCompatible && compatible == nullptr)
                compatible = method;
        }
    return compatible;
}

// Takes exact matches only, ignores accessibility and does not look at base classes. The types
// {String} do not find a constructor that takes Object.
aot::Method* Type::GetConstructor(aot::Array<Type*>* types)
{
    std::vector<aot::Class*> classes = aot::ClassesOf(types);
    std::lock_guard<std::recursive_mutex> lock(aot::MetadataMutex());
    if (m_Impl != nullptr)
        for (aot::Method* method : m_Impl->methods)
            if (method->name == ".ctor" && !method->IsStatic() && aot::ParametersFit(method, classes) == aot::Fit::kExact)
                return method;
    return nullptr;
}

// Chooses the method by the runtime classes of the arguments. The first one that fits wins, from
// the most derived class upwards, and unlike in GetMethod an exact fit has no priority over an
// earlier compatible one.
Object* Type::InvokeMember(String* name, int32_t invokeAttr, Object*, Object* target, aot::Array<Object*>* args, Object*, Object*,
                           aot::Array<String*>* namedParameters)
{
    if (name == nullptr)
        aot::RaiseArgumentNull("name");
    if ((invokeAttr & aot::kBindingInvokeMethod) == 0)
        aot::RaiseNotSupported("Only methods can be invoked by name.");
    if (namedParameters != nullptr && namedParameters->Length() > 0)
        aot::RaiseNotSupported("Named parameters are not supported.");
    int32_t count = args != nullptr ? args->Length() : 0;
    std::vector<aot::Class*> classes;
    // A null argument leaves a null entry, which the search below treats as fitting any reference
    // parameter.
    for (int32_t i = 0; i < count; ++i)
        classes.push_back(aot::ObjectGetClass(args->Items()[i]));
    std::string methodName = aot::StringToUTF8(name);

    aot::Method* found = nullptr;
    {
        // The lock covers the search only, so the invoked method does not run with it held by this
        // call.
        std::lock_guard<std::recursive_mutex> lock(aot::MetadataMutex());
        for (aot::Class* c = m_Impl; c != nullptr && found == nullptr; c = (invokeAttr & aot::kBindingDeclaredOnly) != 0 ? nullptr : c->parent)
            for (aot::Method* method : c->methods)
            {
                // The count is compared here so that the loop below can index the parameters
                // without a range check.
                if (method->name != methodName || !aot::PassesBindingFilter(method, invokeAttr) || static_cast<int32_t>(method->parameters.size()) != count)
                    continue;
                bool fits = true;
                for (int32_t i = 0; i < count && fits; ++i)
                {
                    const aot::Type* parameter = method->parameters[static_cast<size_t>(i)];
                    // A null argument fits any reference parameter.
                    fits = !parameter->byRef && (classes[static_cast<size_t>(i)] == nullptr ? !aot::ClassIsValueType(parameter->klass)
                                                                                            : aot::ClassIsAssignableFrom(parameter->klass, classes[static_cast<size_t>(i)]));
                }
                if (fits)
                {
                    found = method;
                    break;
                }
            }
    }
    if (found == nullptr)
    {
        std::string message = "Method '" + (m_Impl != nullptr ? m_Impl->fullName : std::string("?")) + "." + methodName + "' not found.";
        aot::RaiseByName("System", "MissingMethodException", message.c_str());
    }
    if (!found->IsStatic())
    {
        if (target == nullptr)
            aot::RaiseNullReference("Non-static method requires a target.");
        // The target must be an instance of the declaring class before its virtual override is
        // looked up. For static methods the target is ignored.
        if (!aot::ClassIsAssignableFrom(found->klass, aot::ObjectGetClass(target)))
            aot::RaiseArgument("Object does not match target type.");
        found = aot::ObjectGetVirtualMethod(target, found);
    }
    // The arguments array keeps every boxed value alive while the method runs.
    std::vector<void*> slots(static_cast<size_t>(count) + 1, nullptr);
    // A value-type parameter receives the address of the value inside its box, and a reference
    // parameter the object itself, so a boxed number passed to an Object parameter stays boxed.
    // One slot more than needed is allocated, so slots.data() points at a real element even
    // without arguments.
    for (int32_t i = 0; i < count; ++i)
    {
        Object* argument = args->Items()[i];
        bool byValue = argument != nullptr && aot::ClassIsValueType(found->parameters[static_cast<size_t>(i)]->klass);
        slots[static_cast<size_t>(i)] = byValue ? aot::Unbox(argument) : static_cast<void*>(argument);
    }
    return aot::MethodInvoke(found, found->IsStatic() ? nullptr : target, slots.data(), nullptr);
}

// ---- System.Delegate --------------------------------------------------------------------------------------

namespace
{
// Whether a value of class `given` may travel where `wanted` is declared: the same value
// type, or a reference that converts.
bool TravelsAs(const aot::Type* given, const aot::Type* wanted)
{
    if (given == nullptr || wanted == nullptr || given->byRef != wanted->byRef)
        return false;
    // Value types and by-reference types must be identical, because no boxing or conversion takes
    // place on the way. A by-reference parameter can also be written through, which a mere
    // conversion would not allow for.
    if (aot::ClassIsValueType(given->klass) || aot::ClassIsValueType(wanted->klass) || given->byRef)
        return given->klass == wanted->klass;
    return aot::ClassIsAssignableFrom(wanted->klass, given->klass);
}

// Parameters travel from the delegate to the method and the result travels back, so the two checks
// run in opposite directions. A delegate that takes String and returns Object can bind a method
// that takes Object and returns String.
bool BindingFits(const aot::Method* invoke, const aot::Method* method, Object* target)
{
    if (method->invoker == nullptr || method->parameters.size() != invoke->parameters.size())
        return false;
    // A static method must come without a target, and an instance method needs one of its own
    // class.
    if (method->IsStatic() ? target != nullptr : target == nullptr || !aot::ClassIsAssignableFrom(method->klass, aot::ObjectGetClass(target)))
        return false;
    for (size_t i = 0; i < method->parameters.size(); ++i)
        if (!TravelsAs(invoke->parameters[i], method->parameters[i]))
            return false;
    // A missing return type counts as void, and a void method never binds to a delegate that
    // returns something, or the reverse.
    bool methodVoid = method->returnType == nullptr || method->returnType->typeCode == aot::kTypeVoid;
    bool invokeVoid = invoke->returnType == nullptr || invoke->returnType->typeCode == aot::kTypeVoid;
    return methodVoid == invokeVoid && (methodVoid || TravelsAs(method->returnType, invoke->returnType));
}
} // namespace

Delegate* Delegate::CreateDelegate(Type* type, Object* target, aot::Method* method, bool throwOnBindFailure)
{
    if (type == nullptr)
        aot::RaiseArgumentNull("type");
    if (method == nullptr)
        aot::RaiseArgumentNull("method");
    aot::Class* klass = type->m_Impl;
    if (!aot::ClassDerivesFrom(klass, MulticastDelegate::StaticClass()) || aot::ClassIsAbstract(klass))
        aot::RaiseArgument("Type must derive from Delegate.");
    void* thunk = nullptr;
    // The nearest class in the parent chain that has a thunk supplies it.
    for (aot::Class* c = klass; c != nullptr && thunk == nullptr; c = c->parent)
        thunk = c->delegateReflectedThunk;
    aot::Method* invoke = aot::ClassFindMethod(klass, "Invoke", -1, aot::kSearchInstanceOnly);
    if (thunk == nullptr || invoke == nullptr)
        aot::RaiseNotSupported("The delegate type cannot call methods found through metadata.");
    // Only a mismatch of signature or target can give null. The argument and delegate type checks
    // above raise whatever throwOnBindFailure says.
    if (!BindingFits(invoke, method, target))
    {
        if (throwOnBindFailure)
            aot::RaiseArgument("Cannot bind to the target method because its signature is not compatible with that of the delegate type.");
        return nullptr;
    }
    // The override is resolved once, at binding time, so later calls go straight to the target's
    // own implementation.
    aot::Method* bound = method->IsStatic() ? method : aot::ObjectGetVirtualMethod(target, method);
    auto* delegate = static_cast<Delegate*>(aot::ObjectNew(klass));
    if (delegate == nullptr)
        aot::RaiseOutOfMemory();
    delegate->m_Target = method->IsStatic() ? nullptr : target;
    delegate->m_Method = bound;
    delegate->m_Thunk = thunk;
    delegate->m_Closure = bound;
    return delegate;
}
} // namespace System
