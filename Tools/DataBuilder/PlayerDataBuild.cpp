/*
 * Builds the player's data files in memory and writes them out at the end. A build owns the
 * DataFiles and hands them one shared placement, which ties objects to their places; a
 * SceneBuilder fills a single file with game objects, components, scripts and assets. Every object
 * is created first and then added to the file under a path ID. Failures are recorded on the build
 * rather than returned up the chain, so callers can keep building. WriteAll comes last and writes
 * nothing once a failure is recorded.
 */
#include "Tools/DataBuilder/PlayerDataBuild.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"

// PlayerDataBuild ------------------------------------------------------------------------

DataFile& PlayerDataBuild::File(const std::string& name, const std::string& referenceName)
{
    // Files are held by pointer, so the returned reference, and the file addresses used as keys in
    // m_Scripts, stay valid as the vector grows. A name already in use is not looked for: a second
    // file of that name is appended, and FindFile keeps returning the first.
    m_Files.push_back(std::make_unique<DataFile>(name, m_Placement, referenceName));
    return *m_Files.back();
}

DataFile* PlayerDataBuild::FindFile(const std::string& name)
{
    for (const auto& file : m_Files)
    {
        if (file->Name() == name)
            return file.get();
    }
    return nullptr;
}

Object* PlayerDataBuild::Make(int32_t classID)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    // An unregistered class gives null as well as a recorded failure.
    if (object == nullptr)
        Fail("class " + std::to_string(classID) + " is not registered");
    return object;
}

// Gives one MonoScript per class and file, made on first use. A pathID of 0 takes the file's next
// script path ID; on later calls for the same class pathID is ignored, since the script already
// has its place.
Object& PlayerDataBuild::Script(DataFile& file, const char* assembly, const char* className, const char* nameSpace,
                                int64_t pathID)
{
    // Assembly "Game", namespace "UI" and class "Menu" give "Game:UI.Menu"; an empty namespace
    // gives "Game:.Menu".
    const std::string key = std::string(assembly) + ":" + nameSpace + "." + className;
    auto found = m_Scripts.find({&file, key});
    if (found != m_Scripts.end())
        return *found->second;
    MonoScript* script = Make<MonoScript>();
    script->SetName(className);
    script->SetClassIdentity(assembly, nameSpace, className);
    if (!file.Add(*script, pathID != 0 ? pathID : file.NextScriptPathID()))
        Fail(file.Name() + ": cannot place the script " + key);
    m_Scripts[{&file, key}] = script;
    return *script;
}

// Stops at the first file that fails, leaving those written before it in the folder.
bool PlayerDataBuild::WriteAll(const std::string& folder)
{
    if (Failed())
        return false;
    for (const auto& file : m_Files)
    {
        std::string error;
        if (!file->Write(folder, error))
        {
            Fail(error);
            return false;
        }
    }
    return true;
}

// SceneBuilder -----------------------------------------------------------------------------

Transform& TransformOf(GameObject& gameObject)
{
    // The game object must already have its transform, as those made by Object do.
    return *gameObject.QueryComponent<Transform>();
}

// The path ID is returned even when the file refuses the object; the failure shows only on the
// build.
int64_t SceneBuilder::Place(class Object& object)
{
    const int64_t pathID = m_File.NextPathID();
    if (!m_File.Add(object, pathID))
        m_Build.Fail(m_File.Name() + ": cannot place an object of class " + object.GetClassName());
    return pathID;
}

GameObject& SceneBuilder::Object(const char* name, GameObject* parent, uint32_t layer, uint16_t tag)
{
    GameObject* gameObject = m_Build.Make<GameObject>();
    if (gameObject == nullptr)
        std::abort(); // the object model itself is missing: nothing can be built
    gameObject->SetName(name);
    gameObject->SetLayer(layer);
    gameObject->SetTag(tag);
    // Placed before its transform is added, so the game object takes its path ID first.
    Place(*gameObject);
    Transform* transform = Add<Transform>(*gameObject);
    if (transform != nullptr && parent != nullptr)
        transform->SetParent(&TransformOf(*parent), false);
    // Stored as active; never activated here, so no component wakes in the builder.
    gameObject->SetSelfActiveInternal(true);
    return *gameObject;
}

GameObject& SceneBuilder::UIObject(const char* name, GameObject* parent, float width, float height, uint16_t tag)
{
    // The UI layer.
    constexpr uint32_t kUILayer = 5;
    GameObject* gameObject = m_Build.Make<GameObject>();
    if (gameObject == nullptr)
        std::abort(); // the object model itself is missing: nothing can be built
    gameObject->SetName(name);
    gameObject->SetLayer(kUILayer);
    gameObject->SetTag(tag);
    Place(*gameObject);
    UI::RectTransform* rect = Add<UI::RectTransform>(*gameObject);
    if (rect != nullptr)
    {
        if (parent != nullptr)
            rect->SetParent(&TransformOf(*parent), false);
        // With both anchors on the parent's centre the size delta is the size itself: 200 by 50
        // gives a rectangle of exactly that, whatever the parent's size.
        rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
        rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        rect->SetSizeDelta(Vector2f(width, height));
    }
    gameObject->SetSelfActiveInternal(true);
    return *gameObject;
}

Component* SceneBuilder::Add(GameObject& gameObject, int32_t classID)
{
    // Set the stored flag aside while components are added, so that none is woken.
    const bool active = gameObject.IsSelfActive();
    gameObject.SetSelfActiveInternal(false);
    EngineString error;
    Component* component = AddComponent(gameObject, classID, nullptr, &error);
    // Restored before the error check, so a failed add leaves the flag as it was.
    gameObject.SetSelfActiveInternal(active);
    if (component == nullptr)
    {
        m_Build.Fail(m_File.Name() + ": cannot add class " + std::to_string(classID) + " to '" +
                     gameObject.GetName() + "': " + error.c_str());
        return nullptr;
    }
    // Components it requires came with it: each gets its place too.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& each = gameObject.GetComponentAtIndex(i);
        if (m_Build.Placement().Find(each.GetInstanceID()) == nullptr && each.GetClassID() != kSerializedMonoBehaviourClassID)
            Place(each);
    }
    return component;
}

Component* SceneBuilder::AddScript(GameObject& gameObject, const char* className, const ScriptFields& fields,
                                   const char* assembly, const char* nameSpace)
{
    const bool active = gameObject.IsSelfActive();
    gameObject.SetSelfActiveInternal(false);
    EngineString error;
    Component* component = AddComponent(gameObject, kSerializedMonoBehaviourClassID, nullptr, &error);
    gameObject.SetSelfActiveInternal(active);
    if (component == nullptr)
    {
        m_Build.Fail(m_File.Name() + ": cannot add a script component to '" + gameObject.GetName() + "': " +
                     error.c_str());
        return nullptr;
    }
    // Fetched before the component's path ID is asked for, so a script made here is already in the
    // file when the component refers to it.
    class Object& script = m_Build.Script(m_File, assembly, className, nameSpace);
    if (!m_File.AddScriptComponent(*component, m_File.NextPathID(), script, true, fields))
        m_Build.Fail(m_File.Name() + ": cannot place the script component " + className);
    return component;
}

void SceneBuilder::SetScriptFields(Component* component, const ScriptFields& fields)
{
    // A null component counts as a failure, so the result of AddScript can be passed on unchecked.
    if (component == nullptr || !m_File.SetScriptFields(*component, fields))
        m_Build.Fail(m_File.Name() + ": no script component to give its fields");
}

void SceneBuilder::AddAsset(class Object& asset)
{
    Place(asset);
}
