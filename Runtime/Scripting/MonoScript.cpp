/*
 * Ties a stored assembly, namespace and class name to a managed class and to the MonoScriptCache
 * shared for that class. Transfer reads the names; awaking then runs Rebuild, which looks the
 * class up by name and takes one reference on its cache, given back by PrepareForDestroy or the
 * destructor. GetClass and GetScriptKind answer from that cache, so changed names have no effect
 * on them until the next Rebuild. CreateMonoScriptForClass runs the other way: it fills the names
 * from a class, registers the script and awakes it.
 */
#include "Runtime/Scripting/MonoScript.h"

#include <cstring>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// Older data named the assembly by an identifier instead of its file name.
void ConvertAssemblyIdentifier(const EngineString& identifier, EngineString& assemblyName, EngineString& nameSpace)
{
    if (identifier == "Talvo Engine Special")
    {
        assemblyName = "TalvoEngine.dll";
        nameSpace = "TalvoEngine";
    }
    else if (identifier == "Talvo Editor Special")
    {
        assemblyName = "TalvoEditor.dll";
        nameSpace = "TalvoEditor";
    }
    else
    {
        // The namespace stays as read here. An identifier "CSharp" becomes "Assembly -
        // CSharp.dll".
        assemblyName = EngineString("Assembly - ") + identifier + ".dll";
    }
}

// The file name of the class's assembly: image names are file names already, a bare
// assembly name gets the extension.
EngineString AssemblyFileName(ScriptingClassRef klass)
{
    const char* image = ScriptingClassGetImageName(klass);
    EngineString name = image != nullptr ? image : "";
    // The size test comes first so that the pointer to the last four characters can't fall before
    // the string. "Game" becomes "Game.dll" and "Game.dll" stays; the comparison is
    // case-sensitive, and a class without an image name gives just ".dll".
    if (name.size() < 4 || std::strcmp(name.c_str() + name.size() - 4, ".dll") != 0)
        name += ".dll";
    return name;
}
} // namespace

MonoScript::MonoScript(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    // Does nothing when PrepareForDestroy has already run, since the pointer is null by then.
    ReleaseScriptCache();
}

template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the TextAsset part is not stored for scripts.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    // These calls run in the order of the stored fields, so moving one changes the layout.
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kMetaNotEditable);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kMetaNotEditable);
    transfer.Transfer(m_ClassName, "m_ClassName", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kMetaNotEditable);
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Reached only when the reader has a type tree, which can look for a field that the
        // current layout lacks. The conversion overwrites the assembly name read above, so it
        // waits for DidReadLastField to confirm that the identifier was there.
        if (transfer.IsStoredVersionAtMost(1))
        {
            EngineString identifier;
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            transfer.Align();
            if (transfer.DidReadLastField())
                ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
        }
    }
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaHidden);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    // The member is cleared before the release, because Release may destroy the cache; a second
    // call then returns early instead of releasing twice.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoScript::PrepareForDestroy()
{
    TextAsset::PrepareForDestroy();
    ReleaseScriptCache();
}

void MonoScript::AwakeAfterLoad(int32_t mode)
{
    TextAsset::AwakeAfterLoad(mode);
    // Mode 4 has bit 1 clear, so it rebuilds; modes 2 and 3 keep the cache the script already has.
    if ((mode & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeAfterLoadOnLoadingThread()
{
    Rebuild();
}

void MonoScript::Rebuild()
{
    // The old reference goes first, so a cache that nobody else holds may be destroyed and built
    // anew even for the same class. A class that isn't found still yields a cache, one whose class
    // is null.
    ReleaseScriptCache();
    ScriptingClassRef klass = FindScriptingClassByName(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    m_ScriptCache = AcquireMonoScriptCache(klass, nullptr);
}

void MonoScript::InitializeFromClass(ScriptingClassRef klass)
{
    // The script cache is not touched: the caller has to awake or rebuild the script afterwards. A
    // null class leaves all three names empty.
    SetScriptText("", 0);
    m_ExecutionOrder = 0;
    m_PropertiesHash = Hash128();
    m_IsEditorScript = false;
    const char* nameSpace = klass != nullptr ? ScriptingClassGetNamespace(klass) : nullptr;
    const char* className = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    m_ClassName = className != nullptr ? className : "";
    m_Namespace = nameSpace != nullptr ? nameSpace : "";
    m_AssemblyName = klass != nullptr ? AssemblyFileName(klass) : EngineString();
}

void MonoScript::SetClassIdentity(const char* assemblyName, const char* nameSpace, const char* className)
{
    m_AssemblyName = assemblyName != nullptr ? assemblyName : "";
    m_Namespace = nameSpace != nullptr ? nameSpace : "";
    m_ClassName = className != nullptr ? className : "";
}

ScriptingClassRef MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int32_t MonoScript::GetScriptKind() const
{
    // Without a cache the kind is unknown; a cache built for a missing class reports class not
    // found instead.
    return m_ScriptCache != nullptr ? m_ScriptCache->GetKind() : kScriptKindUnknown;
}

EngineString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

// Finding and making scripts ------------------------------------------------------------------

namespace
{
// Walks the set in order, resolving each reference (which may load it); a reference that
// no longer resolves leaves the set. Stops at the first script the test accepts.
template <class Accept>
MonoScript* FindMonoScriptIf(ScriptingManager::ScriptSet& scripts, Accept accept)
{
    for (auto it = scripts.begin(); it != scripts.end();)
    {
        MonoScript* script = *it;
        if (script == nullptr)
        {
            // The erase returns the next position, so the loop continues without advancing again.
            it = scripts.erase(it);
            continue;
        }
        if (accept(*script))
            return script;
        ++it;
    }
    return nullptr;
}
} // namespace

MonoScript* FindMonoScriptForClass(ScriptingManager::ScriptSet& scripts, ScriptingClassRef klass)
{
    // Scripts whose class is missing answer null from GetClass, so a null search would otherwise
    // match the first of them.
    if (klass == nullptr)
        return nullptr;
    return FindMonoScriptIf(scripts, [klass](const MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* FindMonoScriptByClassName(ScriptingManager::ScriptSet& scripts, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The namespace is not compared: of two classes with the same name in different namespaces,
    // the first in the set is returned.
    return FindMonoScriptIf(scripts, [name](const MonoScript& script) { return script.GetScriptClassName() == name; });
}

MonoScript* CreateMonoScriptForClass(ScriptingClassRef klass)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    // The names must be in place before the awake below, whose Rebuild looks the class up by them.
    // Without a manager the script is still made and returned, but enters no set.
    script->InitializeFromClass(klass);
    if (MonoManager* manager = FindMonoManager())
        manager->GetScripts().insert(PPtr<MonoScript>(script));
    script->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return script;
}
