// The halo and flare shaders the player ships parse in the shader language, with the one
// pass their managers apply and the names their managers look up.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
// The text player data stores: the file expanded as the data builder does.
std::string ReadShaderText(const char* file)
{
    std::string text, error;
    Vantrel::ReadShaderFileExpanded(std::string(TALVO_BUILTIN_SHADER_DIR "/") + file, text, error);
    return text;
}

TEST(EffectShaderTextTest, TheHaloAndFlareShadersParseWithOnePass)
{
    const struct
    {
        const char* file;
        const char* name;
    } cases[] = {{"Internal-Halo.shader", "Hidden/Internal-Halo"}, {"Internal-Flare.shader", "Hidden/Internal-Flare"}};
    for (const auto& c : cases)
    {
        const std::string text = ReadShaderText(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        Vantrel::ShaderErrors errors;
        std::string declared;
        // Renderer 16 keeps the sub-programs of every platform.
        auto parsed = Vantrel::ParseTree::ParseShaderSource(text.data(), text.size(), 16, errors, &declared);
        ASSERT_NE(nullptr, parsed) << c.file;
        EXPECT_EQ(c.name, declared);
        ASSERT_EQ(1u, parsed->subShaders.size());
        EXPECT_EQ(1u, parsed->subShaders[0]->passes.size()) << c.file;
    }
}
} // namespace
