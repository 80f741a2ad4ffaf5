/*
 * Builds, on disk, the data folder a player starts from, plus one asset bundle, by making engine
 * objects in memory and serializing them. WritePlayerData goes through the files in turn:
 * managers, built-in resources, the managers' assets, shared assets, two levels, metadata and the
 * bundle archive. Objects in different files find each other by file number and path ID, so the
 * path IDs promised while the managers are written must be the ones used when the assets file is
 * filled later. Objects that refer to others go through AddObjectReferringTo, which swaps instance
 * IDs for those pairs. A checked step that fails ends the process with a status from 3 to 13 that
 * tells the stage.
 */
#include "Classes/Tests/PlayerDataWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Classes/ManagedImages.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/ShellEntries.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Tools/DataBuilder/DataFile.h"
#include "Tools/DataBuilder/GameData.h"
#include "Tools/DataBuilder/GameNames.h"

namespace
{
// Callers use the result without a null check, because a class that cannot be made ends the
// process with status 3. Nothing here releases the object; it lives as long as the process.
Object* MakeDataObject(int32_t classID)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        _exit(3);
    return object;
}

// The status comes from the caller, so the exit code tells which kind of file could not be
// written: 5 for the managers, 6 for assets, 7 for levels.
void WriteDataFileOrExit(const SerializedFileWriter& writer, const std::string& path, int status)
{
    if (!writer.WriteToFile(path.c_str()))
        _exit(status);
}

// The references an object may hold and which of them it was found to hold.
struct ListedReferences
{
    // Borrowed, not copied: the vector has to outlive the rewrite that uses this record.
    const std::vector<DataReference>& references;
    // Parallel to references: found[i] speaks of references[i], so both must have the same length.
    std::vector<bool> found;
};

// Callback of RewriteReferences, with a ListedReferences as its context. The first entry with the
// instance ID wins, so a second entry for the same object is never marked as found. On false, out
// is left as it was and the rewrite fails.
bool ResolveListed(void* context, int32_t instanceID, LocalReference& out)
{
    auto& listed = *static_cast<ListedReferences*>(context);
    for (size_t i = 0; i < listed.references.size(); ++i)
    {
        const DataReference& reference = listed.references[i];
        if (reference.object->GetInstanceID() == instanceID)
        {
            out.fileID = reference.fileID;
            out.pathID = reference.pathID;
            listed.found[i] = true;
            return true;
        }
    }
    return false;
}

// Writes object with every reference it holds rewritten along its type tree, so no other
// bytes are touched; ends the child with status 11 when it holds a reference to an object
// not listed. Answers how many of the listed references it holds.
size_t AddObjectReferringTo(SerializedFileWriter& writer, int64_t pathID, Object& object,
                            const std::vector<DataReference>& references)
{
    // The tree tells RewriteReferences where in the serialized bytes the references lie, so it has
    // to describe the same object that is written to the block below.
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kTransferFileReferences);
    BlockMemoryCacheWriter block(kMemTempAlloc);
    WriteObjectToMemory(object, block, kTransferNone);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    block.CopyTo(bytes);
    ListedReferences listed{references, std::vector<bool>(references.size(), false)};
    std::string error;
    // Rewrites inside bytes, whose size is then passed on unchanged to the writer. The found marks
    // are filled as a side effect and counted at the end.
    if (!RewriteReferences(tree, bytes.data(), bytes.size(), &ResolveListed, &listed, error))
    {
        // Printed before _exit, which flushes no stdio buffers; standard error is not fully
        // buffered, so the message still gets out.
        std::fprintf(stderr, "object %lld of class '%s': %s\n", static_cast<long long>(pathID),
                     object.GetClassName(), error.c_str());
        _exit(11);
    }
    // One type entry serves all objects of a class in a file, so a second material, say, adds only
    // its data.
    if (!writer.HasType(object.GetClassID()))
        writer.AddType(object.GetClassID(), &tree);
    writer.AddObjectData(pathID, object.GetClassID(), object.GetClassID(), -1, bytes.data(), bytes.size());
    // Counts list entries, not uses: an object that names the same shader three times adds one.
    return static_cast<size_t>(std::count(listed.found.begin(), listed.found.end(), true));
}

// Adds object with each of its references to the listed objects stored as (fileID, pathID).
void AddObjectReferring(SerializedFileWriter& writer, int64_t pathID, Object& object,
                        const std::vector<DataReference>& references)
{
    // Stricter than the call it wraps: every listed entry must turn up in the object. With two
    // entries listed and one held, 1 < 2 ends the process with status 11; an empty list passes.
    // Listing the same object twice fails too, since only its first entry can be found.
    if (AddObjectReferringTo(writer, pathID, object, references) < references.size())
        _exit(11);
}

