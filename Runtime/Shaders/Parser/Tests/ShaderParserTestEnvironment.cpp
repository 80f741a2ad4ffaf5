#include <gtest/gtest.h>

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// Property names and keywords are interned by the parser's actions.
class ShaderParserEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InitPropertyNameTable();
        InitShaderKeywords();
    }
};

const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ShaderParserEnvironment());
} // namespace
