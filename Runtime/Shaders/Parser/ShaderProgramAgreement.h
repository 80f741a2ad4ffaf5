#pragma once

#include <string>
#include <vector>

namespace Vantrel
{
// A shader file carries each pass's programs for every device side by side: the GLSL text
// (one program per keyword set, its stages under "#ifdef VERTEX" and "#ifdef FRAGMENT" in
// the "vp" block) and the Metal programs (one vertex program in "vp" and one fragment
// program in "fp" per keyword set, each with the parameter lines the device binds by). A
// GLSL change that the Metal side does not follow would draw with unbound or misplaced
// values on one device only, so the data builder refuses such a shader.
//
// For every pass: each keyword set of a GLSL program has one Metal vertex and one Metal
// fragment program; both declare the same vertex inputs (in order), the same constants
// (names and types in declaration order) and the same textures (names in order, cube maps
// as cube maps) as the GLSL's stage under that set's defines; each Metal program's
// parameter lines lay the constants out as its text does (every constant on a 16-byte
// row, a matrix on four) and name the inputs and textures its text declares. A Metal
// program whose keyword set has no GLSL program is reported too.
//
// One line per disagreement, naming the pass, the keyword set and what differs; empty
// when both agree. A condition in the GLSL of a form the check cannot evaluate (anything
// but "defined" names, numbers, "!", "&&" and "||") is reported rather than guessed.
std::vector<std::string> CompareDevicePrograms(const std::string& shaderName, const std::string& text);
} // namespace Vantrel
