// The default UI shader's text: it parses, and its state reads the properties the canvas
// and masks set.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"

using namespace Vantrel::ParseTree;

TEST(DefaultUIShader, ParsesAndReadsTheCanvasProperties)
{
    // The text player data stores: the file expanded as the data builder does.
    std::string source, error;
    ASSERT_TRUE(Vantrel::ReadShaderFileExpanded(TALVO_BUILTIN_SHADER_DIR "/UI-Default.shader", source, error))
        << error;
    InitPropertyNameTable();
    Vantrel::ShaderErrors errors;
    std::unique_ptr<ParsedShader> shader = ParseShaderSource(source.data(), source.size(), 16, errors);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ("UI/Default", shader->name);
    ASSERT_EQ(1u, shader->subShaders.size());
    for (const char* name : {"_MainTex", "_TextureSampleAdd", "_UseClipRect", "_ClipRect", "_StencilRef",
                             "_StencilCompare", "_StencilPass", "_StencilReadMask", "_StencilWriteMask", "_ColorWriteMask", "_UiAlphaClip"})
    {
        bool declared = false;
        for (const ParsedProperty& property : shader->properties)
            declared = declared || property.name == name;
        EXPECT_TRUE(declared) << name;
    }
    // Stencil-writing mask variants turn the alpha-clip keyword on; the fragment program has a
    // variant for it.
    EXPECT_NE(std::string::npos, source.find("Keywords { \"TALVO_UI_ALPHACLIP\" }"));
    for (const char* used : {"talvo_GUIZTestMode", "_UseClipRect", "_ClipRect", "_TextureSampleAdd", "_MainTex"})
        EXPECT_NE(std::string::npos, source.find(used)) << used;
}
