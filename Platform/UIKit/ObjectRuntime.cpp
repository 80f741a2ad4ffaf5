/*
 * Keeps the run-time registry of classes by name, their method tables, and the reference counts
 * and autorelease scopes of objects. Define fills a class and then registers it; lookups climb
 * from a class through its superclasses, so the nearest definition of a selector wins. One
 * reader-writer lock guards the registry and method tables for all threads. Autorelease scopes
 * belong to one thread each and need no lock, so a pool must end on the thread that opened it.
 */
#include "Platform/UIKit/ObjectRuntime.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "Platform/UIKit/FoundationObjects.h"

namespace uikit
{
namespace
{
// Class tables change rarely (definition, run-time method installation) and are read
// on every message, from any thread.
std::shared_mutex& RuntimeLock()
{
    // Created on first use, so classes can be defined while other static objects are still being
    // initialized. The registry below works the same way.
    static std::shared_mutex lock;
    return lock;
}

// The transparent comparison lets a string_view be looked up without building a string.
std::map<std::string, Class*, std::less<>>& ClassRegistry()
{
    static std::map<std::string, Class*, std::less<>> registry;
    return registry;
}

// Per-thread autorelease scopes; level 0 collects what is autoreleased with no scope
// open and is drained when the thread ends.
struct AutoreleaseStack
{
    // Holds one empty level from the start, so Autorelease has a level to append to even with no
    // pool open.
    std::vector<std::vector<const Object*>> levels{1};
    ~AutoreleaseStack()
    {
        while (!levels.empty())
        {
            std::vector<const Object*> objects;
            objects.swap(levels.back());
            levels.pop_back();
            for (const Object* object : objects)
                object->Release();
        }
    }
};

AutoreleaseStack& ThreadAutoreleaseStack()
{
    thread_local AutoreleaseStack stack;
    return stack;
}

void ReleaseLevel(std::vector<const Object*>& level)
{
    // Releasing may autorelease more objects into the same level: loop until it is empty.
    while (!level.empty())
    {
        std::vector<const Object*> objects;
        // Objects autoreleased during the loop below land in level and not in the list being
        // walked, which must not grow under the iteration.
        objects.swap(level);
        for (const Object* object : objects)
            object->Release();
    }
}
} // namespace

// A class counts as a subclass of itself. No lock is taken: Define sets the superclass before it
// hands the class out.
bool Class::IsSubclassOfClass(const Class& other) const
{
    for (const Class* c = this; c != nullptr; c = c->m_Super)
        if (c == &other)
            return true;
    return false;
}

bool Class::ConformsToProtocol(std::string_view protocol) const
{
    std::shared_lock lock(RuntimeLock());
    for (const Class* c = this; c != nullptr; c = c->m_Super)
        for (const std::string& name : c->m_Protocols)
            if (name == protocol)
                return true;
    return false;
}

bool Class::FindIn(bool classMethod, std::string_view selector, MethodEntry* out) const
{
    std::shared_lock lock(RuntimeLock());
    for (const Class* c = this; c != nullptr; c = c->m_Super)
    {
        const std::vector<MethodEntry>& table = classMethod ? c->m_ClassMethods : c->m_Methods;
        for (const MethodEntry& entry : table)
        {
            if (entry.selector == selector)
            {
                // Copied while the lock is held, because InstallMethod may overwrite the entry or
                // move the table afterwards. The copy shares ownership of the function, so it
                // stays callable even if the method is replaced meanwhile.
                if (out != nullptr)
                    *out = entry;
                return true;
            }
        }
    }
    return false;
}

bool Class::InstancesRespondToSelector(std::string_view selector) const
{
    return FindIn(false, selector, nullptr);
}

bool Class::RespondsToClassSelector(std::string_view selector) const
{
    return FindIn(true, selector, nullptr);
}

bool Class::FindInstanceMethod(std::string_view selector, MethodEntry& out) const
{
    return FindIn(false, selector, &out);
}

bool Class::FindClassMethod(std::string_view selector, MethodEntry& out) const
{
    return FindIn(true, selector, &out);
}

// Looks at this class alone, unlike FindIn, so an inherited method does not count.
bool Class::HasOwnInstanceMethod(std::string_view selector) const
{
    std::shared_lock lock(RuntimeLock());
    for (const MethodEntry& entry : m_Methods)
        if (entry.selector == selector)
            return true;
    return false;
}

Ref<Object> Class::CreateInstance() const
{
    // A class defined without a factory, such as NSValue below, cannot be created this way and
    // gives null.
    if (m_Factory == nullptr)
        return nullptr;
    return Ref<Object>::Adopt(m_Factory());
}

void Class::InstallMethod(bool classMethod, std::string_view selector, std::type_index signature,
                          std::shared_ptr<const void> function)
{
    std::unique_lock lock(RuntimeLock());
    std::vector<MethodEntry>& table = classMethod ? m_ClassMethods : m_Methods;
    // A selector occurs at most once in a table, so installing it again replaces the entry in
    // place. Signature and function change under one exclusive lock, so a reader never sees a mix
    // of old and new. A superclass's entry is left alone and merely hidden.
    for (MethodEntry& entry : table)
    {
        if (entry.selector == selector)
        {
            entry.signature = signature;
            entry.function = std::move(function);
            return;
        }
    }
    MethodEntry entry;
    entry.selector = std::string(selector);
    entry.signature = signature;
    entry.function = std::move(function);
    table.push_back(std::move(entry));
}

void Class::InstallInstanceMethod(const MethodEntry& entry)
{
    InstallMethod(false, entry.selector, entry.signature, entry.function);
}

Class& Class::Define(std::string_view name, Class* super, Factory factory, const std::function<void(Definition&)>& define)
{
    Class* cls = new Class(); // class objects live for the whole process
    cls->m_Name = std::string(name);
    cls->m_Super = super;
    cls->m_Factory = factory;
    // Runs before the lock is taken, so the callback may call functions here that take it
    // themselves; std::shared_mutex cannot be locked twice by one thread.
    if (define)
    {
        Definition definition(*cls);
        define(definition);
    }
    std::unique_lock lock(RuntimeLock());
    // Registered last, so a lookup by name never finds a half-filled class. A name defined again
    // points to the newer class, while the older object stays alive.
    ClassRegistry()[cls->m_Name] = cls;
    return *cls;
}

Class* ClassFromString(std::string_view name)
{
    // Must run before the lock is taken, since registering a class through Define needs it
    // exclusively.
    EnsureBuiltInClassesRegistered();
    Class* cls = nullptr;
    {
        std::shared_lock lock(RuntimeLock());
        auto it = ClassRegistry().find(name);
        if (it != ClassRegistry().end())
            cls = it->second;
    }
    // A class whose framework is not available is reported as absent, like an unknown name.
    if (cls != nullptr && !cls->Framework().empty() && !IsFrameworkPathAvailable(cls->Framework()))
        return nullptr;
    return cls;
}

Class& Object::StaticClass()
{
    static Class& cls = Class::Define("NSObject", nullptr, FactoryFor<Object>(), [](Class::Definition& d) {
        d.Method("description", &Object::Description);
    });
    return cls;
}

void Object::Release() const
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes to the object visible before
    // it is deleted.
    if (m_RetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Does not retain: the later release uses up a reference the caller already holds. The object goes
// to the thread's innermost scope, and calling this twice leads to two releases.
Object* Object::Autorelease()
{
    ThreadAutoreleaseStack().levels.back().push_back(this);
    return this;
}

bool Object::RespondsToSelector(std::string_view selector) const
{
    return GetClass().InstancesRespondToSelector(selector);
}

std::string Object::Description() const
{
    char text[64];
    std::snprintf(text, sizeof(text), ": %p>", static_cast<const void*>(this));
    // The name is joined outside the fixed buffer, so a long one is not cut. The result has the
    // form "<UIImage: address>".
    return "<" + GetClass().Name() + text;
}

AutoreleasePool::AutoreleasePool()
{
    AutoreleaseStack& stack = ThreadAutoreleaseStack();
    stack.levels.emplace_back();
    // The index of this pool's own level. Level 0 belongs to the thread, so the first pool opened
    // gets depth 1.
    m_Depth = stack.levels.size() - 1;
}

AutoreleasePool::~AutoreleasePool()
{
    AutoreleaseStack& stack = ThreadAutoreleaseStack();
    // Scopes end in the reverse order of their start; inner ones left open end here too.
    while (stack.levels.size() > m_Depth)
    {
        ReleaseLevel(stack.levels.back());
        stack.levels.pop_back();
    }
}

void AutoreleasePool::Drain()
{
    AutoreleaseStack& stack = ThreadAutoreleaseStack();
    // Empties only this pool's level and keeps it open for further use. Levels nested inside it
    // are not touched.
    if (m_Depth < stack.levels.size())
        ReleaseLevel(stack.levels[m_Depth]);
}

// An instance message gives, for example, "-[UIImage foo]: unrecognized selector sent to
// instance". A class message with no target gives "+[? foo]: unrecognized selector sent to class".
void RaiseUnrecognizedSelector(const Object* target, std::string_view selector, bool classMessage)
{
    std::string reason = classMessage ? "+[? " : "-[";
    if (target != nullptr)
        reason += target->GetClass().Name() + " ";
    reason += std::string(selector) + "]: unrecognized selector sent to " + (classMessage ? "class" : "instance");
    Raise("NSInvalidArgumentException", reason);
}

void ReportSignatureMismatch(std::string_view className, std::string_view selector)
{
    // The joined string is a temporary that lives until the call returns, so the pointer must not
    // be kept longer.
    ReportAssertionFailure(("message " + std::string(selector) + " sent to " + std::string(className) +
                            " with arguments its method does not take")
                               .c_str(),
                           __FILE__, __LINE__);
}

Class& BoxBase::StaticClass()
{
    static Class& cls = Class::Define("NSValue", &Object::StaticClass(), nullptr, nullptr);
    return cls;
}
} // namespace uikit
