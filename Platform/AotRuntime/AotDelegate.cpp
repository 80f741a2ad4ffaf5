#include "Platform/AotRuntime/AotDelegate.h"

#include <vector>

#include "Platform/AotRuntime/AotCoroutine.h"

AOT_DEFINE_CLASS(System::Delegate, "System", "Delegate")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_Target, "m_target").Flags(aot::kFieldPrivate);
    AOT_METHOD(get_Target);
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD(Combine);
    AOT_METHOD(Remove);
}

AOT_DEFINE_CLASS(System::MulticastDelegate, "System", "MulticastDelegate")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSerializable);
    AOT_FIELD_NAMED(m_InvocationList, "delegates").Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(aot::Closure, "System.Runtime.CompilerServices", "Closure")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(aot::Iterator, "System.Runtime.CompilerServices", "Iterator")
{
    d.Flags(aot::kTypeAttrSealed);
    d.Interface<System::Collections::IEnumerator>();
    AOT_METHOD(MoveNext).Virtual();
    AOT_METHOD(get_Current).Virtual();
    AOT_METHOD(Reset).Virtual();
}

namespace System
{
namespace
{
std::vector<Delegate*> Flatten(Delegate* d)
{
    std::vector<Delegate*> entries;
    if (d == nullptr)
        return entries;
    if (aot::ClassDerivesFrom(d->GetClass(), MulticastDelegate::StaticClass()))
    {
        auto* multi = static_cast<MulticastDelegate*>(d);
        for (int32_t i = 0; i < multi->InvocationCount(); ++i)
            entries.push_back(multi->InvocationAt(i));
    }
    else
        entries.push_back(d);
    return entries;
}

Delegate* MakeList(aot::Class* klass, const std::vector<Delegate*>& entries)
{
    if (entries.empty())
        return nullptr;
    if (entries.size() == 1)
        return entries[0];
    auto* result = static_cast<MulticastDelegate*>(aot::ObjectNew(klass));
    if (result == nullptr)
        aot::RaiseOutOfMemory();
    Delegate* last = entries.back();
    result->m_Target = last->m_Target;
    result->m_Method = last->m_Method;
    result->m_Thunk = last->m_Thunk;
    result->m_Closure = last->m_Closure;
    auto* list = aot::Array<Delegate*>::New(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        list->Items()[i] = entries[i];
    result->m_InvocationList = list;
    return result;
}
} // namespace

bool Delegate::SameTargetAndMethod(const Delegate* other) const
{
    return other != nullptr && m_Target == other->m_Target && m_Method == other->m_Method && m_Thunk == other->m_Thunk &&
           m_Closure == other->m_Closure;
}

bool Delegate::Equals(Object* other)
{
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    std::vector<Delegate*> mine = Flatten(this);
    std::vector<Delegate*> theirs = Flatten(static_cast<Delegate*>(other));
    if (mine.size() != theirs.size())
        return false;
    for (size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->SameTargetAndMethod(theirs[i]))
            return false;
    return true;
}

int32_t Delegate::GetHashCode()
{
    uint64_t x = reinterpret_cast<uintptr_t>(m_Thunk) ^ (reinterpret_cast<uintptr_t>(m_Target) << 1);
    return static_cast<int32_t>(x ^ (x >> 32));
}

Delegate* Delegate::Combine(Delegate* a, Delegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    if (a->GetClass() != b->GetClass())
        aot::RaiseArgument("Delegates must be of the same type.");
    std::vector<Delegate*> entries = Flatten(a);
    std::vector<Delegate*> tail = Flatten(b);
    entries.insert(entries.end(), tail.begin(), tail.end());
    return MakeList(a->GetClass(), entries);
}

Delegate* Delegate::Remove(Delegate* source, Delegate* value)
{
    if (source == nullptr)
        return nullptr;
    if (value == nullptr)
        return source;
    std::vector<Delegate*> entries = Flatten(source);
    std::vector<Delegate*> removed = Flatten(value);
    if (removed.size() > entries.size())
        return source;
    for (size_t start = entries.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t i = 0; i < removed.size() && match; ++i)
            match = entries[start + i]->SameTargetAndMethod(removed[i]);
        if (match)
        {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(start), entries.begin() + static_cast<std::ptrdiff_t>(start + removed.size()));
            return MakeList(source->GetClass(), entries);
        }
    }
    return source;
}
} // namespace System

namespace aot
{
Closure* Closure::New(size_t storageSize)
{
    void* memory = GCAlloc(sizeof(Closure) + storageSize);
    if (memory == nullptr)
        RaiseOutOfMemory();
    StaticClass()->rawConstruct(memory);
    return static_cast<Closure*>(memory);
}

Method* FindMethodByInvoker(const Class* klass, Invoker invoker)
{
    std::lock_guard<std::recursive_mutex> lock(MetadataMutex());
    for (const Class* c = klass; c != nullptr; c = c->parent)
        for (Method* method : c->methods)
            if (method->invoker == invoker)
                return method;
    return nullptr;
}

Method* NewUnlistedMethod(Class* klass, const char* name)
{
    auto* method = new Method(); // lives as long as the metadata
    method->name = name;
    method->klass = klass;
    method->returnType = TypeOf<void>();
    method->invoker = nullptr;
    method->fullName = (klass != nullptr ? klass->fullName : std::string()) + ":" + name;
    return method;
}

namespace
{
using Handle = std::coroutine_handle<Enumerator::promise_type>;
}

bool Iterator::IsDone() const
{
    return m_Frame == nullptr || Handle::from_address(m_Frame).done();
}

bool Iterator::MoveNext()
{
    if (IsDone())
        return false;
    Handle handle = Handle::from_address(m_Frame);
    handle.resume();
    Enumerator::promise_type& promise = handle.promise();
    if (promise.exception)
    {
        std::exception_ptr exception = promise.exception;
        promise.exception = nullptr;
        promise.current = nullptr;
        std::rethrow_exception(exception);
    }
    if (handle.done())
    {
        promise.current = nullptr;
        return false;
    }
    return true;
}

System::Object* Iterator::get_Current()
{
    return m_Frame != nullptr ? Handle::from_address(m_Frame).promise().current : nullptr;
}

void Iterator::Reset()
{
    RaiseNotSupported("Specified method is not supported.");
}
} // namespace aot
