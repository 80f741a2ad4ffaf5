#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"

class MonoScriptCache;

// The script asset (class 115): names a script component's managed class by assembly,
// namespace and name, and holds the class's shared script cache once resolved. Stored
// after NamedObject's name (the text of the TextAsset part is not stored): m_ExecutionOrder,
// m_PropertiesHash, m_ClassName, m_Namespace, m_AssemblyName, m_IsEditorScript.
class MonoScript : public TextAsset
{
    TALVO_OBJECT_CLASS(MonoScript, TextAsset, 115, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kSerializedVersion = 4;

    MonoScript(MemoryLabel label, ObjectCreationMode mode);
    ~MonoScript() override;

    // Releases the script cache.
    void PrepareForDestroy() override;
    // TextAsset's, then the cache is rebuilt unless the mode has bit 1 (value 2).
    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    bool IgnoresGarbageDependencies() const override { return true; }
    // The class name (a plain text asset has none).
    const EngineString& GetScriptName() const override { return m_ClassName; }
    const EngineString& GetScriptClassName() const { return m_ClassName; }

    // Releases the old cache, then takes the shared cache of the class found by
    // (assembly, namespace, class name).
    void Rebuild();
    // Sets the fields from a managed class (a script made at run time).
    void InitializeFromClass(ScriptingClassRef klass);

    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassRef GetClass() const;
    // The cache's kind, -1 without a cache.
    int32_t GetScriptKind() const;
    // "Namespace.Class", or the class name alone without a namespace.
    EngineString GetScriptFullClassName() const;

    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    const EngineString& GetNamespace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetClassIdentity(const char* assemblyName, const char* nameSpace, const char* className);

private:
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript;
};

// A script asset made at run time for a class no loaded script describes: registered in
// the scripting manager's script set and awoken (mode 4).
MonoScript* CreateMonoScriptForClass(ScriptingClassRef klass);
// The script of the class in the set / the first whose class name is the name; null when
// none. References that no longer resolve leave the set on the way.
MonoScript* FindMonoScriptForClass(ScriptingManager::ScriptSet& scripts, ScriptingClassRef klass);
MonoScript* FindMonoScriptByClassName(ScriptingManager::ScriptSet& scripts, const char* name);
