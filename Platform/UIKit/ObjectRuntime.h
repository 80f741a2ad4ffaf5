#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

// The object model the shell's platform calls rest on, in place of the platform's
// object runtime: reference-counted objects, autorelease scopes, classes known by name
// (with their superclass, adopted protocols and a table of methods by selector),
// "does this object answer that selector?", and messages sent by selector.
//
// Classes are C++ classes. Each declares its class object with UIKIT_OBJECT_CLASS and
// defines it with Class::Define, listing the selectors it answers. The layer calls
// everything a subclass may override or a delegate may answer through Send, so both a
// C++ override and a method installed at run time (ReplaceInstanceMethod) take effect.
namespace uikit
{
class Class;
class Object;

// A strong reference: copying retains, destruction releases.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->Retain();
    }
    Ref(const Ref& other) : Ref(other.m_Object) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(other.Get())
    {
    }
    Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    ~Ref()
    {
        if (m_Object)
            m_Object->Release();
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }

    // Takes over a reference the caller owns (a new object) without retaining.
    static Ref Adopt(T* object)
    {
        Ref r;
        r.m_Object = object;
        return r;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.m_Object == b.m_Object; }
    friend bool operator==(const Ref& a, const T* b) { return a.m_Object == b; }

private:
    T* m_Object = nullptr;
};

