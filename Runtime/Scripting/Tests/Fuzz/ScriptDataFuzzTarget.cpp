/*
 * Reads arbitrary bytes as the stored fields of one script object, through each kind of read
 * transfer the engine code here uses. Set-up registers small managed classes, starts the runtime
 * and the engine classes, and leaves the script class, its cache and two stored layouts in globals
 * that each input then uses. An input makes one FuzzScript instance and reads the same bytes into
 * it seven times: twice as a plain stream, once byte-swapped, and four times by name through the
 * layouts. Native style records made on the way are collected in one list and freed at the end of
 * the input.
 */
#include "Runtime/Scripting/Tests/Fuzz/ScriptDataFuzzTarget.h"

#include <memory>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

// The engine classes script data needs, as small stand-ins of the engine assembly.
namespace TalvoEngine
{
class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    Object() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}
};
class MonoBehaviour : public Component
{
    AOT_CLASS(MonoBehaviour, Component)
    MonoBehaviour() {}
};
struct Vector3
{
    AOT_STRUCT(Vector3)
    float x, y, z;
};
// A style wrapper over a native style record of the entry's own, freed after each input.
class GUIStyle final : public System::Object
{
    AOT_CLASS(GUIStyle, System::Object)
    GUIStyle();
    void* m_Ptr;
};
} // namespace TalvoEngine
AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}
AOT_DEFINE_CLASS(TalvoEngine::Component, "TalvoEngine", "Component") {}
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::Vector3, "TalvoEngine", "Vector3") {}
AOT_DEFINE_CLASS(TalvoEngine::GUIStyle, "TalvoEngine", "GUIStyle")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}

namespace
{
// Owns the native record of each style made during an input. The records are held by pointer so
// that their addresses stay the same when the vector grows, since GUIStyle::m_Ptr keeps a plain
// address.
std::vector<std::unique_ptr<IMGUI::GUIStyleFields>>& StyleRecords()
{
    static std::vector<std::unique_ptr<IMGUI::GUIStyleFields>> records;
    return records;
}

// The GUI module as far as script data asks: which class is the style.
class FuzzGUIModule final : public IIMGUI
{
public:
    aot::Class* GetGUIStyleClass() override { return aot::ClassOf<TalvoEngine::GUIStyle>(); }
};
// Has static storage because SetIIMGUI is handed its address and reads ask it for the style class
// long after set-up returns.
FuzzGUIModule gGUIModule;
} // namespace

// m_Ptr only borrows the record: it is valid until StyleRecords is cleared, so a style must not be
// used past the input that made it.
TalvoEngine::GUIStyle::GUIStyle()
{
    StyleRecords().push_back(std::make_unique<IMGUI::GUIStyleFields>());
    m_Ptr = StyleRecords().back().get();
}

