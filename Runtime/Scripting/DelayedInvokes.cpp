// Invoke and InvokeRepeating: a script's own parameterless method called by name later,
// once or repeatedly. Each request is one delayed call of the behaviour with a private
// copy of the name; nothing else is kept.
#include <cstring>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// Eligible in the fixed-step passes and the passes after Update and LateUpdate.
constexpr int32_t kInvokeDelayedCallMode = 3;

// The smallest repeat rate taken: 0.00001 as the 32-bit float 0x3727C5AC.
float MinimumRepeatRate()
{
    const uint32_t bits = 0x3727C5ACu;
    float rate;
    std::memcpy(&rate, &bits, sizeof(rate));
    return rate;
}

void InvokeCall(Object* target, void* userData)
{
    static_cast<MonoBehaviour*>(target)->CallMethodByName(static_cast<const char*>(userData));
}

void FreeNameCopy(void* userData)
{
    delete[] static_cast<char*>(userData);
}

bool NameEquals(void* userData, void* name)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

DelayedCallManager* Manager()
{
    return GetDelayedCallManagerPtr();
}
} // namespace

bool MonoBehaviour::InvokeDelayed(const char* methodName, float time, float rate)
{
    if (!(rate > MinimumRepeatRate() || rate == 0.0f))
        return false;
    const char* name = methodName != nullptr ? methodName : "";
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    ScheduleDelayedCall(&InvokeCall, GetInstanceID(), copy, &FreeNameCopy, kInvokeDelayedCallMode, time, rate);
    return true;
}

void MonoBehaviour::CancelInvokeByName(const char* methodName)
{
    if (DelayedCallManager* manager = Manager())
        manager->CancelDelayedCalls(GetInstanceID(), &InvokeCall, &NameEquals, const_cast<char*>(methodName != nullptr ? methodName : ""));
}

void MonoBehaviour::CancelInvokeAll()
{
    if (DelayedCallManager* manager = Manager())
        manager->CancelDelayedCalls(GetInstanceID(), &InvokeCall, nullptr, nullptr);
}

bool MonoBehaviour::IsInvokingByName(const char* methodName) const
{
    const DelayedCallManager* manager = Manager();
    return manager != nullptr &&
           manager->HasDelayedCall(GetInstanceID(), &InvokeCall, &NameEquals, const_cast<char*>(methodName != nullptr ? methodName : ""));
}

bool MonoBehaviour::IsInvokingAll() const
{
    const DelayedCallManager* manager = Manager();
    return manager != nullptr && manager->HasDelayedCall(GetInstanceID(), &InvokeCall, nullptr, nullptr);
}

void MonoBehaviour::CallMethodByName(const char* methodName)
{
    if (GetInstance() == nullptr || methodName == nullptr)
        return;
    if (ScriptingMethodRef method = FindScriptingMethodInHierarchy(GetClass(), methodName, kScriptingSearchParameterlessOnly))
        CallMethodNoArgs(method);
}
