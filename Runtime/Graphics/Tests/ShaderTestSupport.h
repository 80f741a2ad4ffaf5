#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Tests/ShaderStateSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace shader_test
{
using Talvo::Material;

// A parsed shader as the stand-in language below makes it: it owns its sub-shaders, their
// passes and its default sheet.
struct StandInParsedShader : Vantrel::ParsedShader
{
    ~StandInParsedShader() override
    {
        for (Vantrel::SubShader* subShader : subShaders)
        {
            delete subShader; // releases its passes
        }
        delete defaultProperties;
    }
    // Which sub-shader serves each render-path group; none unless a test says.
    int32_t renderPaths[5] = {-1, -1, -1, -1, -1};
    int32_t GetRenderPathSubShader(int32_t group) const override
    {
        return group >= 0 && group < 5 ? renderPaths[group] : -1;
    }
    Vantrel::SubShader& AddSubShader(std::initializer_list<const char*> lightModes = {""})
    {
        Vantrel::SubShader* subShader = new Vantrel::SubShader();
        for (const char* lightMode : lightModes)
        {
            Vantrel::Pass* pass = Vantrel::Pass::Create();
            if (lightMode[0] != '\0')
                pass->tags[kShaderTagLightMode] = GetShaderTagID(lightMode);
            subShader->passes.push_back(pass);
        }
        subShaders.push_back(subShader);
        return *subShader;
    }
};

// What a declared shader text turns into.
struct StandInShader
{
    std::string name;
    std::function<void(StandInParsedShader&)> build;
};

// The shader language as far as shaders and materials see it: a text parses when a test
// declared it (keyed by the whole text), and the sub-programs each parse reads are
// recorded. Pass application records its arguments.
struct StandInLanguage
{
    std::map<std::string, StandInShader> declared;
    std::vector<std::vector<std::string>> programsRead;
    std::vector<std::string> applied;
    int32_t propertyHashValue = 77;
    int hashCalls = 0;
    int parseCalls = 0;

    static StandInLanguage*& Current()
    {
        static StandInLanguage* s_Current = nullptr;
        return s_Current;
    }

    void Declare(const std::string& text, const std::string& name,
                 std::function<void(StandInParsedShader&)> build = [](StandInParsedShader& shader)
                 { shader.AddSubShader(); })
    {
        declared[text] = StandInShader{name, std::move(build)};
    }

    void Install()
    {
        Current() = this;
        ShaderLanguageServices services;
        services.parseShader = [](const char* text, size_t length, std::vector<PPtr<Shader>>&, bool,
                                  Vantrel::ShaderErrors& errors, GfxDeviceRenderer, Shader* owner) -> Vantrel::ParsedShader*
        {
            StandInLanguage& language = *Current();
            ++language.parseCalls;
            std::vector<std::string> programs;
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            for (int32_t i = 0; owner->GetSubProgramData(i, data, size); ++i)
                programs.emplace_back(reinterpret_cast<const char*>(data), size);
            language.programsRead.push_back(programs);
            auto found = language.declared.find(std::string(text, length));
            if (found == language.declared.end())
            {
                SetShaderParserNameText(std::string(text, length));
                errors.AddError("unknown", 0, false);
                return nullptr;
            }
            SetShaderParserNameText(found->second.name);
            StandInParsedShader* parsed = new StandInParsedShader();
            parsed->defaultProperties = new ShaderPropertySheet(kMemShader);
            found->second.build(*parsed);
            if (parsed->subShaders.empty())
            {
                delete parsed;
                return nullptr;
            }
            return parsed;
        };
        services.destroyParsedShader = [](Vantrel::ParsedShader* shader) { delete shader; };
        services.removeUnsupportedSubShaders = [](Vantrel::ParsedShader& shader)
        {
            // Sub-shaders tagged "Unsupported" go.
            const int32_t tag = GetShaderTagID("Unsupported");
            auto& list = shader.subShaders;
            for (size_t i = 0; i < list.size();)
            {
                if (list[i]->tags.count(tag) != 0)
                {
                    delete list[i];
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                }
                else
                    ++i;
            }
        };
        services.applyPass = [](Vantrel::Pass&, int32_t propertyHash, const ShaderPropertySheet& properties,
                                ShaderPassContext& context, Shader* shader, int32_t passIndex) -> VertexChannelBindings
        {
            std::string keywords;
            ShaderKeywordSet::ToString(context.keywords, keywords);
            Current()->applied.push_back(std::string(shader != nullptr ? shader->GetName() : "<null>") + " pass " +
                                         std::to_string(passIndex) + " hash " + std::to_string(propertyHash) +
                                         " keywords '" + keywords + "' properties " +
                                         std::to_string(properties.GetPropertyCount()));
            return VertexChannelBindings();
        };
        services.computeStatePropertiesHash = [](const std::vector<FastPropertyName>&, const ShaderPropertySheet&,
                                                 const ShaderPropertySheet&) -> int32_t
        {
            ++Current()->hashCalls;
            return Current()->propertyHashValue;
        };
        SetShaderLanguageServices(services);
    }
};

// Name ids for the tests.
inline FastPropertyName Name(const char* text)
{
    return GetPropertyNameID(text);
}

// A shader made from code with text (parsed at once).
inline Shader* NewShader(const std::string& text)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->ApplyScriptText(EngineString(text));
    return shader;
}

