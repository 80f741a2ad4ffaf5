// Shaders and materials on the player's real start-up path: the classes come from the
// start-up lists, the error shader is loaded from the built-in resources at graphics
// start-up, the shader name map and a material that draws with a shader are read from the
// player data. The player's own shader language parses and builds the two texts of that
// data; start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace shader_services_test
{
TEST(ShaderServicesDeathTest, ThePlayerLoadsShadersAndMaterialsFromItsData)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-shaders-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);

    EXPECT_EXIT(
        {
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());

            const bool classes = FindClassInfo(48) != nullptr && FindClassInfo(21) != nullptr &&
                                 FindClassInfo(94) != nullptr;
            // The run-time shaders' operations sit beside the parser's, and the parameter
            // writer reads through the language's lookups.
            ShaderLanguageServices runtime;
            FillRuntimeShaderServices(runtime);
            const ShaderLanguageServices& live = GetShaderLanguageServices();
            const bool languageLive = live.parseShader == &ParseShaderForAsset && live.applyPass == runtime.applyPass &&
                                  live.postParse == runtime.postParse &&
                                  live.updatePassStates == runtime.updatePassStates &&
                                  live.computeStatePropertiesHash == runtime.computeStatePropertiesHash &&
                                  GetShaderValueLookups().getFloat == GetShaderLanguageValueLookups().getFloat &&
                                  GetGrabPassHooks().getCurrentCamera != nullptr &&
                                  GetGrabPassHooks().getTemporaryTexture != nullptr;
            Shader* error = Shader::GetErrorShader();
            Talvo::Material* material = ObjectCast<Talvo::Material>(
                LoadPersistentObject(GetPersistentManager().GetInstanceIDFromPathAndFileID("globalgamemanagers.assets", 3)));
            if (error == nullptr || material == nullptr || GetScriptMapperPtr() == nullptr)
                _exit(3);
            Shader* wood = material->GetShader();
            // Built by the shader language from the text: its one pass, named by the text.
            const Vantrel::RuntimeShader* built = Vantrel::AsRuntimeShader(wood->GetParsedShader());
            const Vantrel::Pass* pass = built != nullptr && built->GetSubShaderCount() == 1 &&
                                                built->GetSubShader(0).GetPassCount() == 1
                                            ? built->GetSubShader(0).GetPass(0)
                                            : nullptr;
            std::fprintf(stderr, "pass='%s' cull=%d\n", pass != nullptr ? pass->name.c_str() : "",
                         pass != nullptr && pass->state.raster[Vantrel::PassState::kRasterCull].name ==
                                                GetPropertyNameID("_Cull").index);
            std::fprintf(stderr,
                         "classes=%d language=%d error='%s' errorParsed=%d material='%s' shader='%s' supported=%d "
                         "burn=%g keyword=%d mapped=%d\n",
                         classes, languageLive, error->GetName(), Shader::GetErrorParsedShader() != nullptr,
                         material->GetName(), wood->GetName(), wood->IsSupported(),
                         material->GetFloat(GetPropertyNameID("_Burn")),
                         material->GetKeywordSet().IsEnabled(GetShaderKeywordIndex("CHARRED")),
                         GetScriptMapperPtr()->FindShader("Custom/Wood") == wood);
            StopPlayerProgram();
            std::fprintf(stderr, "released=%d removed=%d\n", Shader::GetErrorParsedShader() == nullptr,
                         GetShaderLanguageServices().applyPass == nullptr &&
                             GetShaderLanguageServices().parseShader == nullptr);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "pass='BASE' cull=1\nclasses=1 language=1 error='Hidden/InternalErrorShader' errorParsed=1 material='Burnt Oak' shader='Custom/Wood' "
        "supported=1 burn=0.5 keyword=1 mapped=1\nreleased=1 removed=1\n$");
    std::filesystem::remove_all(root);
}
} // namespace shader_services_test
