/*
 * Runs the static managed methods listed in the manager's stored tables, in one phase before a
 * scene's objects awake and one after. InitializeClass registers two scene callbacks, which filter
 * by load mode, find the manager object and hand it the phase. The order lists hold indices into
 * the method table, whose entries point into the class table, whose entries point into the
 * assembly and namespace names. Transfer fills these tables, so until it has read them there is
 * nothing to run. ExecuteMethods follows that chain of indices entry by entry and then invokes by
 * name.
 */
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
// Load modes that run the methods: the player's first scene (2), and 4.
bool RunsLoadTimeMethods(int32_t loadMode)
{
    return loadMode == 2 || loadMode == 4;
}

void RunLoadTimeMethods(int32_t loadMode, bool beforeSceneAwake)
{
    if (!RunsLoadTimeMethods(loadMode))
        return;
    // The manager is looked up at the time of the event, so the callbacks hold no pointer to it;
    // when the slot has no such object, nothing runs.
    if (auto* manager = ObjectCast<RuntimeInitializeOnLoadManager>(FindGameManager(kRuntimeInitializeOnLoadManagerSlot)))
        manager->ExecuteInitializeOnLoad(beforeSceneAwake);
}

void BeforeSceneAwakeCallback(int32_t, AwakeFromLoadQueue&, int32_t loadMode)
{
    RunLoadTimeMethods(loadMode, true);
}

void AfterSceneAwakeCallback(int32_t, AwakeFromLoadQueue&, int32_t loadMode)
{
    RunLoadTimeMethods(loadMode, false);
}

template <class Table>
bool IsIndexOf(int32_t index, const Table& table)
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. With a table of 3 entries, 0 to 2 pass, while -1 and 3 do not.
    return index >= 0 && static_cast<size_t>(index) < table.size();
}
} // namespace

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored layout and must match the data. With an empty name the
    // fields take 4 + 4 + 4 (the length) + 4 + 4 + 1 = 21 bytes, padded to 24, which is
    // kMinimumStreamSize.
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Transfer(m_IsTalvoClass, "m_IsTalvoClass");
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    // The name can have any length, so the stream is aligned again before the next integer is
    // read.
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // Names and indices only: nothing to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeTalvoMethodExecutionOrders, "m_BeforeTalvoMethodExecutionOrders");
    transfer.Transfer(m_AfterTalvoMethodExecutionOrders, "m_AfterTalvoMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // The check keeps a repeated InitializeClass from adding the handler twice, which would run
    // the load-time methods twice per scene.
    if (!events.beforeSceneAwake.IsRegistered(&BeforeSceneAwakeCallback))
        events.beforeSceneAwake.Register(&BeforeSceneAwakeCallback);
    if (!events.afterSceneAwake.IsRegistered(&AfterSceneAwakeCallback))
        events.afterSceneAwake.Register(&AfterSceneAwakeCallback);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GetEngineEventCallbacks().beforeSceneAwake.Unregister(&BeforeSceneAwakeCallback);
    GetEngineEventCallbacks().afterSceneAwake.Unregister(&AfterSceneAwakeCallback);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool beforeSceneAwake)
{
    // Copies: a method may change the manager's lists while they run.
    if (beforeSceneAwake)
    {
        // The list of the engine's own methods runs to its end before the other list starts, in
        // both phases.
        ExecuteMethods(Vector<int32_t>(m_BeforeTalvoMethodExecutionOrders), "m_BeforeTalvoMethodExecutionOrders");
        ExecuteMethods(Vector<int32_t>(m_BeforeMethodExecutionOrders), "m_BeforeMethodExecutionOrders");
    }
    else
    {
        ExecuteMethods(Vector<int32_t>(m_AfterTalvoMethodExecutionOrders), "m_AfterTalvoMethodExecutionOrders");
        ExecuteMethods(Vector<int32_t>(m_AfterMethodExecutionOrders), "m_AfterMethodExecutionOrders");
    }
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const Vector<int32_t>& order, const char* listName)
{
    for (size_t entry = 0; entry < order.size(); ++entry)
    {
        // The tables come from a file: every index is checked before it is used.
        const int32_t methodIndex = order[entry];
        // Looked up afresh for each entry and not used after the invocation, because a method that
        // changes the tables could move what these pointers refer to.
        const ClassMethodInfo* method = IsIndexOf(methodIndex, m_ClassMethodInfos) ? &m_ClassMethodInfos[methodIndex] : nullptr;
        // The class index is read only once the method entry is known to exist; a bad index at
        // either step leaves info null, which the next test reports.
        const ClassInfo* info = method != nullptr && IsIndexOf(method->m_ClassIndex, m_ClassInfos) ? &m_ClassInfos[method->m_ClassIndex] : nullptr;
        if (info == nullptr || !IsIndexOf(info->m_AssemblyNameIndex, m_AssemblyNames) ||
            !IsIndexOf(info->m_NamespaceIndex, m_NamespaceNames))
        {
            ErrorString(FormatString("Load-time method entry %zu of %s refers outside the stored tables; it is skipped.",
                                     entry, listName));
            continue;
        }
        ScriptingClassRef klass = FindScriptingClass(m_AssemblyNames[info->m_AssemblyNameIndex].text.c_str(),
                                                     m_NamespaceNames[info->m_NamespaceIndex].text.c_str(),
                                                     info->m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        ScriptingInvocation invocation(ScriptingClassGetMethodByName(klass, method->m_MethodName.c_str(), -1));
        if (invocation.method == nullptr)
            continue;
        // No target and no arguments are set, as the methods are static, and the result is
        // dropped.
        invocation.InvokeObject();
    }
}
