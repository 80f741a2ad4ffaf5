#include "Runtime/Scripting/MonoManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode) : ScriptingManager(label, mode)
{
    // Reachable through slot 5 from the start: its AwakeAfterLoad runs before the loader
    // fills the slot, and every lookup by name it makes goes through the manager there.
    SetGameManager(kMonoManagerManagerSlot, this);
}

MonoManager::~MonoManager()
{
    SetLogPreprocessor(nullptr);
    // The images go with this manager: lookups fall back to the runtime's own search.
    SetScriptingClassFinder(nullptr);
    SetScriptingEngineImage(nullptr);
}

template <class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(GetScripts(), "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

void MonoManager::SetAssemblyNames(std::initializer_list<const char*> names)
{
    m_AssemblyNames.clear();
    for (const char* name : names)
    {
        AlignedString entry;
        entry.text = name != nullptr ? name : "";
        m_AssemblyNames.push_back(entry);
    }
}

void MonoManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    LoadAssemblies();
    InitCommonScriptingClasses(GetCommonClasses());
    RebuildClassIDToScriptingClass();
    SetLogPreprocessor(&AppendManagedStackTraceToLog);
}

void MonoManager::LoadAssemblies()
{
    m_AssemblyImages.resize(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const EngineString& name = m_AssemblyNames[i].text;
        if (name.empty())
            continue;
        ScriptingGetDomain();
        m_AssemblyImages[i] = ScriptingOpenAssembly(name.c_str());
    }
    SetScriptingClassFinder(&FindScriptingClassByName);
    // Engine exceptions are raised from the engine assembly, the first of the list.
    SetScriptingEngineImage(GetAssemblyImage(0));

    // The managed side installs its handler of unhandled exceptions; an engine assembly
    // without one is not an error.
    ScriptingInvocation registerCatcher("TalvoEngine.dll", "TalvoEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    if (registerCatcher.method != nullptr)
        registerCatcher.InvokeObject();
}

ScriptingClassRef MonoManager::FindClass(const char*, const char* nameSpace, const char* className) const
{
    if (ScriptingClassRef klass = ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, className))
        return klass;
    for (ScriptingImageRef image : m_AssemblyImages)
    {
        if (image == nullptr)
            continue;
        if (ScriptingClassRef klass = ScriptingClassFromName(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

int32_t MonoManager::GetAssemblyIndex(ScriptingImageRef image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    }
    return -1;
}

ScriptingImageRef MonoManager::GetAssemblyImage(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[static_cast<size_t>(index)];
}

MonoManager& GetMonoManager()
{
    return static_cast<MonoManager&>(GetGameManager(kMonoManagerManagerSlot));
}

MonoManager* FindMonoManager()
{
    return ObjectCast<MonoManager>(FindGameManager(kMonoManagerManagerSlot));
}

ScriptingClassRef FindScriptingClassByName(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (const MonoManager* manager = FindMonoManager())
        return manager->FindClass(assemblyName, nameSpace, className);
    // Between managers only the core library is known.
    return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, className);
}
