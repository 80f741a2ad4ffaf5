// The loading thread's work on the player's real start-up path: a scene of player data holds
// an ordinary audio clip (decompressed on load, its data preloaded), a texture, a mesh and a
// font that carries its own file, each in use by the scene's objects. Loading the scene reads
// every object on the "TalvoPreload" thread and readies there the clip's sound (the sound
// kit reads its file) and the texture's and the mesh's data, on that thread's small stack.
// The test then looks at what arrived and plays the clip. In the release step of
// scripts/test.sh the same test runs in the release build, whose stack frames are what ships.
//
// Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"

namespace audio_services_test
{
std::string WriteTone(const std::filesystem::path& folder);
} // namespace audio_services_test

namespace loading_thread_player_test
{
const ColorRGBA32 kTexels[4] = {{200, 60, 160, 255}, {20, 200, 90, 255}, {240, 220, 30, 255}, {10, 30, 220, 255}};

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The second scene: a speaker with the clip, a model with the quad mesh, a GUI element
// showing the texture and a label in the font.
void WriteLoadingScene(SerializedFileWriter& writer, const std::string& tonePath)
{
    auto* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName("tone");
    clip->m_Channels = 1;
    clip->m_Frequency = 22050;
    clip->m_Length = 1.0f;
    clip->m_Resource.m_Source = tonePath.c_str();
    GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioListener", "AudioSource", nullptr);
    speaker->QueryComponent<AudioSource>()->SetAudioClip(clip);

    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("quad");
    const Vector3f corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(corners, 4);
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    GameObject* model = CreateGameObject("model", "Transform", "MeshFilter", nullptr);
    model->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());

    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetName("swatches");
    if (!texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1))
        _exit(40);
    texture->SetPixels32(0, kTexels, 4);
    texture->Apply(false, false);
    GameObject* swatch = CreateGameObject("swatch", "Transform", "GUITexture", nullptr);
    swatch->QueryComponent<TextRendering::GUITexture>()->SetTexture(texture);
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetName("Embedded Sans");
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontSize = 24;
    font->m_FontNames.push_back("Liberation Sans"); // the family of the file it carries
    const std::string fontFile = ReadWholeFile(TALVO_TEST_FONT_FILE);
    if (fontFile.empty())
        _exit(41);
    font->m_FontData.assign(fontFile.begin(), fontFile.end());
    GameObject* label = CreateGameObject("label", "Transform", "GUIText", nullptr);
    TextRendering::GUIText& text = *label->QueryComponent<TextRendering::GUIText>();
    text.m_Text = "Talvo";
    text.m_Font = font;

    std::vector<Object*> objects = {clip, mesh, texture, font};
    for (GameObject* object : {speaker, model, swatch, label})
    {
        objects.push_back(object);
        for (int32_t i = 0; i < object->GetComponentCount(); ++i)
            objects.push_back(&object->GetComponentAtIndex(i));
    }
    std::vector<DataReference> references;
    for (size_t i = 0; i < objects.size(); ++i)
        references.push_back({objects[i], 0, static_cast<int64_t>(i + 1)});
    for (size_t i = 0; i < objects.size(); ++i)
        AddObjectWithReferences(writer, static_cast<int64_t>(i + 1), *objects[i], references);
}

// The loaded object of the class with the name (any name when null).
template <class T>
T* FindLoaded(int32_t classID, const char* name = nullptr)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    FindLoadedObjectsOfClass(classID, found, false);
    for (Object* object : found)
        if (name == nullptr || std::string(object->GetName()) == name)
            return static_cast<T*>(object);
    return nullptr;
}

void Frames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

[[noreturn]] void LoadAndLookInThePlayer(const std::string& data, size_t fontBytes)
{
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        report += "no second scene; ";
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeAdditive, false, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (load != nullptr && !load->IsDone() && std::chrono::steady_clock::now() < deadline)
        Frames(1);
    if (load == nullptr || !load->IsDone())
        report += "the scene did not load; ";
    if (load != nullptr)
        load->Release();

    const AudioClip* clip = FindLoaded<AudioClip>(AudioClip::kClassID, "tone");
    report += clip != nullptr && std::fabs(clip->GetLength() - 1.0f) < 0.01f ? "clip of a second" : "no clip";
    const Mesh* mesh = FindLoaded<Mesh>(Mesh::kClassID, "quad");
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    if (mesh != nullptr)
        mesh->GetTriangles(indices, 0);
    report += mesh != nullptr && mesh->GetVertexCount() == 4 && indices.size() == 6 ? ", quad" : ", no quad";
    const Texture2D* texture = FindLoaded<Texture2D>(Texture2D::kClassID, "swatches");
    ColorRGBA32 texels[4] = {};
    const bool read = texture != nullptr && texture->GetPixels32(0, texels, 4);
    bool same = read;
    for (int i = 0; read && i < 4; ++i)
        same = same && texels[i] == kTexels[i];
    report += same ? ", swatches" : ", no swatches";
    const auto* font = FindLoaded<TextRendering::Font>(TextRendering::Font::kClassID, "Embedded Sans");
    report += font != nullptr && font->m_FontData.size() == fontBytes ? ", font with its file" : ", no font";

    // The speaker plays the loaded clip: the mix hears it.
    AudioManager* manager = GetAudioManagerPtr();
    AudioSource* source = FindLoaded<AudioSource>(AudioSource::kClassID);
    if (manager == nullptr || manager->GetFMODSystem() == nullptr || source == nullptr)
        report += "; no audio";
    else
    {
        const uint64_t before = manager->GetFMODSystem()->getOutputStatistics().audibleSamples;
        source->Play();
        Frames(30);
        report += manager->GetFMODSystem()->getOutputStatistics().audibleSamples > before + 2000 ? "; heard" : "; silent";
    }
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

TEST(LoadingThreadPlayerDeathTest, AClipATextureAMeshAndAFontLoadThere)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-loading-thread-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string tonePath = audio_services_test::WriteTone(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.audioManager = true;
    extras.secondScene = [&](SerializedFileWriter& writer) { WriteLoadingScene(writer, tonePath); };
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);
    const size_t fontBytes = ReadWholeFile(TALVO_TEST_FONT_FILE).size();
    ASSERT_GT(fontBytes, 0u);
    EXPECT_EXIT(LoadAndLookInThePlayer(data, fontBytes), ::testing::ExitedWithCode(0),
                "clip of a second, quad, swatches, font with its file; heard\n$");
    std::filesystem::remove_all(root);
}
} // namespace loading_thread_player_test
