#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/Shaders/Parser/ShaderParseTree.h"

namespace Vantrel
{
namespace ParseTree
{
// Parses shader text (not zero-terminated; a leading UTF-8 byte-order mark is skipped).
// Sub-programs written for another platform than renderer are left out. Every message
// goes to errors with its line; null when the text does not parse. declaredName, when
// given, receives the name the text declared, also when the parse then failed.
// Each call has its own scanner and parser state: calls may run on any thread at once.
std::unique_ptr<ParsedShader> ParseShaderSource(const char* text, size_t length, int32_t renderer,
                                                ShaderErrors& errors, std::string* declaredName = nullptr);

// Whether a sub-program's platform text rules it out for renderer: false without a text and
// for a renderer that filters nothing (Metal, for one); the OpenGL ES renderers keep the
// texts whose space-separated words hold one of the names their caps registered as a whole
// word ("gles3" and "gles3 " for "gles3 ", never "gles").
bool IsSubProgramForOtherPlatform(int32_t renderer, const char* platformText);
} // namespace ParseTree
} // namespace Vantrel