namespace Game
{
class FuzzItem final : public System::Object
{
    AOT_CLASS(FuzzItem, System::Object)
    FuzzItem() {}
    // Narrower than the int32 id of FuzzOldItem, so a by-name read of the older layout has to
    // convert it.
    int16_t id;
    System::String* name;
};

// The stream, field by field: int32 number; bool flag (padded); string text; Vector3
// position; int32[] ints; string[] names; List<int32> list; FuzzItem item; FuzzItem[]
// items; Object target (file ID, path ID); Object[] targets; GUIStyle style (its stored
// form); GUIStyle[] styles.
class FuzzScript final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(FuzzScript, TalvoEngine::MonoBehaviour)
    FuzzScript() {}
    // The order of the fields is the order in the stream; moving or adding one changes what
    // existing inputs mean, and the AOT_FIELD list and the description above must follow.
    int32_t number;
    bool flag;
    System::String* text;
    TalvoEngine::Vector3 position;
    aot::Array<int32_t>* ints;
    aot::Array<System::String*>* names;
    System::Collections::Generic::List<int32_t>* list;
    FuzzItem* item;
    aot::Array<FuzzItem*>* items;
    TalvoEngine::Object* target;
    aot::Array<TalvoEngine::Object*>* targets;
    TalvoEngine::GUIStyle* style;
    aot::Array<TalvoEngine::GUIStyle*>* styles;
};
} // namespace Game
namespace Game
{
// An older layout of FuzzScript: the number was a long and came after the text, the
// flag is gone, the list was an array and the items had an int id and nothing else.
struct FuzzOldItem
{
    AOT_STRUCT(FuzzOldItem)
    int32_t id;
};
// The position, the single item, the target array and both style fields are absent as well, and
// ints holds floats here. A by-name read into FuzzScript thus meets fields it cannot find, fields
// in another place and fields of another type, such as the int64 number for an int32 one.
class FuzzOldScript final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(FuzzOldScript, TalvoEngine::MonoBehaviour)
    FuzzOldScript() {}
    System::String* text;
    int64_t number;
    aot::Array<int32_t>* list;
    aot::Array<System::String*>* names;
    aot::Array<FuzzOldItem>* items;
    aot::Array<float>* ints;
    TalvoEngine::Object* target;
};
} // namespace Game
AOT_DEFINE_CLASS(Game::FuzzOldItem, "Game", "FuzzOldItem")
{
    AOT_FIELD(id);
    // The two item types carry the serializable flag; the script classes that hold them do not.
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(Game::FuzzOldScript, "Game", "FuzzOldScript")
{
    AOT_FIELD(text);
    AOT_FIELD(number);
    AOT_FIELD(list);
    AOT_FIELD(names);
    AOT_FIELD(items);
    AOT_FIELD(ints);
    AOT_FIELD(target);
}
AOT_DEFINE_CLASS(Game::FuzzItem, "Game", "FuzzItem")
{
    AOT_FIELD(id);
    AOT_FIELD(name);
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(Game::FuzzScript, "Game", "FuzzScript")
{
    AOT_FIELD(number);
    AOT_FIELD(flag);
    AOT_FIELD(text);
    AOT_FIELD(position);
    AOT_FIELD(ints);
    AOT_FIELD(names);
    AOT_FIELD(list);
    AOT_FIELD(item);
    AOT_FIELD(items);
    AOT_FIELD(target);
    AOT_FIELD(targets);
    AOT_FIELD(style);
    AOT_FIELD(styles);
}

namespace
{
// Set once by ScriptDataFuzzInitialize and only read afterwards, so inputs do not affect each
// other through them.
ScriptingClassRef gScriptClass = nullptr;
MonoScriptCache* gScriptCache = nullptr;
// The stored layouts the input is also read against: the class's own and an older one.
TypeTree* gStoredLayouts[2] = {nullptr, nullptr};

// Gets the stored layout by running the same transfer code as a read, but with a transfer that
// records names and types into a tree. A layout therefore follows its class without a table kept
// by hand. The caller owns the tree; the two made here are kept for the life of the process.
TypeTree* DescribeLayout(ScriptingClassRef klass)
{
    TypeTree* tree = new TypeTree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(*tree, 0);
    // The same root name and type are asked for again by the by-name reads in
    // ScriptDataFuzzOneInput, so the two calls have to agree.
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstance(transfer, ScriptingObjectNew(klass), klass, nullptr);
    transfer.EndTransfer();
    return tree;
}
} // namespace

// Must run once before the first input. The steps build on each other: images are registered
// before the runtime starts, class callbacks before InitializeEngineClasses, and the manager has
// its assembly names before classes are looked up in them.
void ScriptDataFuzzInitialize()
{
    PrepareEngineForFuzzing();
    aot::RegisterImage("TalvoEngine.dll",
                       {&TalvoEngine::Object::StaticClass, &TalvoEngine::Component::StaticClass,
                        &TalvoEngine::MonoBehaviour::StaticClass, &TalvoEngine::Vector3::StaticClass,
                        &TalvoEngine::GUIStyle::StaticClass});
    aot::RegisterImage("Game.dll", {&Game::FuzzItem::StaticClass, &Game::FuzzScript::StaticClass,
                                    &Game::FuzzOldItem::StaticClass, &Game::FuzzOldScript::StaticClass});
    aot::InitOptions options;
    aot::Initialize(options);
    InitializeObjectModel();
    RegisterClassCallbacks(MonoScript::kClassID, &RegisterClass<MonoScript>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoManager::kClassID, &RegisterClass<MonoManager>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RunClassInitCallbacks();
    // Comes before the layouts are described, because FuzzScript has style fields and the module
    // is what says which class is the style.
    SetIIMGUI(&gGUIModule);
    MonoManager* manager =
        static_cast<MonoManager*>(CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"TalvoEngine.dll", "Game.dll"});
    manager->AwakeAfterLoad(0);
    MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);
    gScriptClass = FindScriptingClass("Game.dll", "Game", "FuzzScript");
    gScriptCache = MonoScriptCache::Create("Game.dll:Game:FuzzScript", gScriptClass, nullptr);
    // The older layout stores number as int64 and ints as floats where the class has int32, so
    // by-name reads of it involve conversions between basic types.
    RegisterBasicTypeConversions();
    gStoredLayouts[0] = DescribeLayout(gScriptClass);
    // Only the layout is taken from the older class; objects of it are not filled from input,
    // since each read below goes into a FuzzScript.
    gStoredLayouts[1] = DescribeLayout(FindScriptingClass("Game.dll", "Game", "FuzzOldScript"));
}

// The instance is not reset between reads, so each read after the first starts from fields that an
// earlier one may have filled: existing strings, arrays, lists and items are met as well as nulls.
int ScriptDataFuzzOneInput(const uint8_t* data, size_t size)
{
    ScriptingObjectRef instance = ScriptingObjectNew(gScriptClass);
    // Kept alive while the reads make managed objects.
    ScriptingGCHandle handle = ScriptingGCHandleNew(instance);
    MemoryCacheReader cache(data, size, 64);
    for (const int32_t flags : {int32_t(kTransferNone), int32_t(kTransferOnLoadingThread)})
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(flags, kMemTempAlloc);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        TransferScriptInstance(transfer, instance, gScriptClass, gScriptCache);
        transfer.GetCachedReader().End();
    }
    // In a plain stream the byte order is a matter of the transfer's type; the by-name reads below
    // choose it with a flag instead.
    SwappedStreamReadTransfer swapped;
    swapped.SetFlagsAndLabel(kTransferNone, kMemTempAlloc);
    swapped.GetCachedReader().InitRead(cache, 0, size);
    TransferScriptInstance(swapped, instance, gScriptClass, gScriptCache);
    swapped.GetCachedReader().End();
    // Two layouts in two byte orders give four reads. The layout is fixed and only the bytes come
    // from the input, so a mismatch between them is the normal case.
    for (const TypeTree* layout : gStoredLayouts)
    {
        for (const int32_t flags : {int32_t(kTransferNone), int32_t(kTransferSwapByteOrder)})
        {
            TypeTreeReadTransfer byName;
            byName.Init(layout->Root(), 0, size, flags, kMemTempAlloc).InitRead(cache, 0, size);
            // EndTransfer belongs to a BeginTransfer that found its node, so it stays inside the
            // branch, while the cached reader is ended either way because InitRead has already
            // run.
            if (byName.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReadTransfer::kNotFound)
            {
                byName.SetCurrentTypeName("FuzzScript");
                TransferScriptInstance(byName, instance, gScriptClass, gScriptCache);
                byName.EndTransfer();
            }
            byName.GetCachedReader().End();
        }
    }
    ScriptingGCHandleFree(handle);
    // Has to come after the last read: the styles in the instance still point at these records.
    // Without it the list would grow with each input.
    StyleRecords().clear();
    return 0;
}
