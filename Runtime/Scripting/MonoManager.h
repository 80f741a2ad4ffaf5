#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/AlignedString.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// The scripting manager as the project's global managers file stores it (class 116,
// slot 5): the script set and the assemblies to load. Its AwakeAfterLoad opens the
// assemblies and completes the bridge. ScriptingManager has no class ID, so the class
// registry knows this class as a direct child of GlobalGameManager; neither stores
// fields of its own.
class MonoManager : public ScriptingManager
{
    TALVO_OBJECT_CLASS(MonoManager, GlobalGameManager, 116, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    using AssemblyNameList = std::vector<AlignedString, Allocator<AlignedString>>;

    // Enters slot 5 of the manager table.
    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    // Removes the log pre-processor and this manager's class search.
    ~MonoManager() override;

    // Opens the assemblies, lets the managed side install its handler of unhandled
    // exceptions, fills the core-library classes (running every class-cache init),
    // rebuilds the class tables and hooks managed stack traces into the log. The mode
    // is not used; every call repeats the whole sequence.
    void AwakeAfterLoad(int32_t mode) override;

    // The core library first, then every opened assembly in list order; the first hit
    // wins. The assembly name is not used.
    ScriptingClassRef FindClass(const char* assemblyName, const char* nameSpace, const char* className) const;
    // Position of the image in the list, -1 when absent.
    int32_t GetAssemblyIndex(ScriptingImageRef image) const;
    // The image at that position (0: the engine assembly); null outside the list.
    ScriptingImageRef GetAssemblyImage(int32_t index) const;
    int32_t GetAssemblyCount() const { return static_cast<int32_t>(m_AssemblyImages.size()); }

    // One image per name, in order; an empty name keeps its entry, an unknown assembly
    // gets null. Ends by invoking TalvoEngine.UnhandledExceptionHandler.RegisterUECatcher
    // when the loaded assemblies have it.
    void LoadAssemblies();

    const AssemblyNameList& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(std::initializer_list<const char*> names);

private:
    AssemblyNameList m_AssemblyNames;
    std::vector<ScriptingImageRef, Allocator<ScriptingImageRef>> m_AssemblyImages;
};

MonoManager& GetMonoManager();
// The manager in slot 5, or null.
MonoManager* FindMonoManager();
// The class lookup of FindScriptingClass while a manager is awake: its FindClass.
ScriptingClassRef FindScriptingClassByName(const char* assemblyName, const char* nameSpace, const char* className);