// A shader as player data carries it: its programs baked with the type their "#version"
// line names.
Shader* MakeShader(const char* text)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    // The length is taken with strlen, so the text must end in a null character.
    if (!Vantrel::BakeShaderPrograms(text, std::strlen(text), baked, blob, error))
    {
        std::fprintf(stderr, "shader text: %s\n", error.c_str());
        _exit(13);
    }
    Shader* shader = static_cast<Shader*>(MakeDataObject(Shader::kClassID));
    shader->SetBakedSource(baked.data(), baked.size(), blob);
    return shader;
}

// The engine's built-in resources, complete, as the player-data builder makes them (its
// shaders, the default sprite material, the soft spot texture, the light volumes, the
// built-in font and GUI skin), and the test's own objects beside them.
void WriteBuiltinResources(const std::string& data, const PlayerDataExtras& extras)
{
    PlayerDataBuild build;
    GameAssets assets;
    GameDataOptions options;
    options.assets = TALVO_GAME_ASSETS_DIR;
    options.font = TALVO_BUILTIN_FONT_FILE;
    if (!MakeBuiltinResources(build, options, assets))
    {
        std::fprintf(stderr, "built-in resources: %s\n", build.Error().c_str());
        _exit(12);
    }
    DataFile* builtin = build.FindFile(game_names::kDefaultResourcesFile);
    // The test's objects are added to this very file, so it has to exist before they are offered.
    if (builtin == nullptr)
        _exit(12);
    // Runs before WriteAll so that the extra objects land in the same file as the engine's. A path
    // ID that is already taken is refused and ends the process with status 12.
    if (extras.builtinResources)
        for (const auto& [pathID, object] : extras.builtinResources())
            if (!builtin->Add(*object, pathID))
            {
                std::fprintf(stderr, "built-in resource %lld: its place is the engine's own\n",
                             static_cast<long long>(pathID));
                _exit(12);
            }
    if (!build.WriteAll(data))
    {
        std::fprintf(stderr, "built-in resources: %s\n", build.Error().c_str());
        _exit(12);
    }
}

} // namespace

