#pragma once

// Iterators (coroutine bodies) as C++20 coroutines. The frame lives on the
// collected heap and is reached only through the managed Iterator object, which
// implements System.Collections.IEnumerator. The body runs up to its first
// yield on the first MoveNext. No local with a destructor may live across a
// co_yield: frames are reclaimed by the collector and never destroyed.
//
//   aot::Enumerator Blink(Light* light)
//   {
//       light->set_enabled(false);
//       co_yield nullptr;
//       light->set_enabled(true);
//   }

#include <coroutine>
#include <exception>

#include "Platform/AotRuntime/AotCorlib.h"

namespace aot
{
class Enumerator;

class Iterator final : public System::Object, public System::Collections::IEnumerator
{
    AOT_CLASS(Iterator, System::Object)
    Iterator() {}

    bool MoveNext() override;
    System::Object* get_Current() override;
    void Reset() override;
    bool IsDone() const;

    void* m_Frame;
};

class Enumerator
{
public:
    struct promise_type
    {
        System::Object* current = nullptr;
        std::exception_ptr exception;

        static void* operator new(size_t size)
        {
            void* memory = GCAlloc(size);
            if (memory == nullptr)
                throw std::bad_alloc();
            return memory;
        }
        static void operator delete(void*) noexcept {}

        Enumerator get_return_object()
        {
            Iterator* iterator = New<Iterator>();
            iterator->m_Frame = std::coroutine_handle<promise_type>::from_promise(*this).address();
            return Enumerator(iterator);
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(std::nullptr_t) noexcept
        {
            current = nullptr;
            return {};
        }
        template <typename T>
            requires ManagedPointer<T>
        std::suspend_always yield_value(T value) noexcept
        {
            current = ToObject(value);
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() { exception = std::current_exception(); }
    };

    explicit Enumerator(Iterator* iterator) : m_Iterator(iterator) {}
    Iterator* Get() const { return m_Iterator; }
    operator Iterator*() const { return m_Iterator; }
    operator System::Collections::IEnumerator*() const { return m_Iterator; }
    operator System::Object*() const { return m_Iterator; }

private:
    Iterator* m_Iterator;
};
} // namespace aot