// The object model with the shader, material, name-map and texture classes, a persistent
// manager over a temporary folder, the keyword registry and the pass context, and the
// stand-in language installed.
class ShaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        InitializeObjectModel();
        InitializeShaderStateForTests();
        RegisterClassCallbacks(Texture::kClassID, &RegisterClass<Texture>, &Texture::InitializeClass, nullptr,
                               &Texture::CleanupClass);
        RegisterClassCallbacks(Texture2D::kClassID, &RegisterTexture2DClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, &Material::CleanupClass);
        RegisterClassCallbacks(ScriptMapper::kClassID, &RegisterScriptMapperClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        m_Manager = CreatePathNamePersistentManager();
        CreateBuiltinResourceManager();
        char pattern[] = "/tmp/shader_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        m_Folder = folder != nullptr ? folder : "/tmp";
        language.Install();
    }

    void TearDown() override
    {
        SetGameManager(kScriptMapperManagerSlot, nullptr);
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(Object::kClassID, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        Shader::CleanupShaders();
        RunClassCleanupCallbacks();
        DestroyBuiltinResourceManager();
        DestroyPersistentManager();
        CleanupObjectModel();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        SetShaderLanguageServices(ShaderLanguageServices());
        StandInLanguage::Current() = nullptr;
        std::error_code ignored;
        if (m_Folder != "/tmp")
            std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

    // The built-in resource file with the error shader at its place, as the player's
    // start-up loads it.
    void InstallErrorShader(const std::string& text = "error shader text")
    {
        language.Declare(text, "Hidden/InternalErrorShader");
        Shader* stored =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        stored->SetScriptText(text.data(), text.size());
        SerializedFileWriter writer;
        ASSERT_TRUE(writer.AddObject(17, *stored));
        DestroyObject(stored);
        const std::string path = PathOf("builtin");
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        m_Manager->SetPathRemap(BuiltinResourceManager::kResourcePath, path);
        GetBuiltinResourceManager().RegisterBuiltinResources();
        Shader::LoadDefaultShaders();
        ASSERT_NE(nullptr, Shader::GetErrorShader());
        ASSERT_NE(nullptr, Shader::GetErrorParsedShader());
    }

    StandInLanguage language;
    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};
} // namespace shader_test

namespace shader_test
{
// Little-endian stored fields, written as a serialized file stores them.
struct StoredBytes
{
    std::vector<uint8_t> bytes;

    StoredBytes& U32(uint32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    StoredBytes& I64(int64_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 8);
        std::memcpy(bytes.data() + at, &value, 8);
        return *this;
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StoredBytes& Raw(const std::vector<uint8_t>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A count, the bytes, padding to 4.
    StoredBytes& Array(const std::vector<uint8_t>& data) { return U32(static_cast<uint32_t>(data.size())).Raw(data).Align(); }
    StoredBytes& Str(const std::string& text) { return Array(std::vector<uint8_t>(text.begin(), text.end())); }
};

// A decompressed sub-program blob: the count, the (offset, size) table, the programs.
inline std::vector<uint8_t> MakeSubProgramBlob(const std::vector<std::string>& programs)
{
    StoredBytes blob;
    blob.U32(static_cast<uint32_t>(programs.size()));
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(programs.size());
    for (const std::string& program : programs)
    {
        blob.U32(offset).U32(static_cast<uint32_t>(program.size()));
        offset += static_cast<uint32_t>(program.size());
    }
    for (const std::string& program : programs)
        blob.Raw(std::vector<uint8_t>(program.begin(), program.end()));
    return blob.bytes;
}

inline std::vector<uint8_t> Lz4Compress(const std::vector<uint8_t>& input)
{
    ICompressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> output(compressor->GetMaxCompressedSize(input.size()));
    size_t size = output.size();
    EXPECT_TRUE(compressor->Compress(input.data(), input.size(), output.data(), &size, 1));
    DestroyCompressor(compressor, kMemTempAlloc);
    output.resize(size);
    return output;
}

// A shader's stored fields: name, text, path, decompressedSize, the compressed blob, the
// dependencies (file ID, path ID) and the baked flag.
inline std::vector<uint8_t> StoredShader(const std::string& name, const std::string& text, uint32_t decompressedSize,
                                         const std::vector<uint8_t>& compressed,
                                         const std::vector<std::pair<int32_t, int64_t>>& dependencies = {},
                                         bool baked = true)
{
    StoredBytes stored;
    stored.Str(name).Str(text).Str("Assets/" + name + ".shader");
    stored.U32(decompressedSize).Array(compressed);
    stored.U32(static_cast<uint32_t>(dependencies.size()));
    for (const auto& [fileID, pathID] : dependencies)
        stored.U32(static_cast<uint32_t>(fileID)).I64(pathID);
    stored.bytes.push_back(baked ? 1 : 0);
    stored.Align();
    return stored.bytes;
}
} // namespace shader_test