// Meant to run in a child process, as the animator-controller test does through RunInChild: it
// starts the engine, leaves its objects alive and leaves by _exit on failure. On success it simply
// returns. The folder of bundlePath is not made here; in that test it is the parent of data, which
// exists once data does.
void WritePlayerData(const std::string& data, const std::string& bundlePath, const PlayerDataExtras& extras)
{
    // Makes data itself as well, since Managed lies inside it; the files below are then written to
    // both.
    std::filesystem::create_directories(data + "/Managed");
    ShellInitRuntime(0, nullptr);
    InitializeEngine();

    SerializedFileWriter managers;
    // Pairs of slot and class ID. An object's path ID is its slot plus one, so slot 0 is stored at
    // 1 and slot 19 at 20. The gaps at 3, 9, 13 and 14 are filled further down when the test asks
    // for them, and 4 takes the shader name map.
    const std::pair<int32_t, int32_t> slots[] = {{0, PlayerSettings::kClassID},
                                                 {1, 13},
                                                 {2, 78},
                                                 {5, MonoManager::kClassID},
                                                 {6, 30},
                                                 {7, TimeManager::kClassID},
                                                 {8, 98},
                                                 {10, BuildSettings::kClassID},
                                                 {11, 47},
                                                 {12, 147},
                                                 {19, RuntimeInitializeOnLoadManager::kClassID}};
    // The wood shader of the managers' assets (external 1), which the graphics settings
    // always include and the shader name map knows.
    Shader* wood = MakeShader(kWoodShaderText);
    FileIdentifier managersAssets;
    managersAssets.pathName = "globalgamemanagers.assets";
    // The number by which objects in the managers file point into the assets file. File number 0,
    // used for the material below, means the file the reference itself is stored in.
    const int32_t managersAssetsFile = managers.AddExternal(managersAssets);
    // Made before the managers, so that the graphics settings may name them.
    const std::vector<std::pair<Shader*, std::string>> mapped =
        extras.mappedShaders ? extras.mappedShaders() : std::vector<std::pair<Shader*, std::string>>();
    std::vector<DataReference> mappedReferences;
    // Path IDs 1 to 3 of the assets file go to the preload data, the wood shader and the material,
    // so the test's shaders start at 4: the second one, i = 1, gets 5. The loop that stores them
    // must keep the same order and offset.
    for (size_t i = 0; i < mapped.size(); ++i)
        mappedReferences.push_back({mapped[i].first, managersAssetsFile, static_cast<int64_t>(4 + i)});
    for (const auto& [slot, classID] : slots)
    {
        Object* object = MakeDataObject(classID);
        // The graphics settings hold shaders of another file, so they are written with their
        // references rewritten instead of by the plain AddObject at the end of the loop.
        if (GraphicsSettings* graphics = ObjectCast<GraphicsSettings>(object))
        {
            ShaderReference woodReference;
            woodReference.object = PPtr<Object>(wood);
            graphics->m_AlwaysIncludedShaders.push_back(woodReference);
            // Called after the wood shader is in the list, so the test sees it and can add its own
            // shaders. A reference it adds to an object that is neither the wood nor a mapped
            // shader ends the process with status 11.
            if (extras.managers)
                extras.managers(slot, *graphics);
            // The wood stands at path ID 2 of the assets file.
            std::vector<DataReference> references = {{wood, managersAssetsFile, 2}};
            references.insert(references.end(), mappedReferences.begin(), mappedReferences.end());
            // The test's shaders are there to be named, not all need be.
            if (AddObjectReferringTo(managers, slot + 1, *graphics, references) == 0)
                _exit(11);
            // Skips the common tail, which would call the test's hook a second time and add the
            // same path ID again.
            continue;
        }
        // These values are set before the hook at the end of the loop, so a test can still change
        // any of them.
        if (PlayerSettings* settings = ObjectCast<PlayerSettings>(object))
        {
            settings->submitAnalytics = true;
            settings->activeColorSpace = 1;
            settings->bundleIdentifier = "com.talvo.woodburning";
            // Automatic rotation among every orientation but portrait.
            settings->defaultScreenOrientation = 4;
            settings->allowedAutorotateToPortrait = false;
            settings->allowedAutorotateToPortraitUpsideDown = true;
            settings->allowedAutorotateToLandscapeLeft = true;
            settings->allowedAutorotateToLandscapeRight = true;
        }
        // The engine's assembly, as a player build names it.
        if (MonoManager* scripting = ObjectCast<MonoManager>(object))
        {
            // Null stands for no test assembly. The pointer borrows from extras, which outlives
            // this loop.
            const char* test = extras.assembly.empty() ? nullptr : extras.assembly.c_str();
            if (extras.uiAssembly && test != nullptr)
                scripting->SetAssemblyNames({"TalvoEngine.dll", "TalvoEngine.UI.dll", test});
            else if (extras.uiAssembly)
                scripting->SetAssemblyNames({"TalvoEngine.dll", "TalvoEngine.UI.dll"});
            else if (test != nullptr)
                scripting->SetAssemblyNames({"TalvoEngine.dll", test});
            else
                scripting->SetAssemblyNames({"TalvoEngine.dll"});
        }
        if (BuildSettings* build = ObjectCast<BuildSettings>(object))
        {
            // Two scenes are named here, and two level files are written below, level0 and level1,
            // whether or not the test fills them.
            SettingsVector<EngineString> scenes;
            scenes.push_back(EngineString("Assets/Workshop.scene"));
            scenes.push_back(EngineString("Assets/Forest.scene"));
            build->SetScenes(scenes);
            build->SetVersion("5.3.5p8");
            // The built-in shaders are OpenGL ES 3.0 programs, as the game's are.
            SettingsVector<int32_t> apis;
            apis.push_back(kGfxRendererOpenGLES3x);
            build->SetGraphicsAPIs(apis);
        }
        // The hook comes last before the object is stored, so the test has the final word on its
        // values. It is given the slot, not the path ID.
        if (extras.managers)
            extras.managers(slot, *object);
        if (!managers.AddObject(slot + 1, *object))
            _exit(4);
    }
    // Optional managers are brought to their defaults with Reset before the hook sees them. This
    // one has slot 3 and so path ID 4.
    if (extras.audioManager)
    {
        Object* audio = MakeDataObject(11);
        audio->Reset();
        if (extras.managers)
            extras.managers(3, *audio);
        if (!managers.AddObject(3 + 1, *audio))
            _exit(4);
    }
    if (extras.networkManagers)
    {
        // Slots 13 and 14, stored at path IDs 14 and 15.
        for (const auto& [slot, classID] : {std::pair<int32_t, int32_t>{13, 149}, {14, 155}})
        {
            Object* manager = MakeDataObject(classID);
            manager->Reset();
            if (extras.managers)
                extras.managers(slot, *manager);
            if (!managers.AddObject(slot + 1, *manager))
                _exit(4);
        }
    }
    // Slot 9, stored at path ID 10, in the gap the table above leaves.
    if (extras.physicsManager)
    {
        Object* physics = MakeDataObject(55);
        physics->Reset();
        if (extras.managers)
            extras.managers(9, *physics);
        if (!managers.AddObject(9 + 1, *physics))
            _exit(4);
    }
    // The shader name map (slot 4) knows the wood shader and the test's own shaders after
    // the wood's material.
    ScriptMapper* mapper = static_cast<ScriptMapper*>(MakeDataObject(ScriptMapper::kClassID));
    mapper->AddShader(wood, "Custom/Wood");
    std::vector<DataReference> mapperReferences = {{wood, managersAssetsFile, 2}};
    mapperReferences.insert(mapperReferences.end(), mappedReferences.begin(), mappedReferences.end());
    for (const auto& [shader, name] : mapped)
        mapper->AddShader(shader, name);
    // The strict form fits here because each listed shader was just put into the map; one that is
    // missing from it ends the process. The same shader given twice by the test would also do so,
    // as its second entry is never found.
    AddObjectReferring(managers, 4 + 1, *mapper, mapperReferences);
    // Written before the assets file it refers to exists, which works because the link is only a
    // file name and path IDs.
    WriteDataFileOrExit(managers, data + "/globalgamemanagers", 5);

    WriteBuiltinResources(data, extras);

    // The wood shader and a material drawing with it.
    {
        // The path IDs in this block are the ones the managers file already points to: 2 for the
        // wood shader and 4 onwards for the test's shaders. Changing one here means changing the
        // reference lists above.
        SerializedFileWriter assets;
        assets.AddObject(1, *MakeDataObject(PreloadData::kClassID));
        assets.AddObject(2, *wood);
        Talvo::Material* material = static_cast<Talvo::Material*>(MakeDataObject(Talvo::Material::kClassID));
        material->SetName("Burnt Oak");
        material->SetShader(wood);
        material->SetShaderKeywords("CHARRED");
        material->GetSavedProperties().m_Floats[GetPropertyNameID("_Burn")] = 0.5f;
        // File number 0, because the shader lies in the same file as the material; from the
        // managers the same shader is reached through managersAssetsFile.
        AddObjectReferring(assets, 3, *material, {{wood, 0, 2}});
        for (size_t i = 0; i < mapped.size(); ++i)
            assets.AddObject(static_cast<int64_t>(4 + i), *mapped[i].first);
        WriteDataFileOrExit(assets, data + "/globalgamemanagers.assets", 6);
    }
    for (const char* name : {"sharedassets0.assets", "sharedassets1.assets"})
    {
        SerializedFileWriter assets;
        assets.AddObject(1, *MakeDataObject(PreloadData::kClassID));
        WriteDataFileOrExit(assets, data + "/" + name, 6);
    }
    // With no callback an empty serialized file is still written, so level0 exists in either case;
    // level1 is treated alike.
    if (extras.firstScene)
    {
        SerializedFileWriter scene(false);
        extras.firstScene(scene);
        WriteDataFileOrExit(scene, data + "/level0", 7);
    }
    else
    {
        WriteDataFileOrExit(SerializedFileWriter(), data + "/level0", 7);
    }
    if (extras.secondScene)
    {
        SerializedFileWriter scene(false);
        extras.secondScene(scene);
        WriteDataFileOrExit(scene, data + "/level1", 7);
    }
    else
    {
        WriteDataFileOrExit(SerializedFileWriter(), data + "/level1", 7);
    }
    RegisterManagedImages(); // the player's own images: the metadata file must name them
    if (!aot::WriteMetadataFile((data + "/Managed/" + aot::kMetadataFileName).c_str()))
        _exit(8);

    AssetBundle* bundle = static_cast<AssetBundle*>(MakeDataObject(AssetBundle::kClassID));
    bundle->SetName("forest");
    bundle->m_AssetBundleName.SetText("forest", kMemString);
    SerializedFileWriter bundleFile;
    if (!bundleFile.AddObject(1, *bundle))
        _exit(9);
    // The bundle's serialized file is kept in memory, since it goes inside the archive and not to
    // a file of its own.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bundleFile.WriteToBuffer(bytes);
    ArchiveStorageWriter archive;
    // The calls depend on their order, and || stops at the first that fails, giving status 10. The
    // node covers the block from offset 0 to bytes.size(), exactly what Write was given, so the
    // two sizes must stay equal.
    if (!archive.Open(bundlePath.c_str(), true, false) || !archive.BeginBlock(false, kCompressionNone, 5, 131072) ||
        !archive.Write(bytes.data(), bytes.size()) ||
        !archive.AddNode("CAB-forest", kNodeSerializedFile, 0, bytes.size()) || !archive.Finalize(nullptr))
        _exit(10);
    // The child ends here without shutting down: its objects only served the writers.
}

// The lenient form for tests: listed objects that turn out not to be referred to are accepted, as
// the count is dropped. A reference to an object that is not listed still ends the process with
// status 11.
void AddObjectWithReferences(SerializedFileWriter& writer, int64_t pathID, Object& object,
                             const std::vector<DataReference>& references)
{
    AddObjectReferringTo(writer, pathID, object, references);
}
