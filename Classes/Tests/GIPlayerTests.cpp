// Real-time GI on the player's real start-up path: the module is started by the start-up
// registry and publishes itself, the composition root puts its step into the loop's GI
// hook, and a scene whose lighting manager maps one system loads that system's data files
// from its GI folder (written here by the test's builder). The system registers with the
// kit, the kit solves it on its "EnlightenWorker" threads every frame, the atlas texture it
// writes is what a realtime-lightmapped renderer draws with, and at shutdown the workers
// stop and the module is gone. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Tests/GIDataBuilder.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace gi_player_test
{
using namespace gi_data_builder;

const Hash128 kRadiosityHash(0x0A0A0A0A0A0A0A0Aull, 0x0B0B0B0B0B0B0B0Bull);
const Hash128 kInputHash(0x1C1C1C1C1C1C1C1Cull, 0x1D1D1D1D1D1D1D1Dull);
const Hash128 kAtlasHash(0x2E2E2E2E2E2E2E2Eull, 0x2F2F2F2F2F2F2F2Full);
const Hash128 kInstanceHash(0x3333, 0x4444);
constexpr int32_t kAtlasSize = 8;
constexpr int32_t kOffset = 2;

TestSystem MakeSystem()
{
    TestSystem system;
    system.radiosityHash = kRadiosityHash;
    system.inputHash = kInputHash;
    system.outputSize = 4;
    return system;
}

// The second scene ("Assets/Forest.scene"): its lighting manager maps one system of one
// renderer into the first atlas at (2, 2).
void WriteGIScene(SerializedFileWriter& scene)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation renderer;
    renderer.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    renderer.systemId = 0;
    renderer.instanceHash = kInstanceHash;
    mapping.GetRenderers().push_back(renderer);
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = 1;
    system.atlasIndex = 0;
    system.atlasOffsetX = kOffset;
    system.atlasOffsetY = kOffset;
    system.inputSystemHash = kInputHash;
    system.radiositySystemHash = kRadiosityHash;
    mapping.GetSystems().push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);
    if (!scene.AddObject(1, *settings))
        _exit(21);
}

bool LoadForest()
{
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        return false;
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    if (load == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        if (!RunPlayerFrame())
            return false;
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool done = load->IsDone();
    load->Release();
    return done;
}

TEST(GIPlayerDeathTest, AScenesGIDataLoadsSolvesOnTheWorkersAndLightsItsRenderer)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("talvo-gi-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.secondScene = &WriteGIScene;
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);

    EXPECT_EXIT(
        {
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            std::string report;
            EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
            if (manager == nullptr || GetIEnlighten() != manager)
                report += " module not published";
            if (GetPlayerLoopHooks().giUpdate != &EnlightenFrameUpdate && GetPlayerLoopHooks().giUpdate == nullptr)
                report += " no GI hook";

            // The scene's GI folder: beside the scene, named after it.
            const EngineString folder = MakeAbsolutePath("Assets/GI/Forest");
            WriteSystem(folder.c_str(), MakeSystem(), kInstanceHash);

            // A realtime light the kit bounces: a point light above the system's samples.
            GameObject* lamp = CreateGameObject("lamp", "Transform", "Light", nullptr);
            if (lamp->QueryComponent<Light>() == nullptr || lamp->QueryComponent<Light>()->GetType() != 2)
                report += " no point light";
            static_cast<Transform*>(lamp->GetTransform())->SetPosition(Vector3f(1.5f, 3.0f, 1.5f));
            GetRuntimeSceneManager().DontDestroyOnLoad(lamp);

            if (!LoadForest())
                _exit(5);
            manager = GetEnlightenRuntimeManager();
            if (manager == nullptr)
                _exit(6);
            if (manager->GetSystemSet().Size() != 1)
                report += " system not registered";
            for (int frame = 0; frame < 200 && manager->GetOutputUpdateCount() < 3; ++frame)
            {
                if (!RunPlayerFrame())
                    _exit(7);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (manager->GetUpdateCount() < 3)
                report += " no solver updates";
            if (manager->GetOutputUpdateCount() < 1)
                report += " no output uploaded";
            if (GetLiveEnlightenWorkerCount() != manager->GetWorkerThreadCount())
                report += " workers: " + std::to_string(GetLiveEnlightenWorkerCount());
            if (manager->GetLights().Size() != 1)
                report += " light not sent";

            // The atlas texture holds the system's lit rectangle, and the renderers' realtime
            // lightmap 0 is that texture.
            Texture2D* atlas = manager->GetSystemAtlasTexture(kRadiosityHash, 0);
            LightmapSettings* settings = FindLightmapSettings();
            if (atlas == nullptr || settings == nullptr)
                report += " no atlas texture";
            else
            {
                const uint8_t* texel =
                    atlas->GetSharedTextureData()->GetData() + (kOffset * kAtlasSize + kOffset) * 4;
                if (texel[3] == 0)
                    report += " atlas texel unlit";
                const uint8_t* outside = atlas->GetSharedTextureData()->GetData();
                if (outside[3] != 0)
                    report += " texel outside the system written";
                // Realtime-lightmap index 0: the first atlas of the mapping.
                const LightmapTextureIDTriple& ids = settings->GetRealtimeLightmapTextureIDs(0);
                if (ids.ids[0] != atlas->GetTextureID() || ids.ids[0] == GetBlackTextureID())
                    report += " renderer does not get the atlas";
            }

            StopPlayerProgram();
            if (GetLiveEnlightenWorkerCount() != 0)
                report += " workers left running";
            if (IsGIAvailable() || GetIEnlighten() != nullptr)
                report += " module left after shutdown";
            std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}
} // namespace gi_player_test