// A new object of class T, owned by the returned reference.
template <class T, class... Args>
Ref<T> New(Args&&... args)
{
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Method implementations are kept type-erased with their signature; a message whose
// signature differs from the method's is a programming error.
struct MethodEntry
{
    std::string selector;
    std::type_index signature = typeid(void);
    std::shared_ptr<const void> function; // std::function<R(Object&, A...)> or <R(Class&, A...)>
};

class Protocol
{
public:
    // Protocols are identified by name; the selectors listed are its optional methods.
    explicit Protocol(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
};

class Class
{
public:
    using Factory = Object* (*)();

    const std::string& Name() const { return m_Name; }
    Class* Superclass() const { return m_Super; }
    // Inclusive: a class is a subclass of itself.
    bool IsSubclassOfClass(const Class& other) const;
    bool ConformsToProtocol(std::string_view protocol) const;
    // The framework whose bundle holds the class ("" for classes that are always there).
    const std::string& Framework() const { return m_Framework; }

    bool InstancesRespondToSelector(std::string_view selector) const;
    bool RespondsToClassSelector(std::string_view selector) const;
    // Inherited methods count. False when the selector is unknown; otherwise a copy of
    // the entry (safe against a concurrent replacement).
    bool FindInstanceMethod(std::string_view selector, MethodEntry& out) const;
    bool FindClassMethod(std::string_view selector, MethodEntry& out) const;
    bool HasOwnInstanceMethod(std::string_view selector) const;

    // A new instance, as "alloc init" of the class; null for classes without a factory.
    Ref<Object> CreateInstance() const;

    // Installing methods at run time. Replace adds the method to this class when it has
    // none of its own (an inherited one stays for the superclass).
    template <class R, class... A>
    void ReplaceInstanceMethod(std::string_view selector, std::function<R(Object&, A...)> function)
    {
        InstallMethod(false, selector, typeid(R(A...)),
                      std::make_shared<const std::function<R(Object&, A...)>>(std::move(function)));
    }
    template <class R, class... A>
    void ReplaceClassMethod(std::string_view selector, std::function<R(Class&, A...)> function)
    {
        InstallMethod(true, selector, typeid(R(A...)),
                      std::make_shared<const std::function<R(Class&, A...)>>(std::move(function)));
    }
    // Installs an entry taken from a method table (same signature kept).
    void InstallInstanceMethod(const MethodEntry& entry);

    // Definition of a class: builds the class object once, registers it by name and lets
    // define add methods, class methods and protocols. Used inside StaticClass().
    class Definition
    {
    public:
        explicit Definition(Class& cls) : m_Class(cls) {}
        template <class T, class R, class... A>
        Definition& Method(std::string_view selector, R (T::*member)(A...))
        {
            m_Class.ReplaceInstanceMethod<R, A...>(
                selector, std::function<R(Object&, A...)>(
                              [member](Object& self, A... args) -> R { return (static_cast<T&>(self).*member)(args...); }));
            return *this;
        }
        template <class T, class R, class... A>
        Definition& Method(std::string_view selector, R (T::*member)(A...) const)
        {
            m_Class.ReplaceInstanceMethod<R, A...>(
                selector, std::function<R(Object&, A...)>([member](Object& self, A... args) -> R {
                    return (static_cast<const T&>(self).*member)(args...);
                }));
            return *this;
        }
        template <class R, class... A>
        Definition& ClassMethod(std::string_view selector, R (*function)(A...))
        {
            m_Class.ReplaceClassMethod<R, A...>(
                selector, std::function<R(Class&, A...)>([function](Class&, A... args) -> R { return function(args...); }));
            return *this;
        }
        Definition& Adopts(std::string_view protocol)
        {
            m_Class.m_Protocols.emplace_back(protocol);
            return *this;
        }
        Definition& InFramework(std::string_view frameworkPath)
        {
            m_Class.m_Framework = std::string(frameworkPath);
            return *this;
        }
        Class& Get() { return m_Class; }

    private:
        Class& m_Class;
    };

    // A class named name under super (null only for the root), made with factory.
    static Class& Define(std::string_view name, Class* super, Factory factory,
                         const std::function<void(Definition&)>& define);

private:
    Class() = default;
    void InstallMethod(bool classMethod, std::string_view selector, std::type_index signature,
                       std::shared_ptr<const void> function);
    bool FindIn(bool classMethod, std::string_view selector, MethodEntry* out) const;

    std::string m_Name;
    Class* m_Super = nullptr;
    Factory m_Factory = nullptr;
    std::string m_Framework;
    std::vector<std::string> m_Protocols;
    std::vector<MethodEntry> m_Methods;
    std::vector<MethodEntry> m_ClassMethods;
};

// Factory helper for Class::Define: default-constructible classes get one.
template <class T>
Class::Factory FactoryFor()
{
    if constexpr (std::is_default_constructible_v<T>)
        return []() -> Object* { return new T(); };
    else
        return nullptr;
}

// Declares the class object of a C++ class of the model (inside the class body).
#define UIKIT_OBJECT_CLASS(Name)                                                                                 \
public:                                                                                                          \
    static ::uikit::Class& StaticClass();                                                                        \
    ::uikit::Class& GetClass() const override { return Name::StaticClass(); }

class Object
{
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    static Class& StaticClass();
    virtual Class& GetClass() const { return StaticClass(); }

    void Retain() const { m_RetainCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const;
    // Hands one reference to the innermost autorelease scope of this thread and answers
    // the object, as the platform's autorelease does.
    Object* Autorelease();
    int32_t RetainCount() const { return m_RetainCount.load(std::memory_order_relaxed); }

    // "Does this object answer the selector?": its class's method table (overridable for
    // objects whose answer depends on the system, as a screen's nativeScale).
    virtual bool RespondsToSelector(std::string_view selector) const;
    bool IsKindOfClass(const Class& cls) const { return GetClass().IsSubclassOfClass(cls); }
    bool ConformsToProtocol(std::string_view protocol) const { return GetClass().ConformsToProtocol(protocol); }

    // A short text naming the object ("<UIView: 0x...>").
    virtual std::string Description() const;

private:
    mutable std::atomic<int32_t> m_RetainCount{1};
};

// The class named name; null when there is none or its framework is absent.
Class* ClassFromString(std::string_view name);

// An autorelease scope of the current thread: objects autoreleased while it is the
// innermost scope are released when it ends. Objects autoreleased with no scope open are
// released when the thread ends.
class AutoreleasePool
{
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    // Releases what has been autoreleased in this scope so far.
    void Drain();

private:
    size_t m_Depth;
};

// Reports a failed message: unknown selector (raises the platform's invalid-argument
// exception) or a signature that does not match the method's (assertion failure).
[[noreturn]] void RaiseUnrecognizedSelector(const Object* target, std::string_view selector, bool classMessage);
void ReportSignatureMismatch(std::string_view className, std::string_view selector);

template <class Signature>
struct Messenger;

template <class R, class... A>
struct Messenger<R(A...)>
{
    static R Send(const Object* target, std::string_view selector, A... args)
    {
        if (target == nullptr)
            return R();
        MethodEntry entry;
        if (!target->GetClass().FindInstanceMethod(selector, entry))
            RaiseUnrecognizedSelector(target, selector, false);
        if (entry.signature != std::type_index(typeid(R(A...))))
        {
            ReportSignatureMismatch(target->GetClass().Name(), selector);
            return R();
        }
        // The entry's copy keeps the implementation alive while it runs.
        const auto& function = *static_cast<const std::function<R(Object&, A...)>*>(entry.function.get());
        return function(const_cast<Object&>(*target), std::forward<A>(args)...);
    }
    static R SendClass(Class* cls, std::string_view selector, A... args)
    {
        if (cls == nullptr)
            return R();
        MethodEntry entry;
        if (!cls->FindClassMethod(selector, entry))
            RaiseUnrecognizedSelector(nullptr, selector, true);
        if (entry.signature != std::type_index(typeid(R(A...))))
        {
            ReportSignatureMismatch(cls->Name(), selector);
            return R();
        }
        const auto& function = *static_cast<const std::function<R(Class&, A...)>*>(entry.function.get());
        return function(*cls, std::forward<A>(args)...);
    }
};

// Sends a message: Send<void(Notification*)>(observer, "keyboardDidShow:", note).
// A null target answers the default value, as messages to nil do.
template <class Signature, class... Args>
decltype(auto) Send(const Object* target, std::string_view selector, Args&&... args)
{
    return Messenger<Signature>::Send(target, selector, std::forward<Args>(args)...);
}
template <class Signature, class... Args>
decltype(auto) SendClass(Class* cls, std::string_view selector, Args&&... args)
{
    return Messenger<Signature>::SendClass(cls, selector, std::forward<Args>(args)...);
}

// A value held as an object (the platform's boxed values): Box<Rect>, Box<std::string>.
// All boxes are of the class "NSValue".
class BoxBase : public Object
{
    UIKIT_OBJECT_CLASS(BoxBase)
};

template <class T>
class Box : public BoxBase
{
public:
    explicit Box(T value) : m_Value(std::move(value)) {}
    const T& Value() const { return m_Value; }

private:
    T m_Value;
};

template <class T>
Ref<Box<T>> MakeBox(T value)
{
    return New<Box<T>>(std::move(value));
}

// The boxed value of an object, or null when it is not a box of T.
template <class T>
const T* Unbox(const Object* object)
{
    const Box<T>* box = dynamic_cast<const Box<T>*>(object);
    return box != nullptr ? &box->Value() : nullptr;
}
} // namespace uikit
