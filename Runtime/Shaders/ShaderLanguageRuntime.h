#pragma once

#include "Runtime/Graphics/ShaderLanguage.h"

namespace Vantrel
{
class RuntimeShader;

// Run-time shaders are made under the Shader label (TALVO_NEW(RuntimeShader, kMemShader))
// and destroyed here; any other parsed shader was made with new.
void DestroyRuntimeShader(ParsedShader* shader);
} // namespace Vantrel

// Fills every operation of the run-time shaders (all but parsing, which the parser
// installs) into services; the player's composition root installs the result.
void FillRuntimeShaderServices(ShaderLanguageServices& services);
