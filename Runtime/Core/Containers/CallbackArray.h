#pragma once

#include <cstdint>
#include <utility>

// A fixed list of at most kMaxCallback function pointers, called in registration order
// by whoever owns the list. A registration beyond the capacity is refused and logged.
constexpr uint32_t kMaxCallback = 64;

// Logs the refusal; out of line so that this header does not pull the logger in.
void ReportCallbackArrayFull();

template <class FunctionType>
class CallbackArrayT
{
public:
    using Function = FunctionType;

    constexpr CallbackArrayT() : m_Callbacks{}, m_NumRegistered(0) {}

    bool Register(FunctionType callback)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            ReportCallbackArrayFull();
            return false;
        }
        m_Callbacks[m_NumRegistered++] = callback;
        return true;
    }

    // Removes the first entry equal to callback; later entries keep their order.
    bool Unregister(FunctionType callback)
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i] == callback)
            {
                for (uint32_t j = i + 1; j < m_NumRegistered; ++j)
                    m_Callbacks[j - 1] = m_Callbacks[j];
                --m_NumRegistered;
                m_Callbacks[m_NumRegistered] = nullptr;
                return true;
            }
        }
        return false;
    }

    bool IsRegistered(FunctionType callback) const
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i] == callback)
                return true;
        }
        return false;
    }

    // Calls every entry in order. The count is read again after each call, so entries
    // added by a callback run in the same pass.
    template <class... Args>
    void Invoke(Args&&... args) const
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
            m_Callbacks[i](args...);
    }

    void Clear()
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
            m_Callbacks[i] = nullptr;
        m_NumRegistered = 0;
    }

    uint32_t Count() const { return m_NumRegistered; }
    bool Empty() const { return m_NumRegistered == 0; }
    FunctionType operator[](uint32_t index) const { return m_Callbacks[index]; }

private:
    FunctionType m_Callbacks[kMaxCallback];
    uint32_t m_NumRegistered;
};

// The common case: callbacks without arguments.
using CallbackArray = CallbackArrayT<void (*)()>;
