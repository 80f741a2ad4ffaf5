/*
 * Runs one input through the builder's path: the agreement check, the expansion, then a parse of
 * the expanded text. A refused expansion passes when it leaves a message, and a successful one
 * when its text stays within the size limit.
 */
#include "Runtime/Shaders/Parser/Tests/Fuzz/ShaderVariantsFuzzTarget.h"

#include <string>

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/ShaderProgramAgreement.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

bool ExpandShaderVariantsInput(const uint8_t* data, size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    Vantrel::CompareDevicePrograms("fuzz", source);
    std::string stored, error;
    if (!Vantrel::ExpandShaderVariants(source, stored, error))
        return !error.empty();
    if (stored.size() > Vantrel::kMaxExpandedShaderBytes)
        return false;
    Vantrel::ShaderErrors errors;
    // The tree and the errors are dropped: expanded text that does not parse is no failure here.
    Vantrel::ParseTree::ParseShaderSource(stored.data(), stored.size(), 16, errors);
    return true;
}

void ShaderVariantsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitPropertyNameTable();
    InitShaderKeywords();
}

int ShaderVariantsFuzzOneInput(const uint8_t* data, size_t size)
{
    ExpandShaderVariantsInput(data, size);
    return 0;
}
