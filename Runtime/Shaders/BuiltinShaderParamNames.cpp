/*
 * Maps built-in shader parameter names to numbers and back, separately for instance matrices,
 * matrices, vectors and textures. Number to name indexes constant arrays and works at any time.
 * Name to number searches sorted lists on the heap, which InitBuiltinParamNameTables builds from
 * those arrays plus the aliases and CleanupBuiltinParamNameTables frees. Until the lists are
 * built, and again after cleanup, each name lookup returns false.
 */
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Each list in number order, ending with an empty name.
const char* const kInstanceMatrixNames[] = {
    "glstate_matrix_mvp",
    "glstate_matrix_modelview0",
    "_Object2World",
    "_World2Object",
    "glstate_matrix_transpose_modelview0",
    "glstate_matrix_invtrans_modelview0",
    "",
};
// Six names and the empty end marker make seven entries. The check catches a missing or extra
// name, but not two names in swapped order.
static_assert(std::size(kInstanceMatrixNames) == kBuiltinInstanceMatrixParamCount + 1);

// A name's position is its number, so "_World2Shadow" is 5. Inserting or moving a name renumbers
// the ones after it, and the numbers in kMatrixAliases would have to follow.
const char* const kMatrixNames[] = {
    "talvo_MatrixV",
    "glstate_matrix_projection",
    "talvo_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "talvo_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "talvo_CameraProjection",
    "talvo_CameraInvProjection",
    "",
};
static_assert(std::size(kMatrixNames) == kBuiltinMatrixParamCount + 1);

// clang-format off
const char* const kVectorNames[] = {
    // 0 to 31: the eight lights' colours, positions, spot directions and attenuations.
    "talvo_LightColor0", "talvo_LightColor1", "talvo_LightColor2", "talvo_LightColor3",
    "talvo_LightColor4", "talvo_LightColor5", "talvo_LightColor6", "talvo_LightColor7",
    "talvo_LightPosition0", "talvo_LightPosition1", "talvo_LightPosition2", "talvo_LightPosition3",
    "talvo_LightPosition4", "talvo_LightPosition5", "talvo_LightPosition6", "talvo_LightPosition7",
    "talvo_SpotDirection0", "talvo_SpotDirection1", "talvo_SpotDirection2", "talvo_SpotDirection3",
    "talvo_SpotDirection4", "talvo_SpotDirection5", "talvo_SpotDirection6", "talvo_SpotDirection7",
    "talvo_LightAtten0", "talvo_LightAtten1", "talvo_LightAtten2", "talvo_LightAtten3",
    "talvo_LightAtten4", "talvo_LightAtten5", "talvo_LightAtten6", "talvo_LightAtten7",
    // 32
    "talvo_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "talvo_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "talvo_OrthoParams",
    "_LightPositionRange",
    "talvo_Ambient",
    "talvo_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData",
    "talvo_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "talvo_ShadowSplitSpheres0", "talvo_ShadowSplitSpheres1", "talvo_ShadowSplitSpheres2",
    "talvo_ShadowSplitSpheres3",
    "talvo_ShadowSplitSqRadii",
    "talvo_ShadowCascadeScales",
    "talvo_ShadowFadeCenterAndType",
    "talvo_LODFade",
    "talvo_LightmapST",
    "talvo_DynamicLightmapST",
    // 63: spherical-harmonics ambient
    "talvo_SHAr", "talvo_SHAg", "talvo_SHAb", "talvo_SHBr", "talvo_SHBg", "talvo_SHBb", "talvo_SHC",
    // 70: time
    "_Time", "_SinTime", "_CosTime", "_PiTime", "talvo_DeltaTime",
    // 75: four vertex lights packed by component
    "talvo_4LightPosX0", "talvo_4LightPosY0", "talvo_4LightPosZ0", "talvo_4LightAtten0",
    // 79: fog
    "talvo_FogStart", "talvo_FogEnd", "talvo_FogDensity", "talvo_FogColor", "talvo_FogParams",
    // 84
    "talvo_ColorSpaceGrey",
    "talvo_ColorSpaceDouble",
    "talvo_ColorSpaceLuminance",
    "talvo_NPOTScale",
    "talvo_CameraWorldClipPlanes0", "talvo_CameraWorldClipPlanes1", "talvo_CameraWorldClipPlanes2",
    "talvo_CameraWorldClipPlanes3", "talvo_CameraWorldClipPlanes4", "talvo_CameraWorldClipPlanes5",
    // 94
    "talvo_AmbientSky",
    "talvo_AmbientEquator",
    "talvo_AmbientGround",
    "talvo_ColorSpaceDielectricSpec",
    // 98: planar reflections
    "_PlanarReflection0", "_PlanarReflection1", "_PlanarReflection2",
    "_PlanarReflectionTangent0", "_PlanarReflectionTangent1", "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1", "_PlanarReflectionBiTangent2",
    // 107: reflection probes
    "talvo_SpecCube0_HDR", "talvo_SpecCube0_BoxMax", "talvo_SpecCube0_BoxMin", "talvo_SpecCube0_ProbePosition",
    "talvo_SpecCube1_HDR", "talvo_SpecCube1_BoxMax", "talvo_SpecCube1_BoxMin", "talvo_SpecCube1_ProbePosition",
    // 115: billboards
    "talvo_BillboardNormal",
    "talvo_BillboardTangent",
    "talvo_BillboardCameraParams",
    "",
};
// clang-format on
static_assert(std::size(kVectorNames) == kBuiltinVectorParamCount + 1);

// Both spellings have numbers of their own here instead of being aliases: "gray" is 3 and "grey"
// is 4, "grayscaleRamp" is 5 and "greyscaleRamp" is 6.
const char* const kTextureNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "talvo_Lightmap",
    "talvo_LightmapInd",
    "talvo_DynamicLightmap",
    "talvo_DynamicDirectionality",
    "talvo_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "talvo_RandomRotation16",
    "talvo_NHxRoughness",
    "talvo_SpecCube0",
    "talvo_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
    "",
};
static_assert(std::size(kTextureNames) == kBuiltinTextureParamCount + 1);

// An extra name that leads to an existing number. Aliases enter only the lookup lists, so number
// to name never returns one.
struct NameAlias
{
    const char* name;
    int number;
};

// Names older shaders still use for the first four fixed-function lights.
const NameAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

// "talvo_World2Shadow" and "talvo_World2Shadow0" both give 5, the number of "_World2Shadow"; the
// other three continue with 6 to 8.
const NameAlias kMatrixAliases[] = {
    {"talvo_World2Shadow", 5},  {"talvo_World2Shadow0", 5}, {"talvo_World2Shadow1", 6},
    {"talvo_World2Shadow2", 7}, {"talvo_World2Shadow3", 8},
};

// The name points at a string literal, so a list owns its array of entries but not the text.
struct NameEntry
{
    const char* name;
    int number;
};

// Null entries mark a list that is not built. The count includes aliases.
struct LookupList
{
    NameEntry* entries;
    int count;
};

// Constant initialisation makes these values valid before any static initialiser runs, so an early
// lookup finds an empty list and returns false.
constinit LookupList s_InstanceMatrixList = {nullptr, 0};
constinit LookupList s_MatrixList = {nullptr, 0};
constinit LookupList s_VectorList = {nullptr, 0};
constinit LookupList s_TextureList = {nullptr, 0};
constinit bool s_TablesBuilt = false;

// Needs an array of count + 1 entries, since names[count] is the empty end marker. For the 17
// matrices, both -1 and 17 give "".
const char* NameOf(const char* const* names, int count, int number)
{
    // The caller should pass a valid number; an invalid one reads as the list's end.
    if (number < 0 || number >= count)
        return names[count];
    return names[number];
}

// Merges names and aliases into one new array and sorts it. The list's previous array is not freed
// here, so the list must be empty on entry.
void BuildList(LookupList& list, const char* const* names, int count, const NameAlias* aliases, int aliasCount)
{
    // The matrix list gets 17 + 5 = 22 entries and the vector list 118 + 16 = 134. The end marker
    // is not counted, so an empty name is never found.
    const int total = count + aliasCount;
    auto* entries = static_cast<NameEntry*>(TALVO_MALLOC(kMemShader, sizeof(NameEntry) * static_cast<size_t>(total)));
    for (int i = 0; i < count; ++i)
        entries[i] = NameEntry{names[i], i};
    for (int i = 0; i < aliasCount; ++i)
        entries[count + i] = NameEntry{aliases[i].name, aliases[i].number};
    // FindInList searches with the same strcmp order; changing one comparison without the other
    // would make the binary search miss names.
    std::sort(entries, entries + total,
              [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    list.entries = entries;
    list.count = total;
}

void FreeList(LookupList& list)
{
    // Clearing the pointer after the free turns later lookups into plain misses instead of reads
    // of freed memory.
    TALVO_FREE(kMemShader, list.entries);
    list.entries = nullptr;
    list.count = 0;
}

// Writes number only on a match, so on false the caller's value is unchanged.
bool FindInList(const LookupList& list, const char* name, int& number)
{
    if (name == nullptr || list.entries == nullptr)
        return false;
    // The names of a list are distinct, so a binary search over the sorted list finds
    // the same entry as a walk from the front would.
    const NameEntry* begin = list.entries;
    const NameEntry* end = begin + list.count;
    // This yields the first entry not below the name, which may be a different one. Searching the
    // matrices for "_World2Shadow4" lands on "_WorldToCamera", and the equality test below rejects
    // it.
    const NameEntry* it = std::lower_bound(
        begin, end, name, [](const NameEntry& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    if (it == end || std::strcmp(it->name, name) != 0)
        return false;
    number = it->number;
    return true;
}

// Takes the array by reference so that the length comes from its type; a plain pointer would not
// compile.
template <size_t N>
constexpr int CountOf(const NameAlias (&)[N])
{
    return static_cast<int>(N);
}
} // namespace

const char* GetBuiltinInstanceMatrixParamName(int number)
{
    return NameOf(kInstanceMatrixNames, kBuiltinInstanceMatrixParamCount, number);
}

const char* GetBuiltinMatrixParamName(int number)
{
    return NameOf(kMatrixNames, kBuiltinMatrixParamCount, number);
}

// Number 32 gives "talvo_VertexLightParams"; 118, one past the last, gives "".
const char* GetBuiltinVectorParamName(int number)
{
    return NameOf(kVectorNames, kBuiltinVectorParamCount, number);
}

const char* GetBuiltinTextureParamName(int number)
{
    return NameOf(kTextureNames, kBuiltinTextureParamCount, number);
}

// No lock is taken here or in the lookups, so callers must keep building and cleanup from
// overlapping any other use of the lists.
void InitBuiltinParamNameTables()
{
    // A second build would overwrite the list pointers and leak the first arrays.
    if (s_TablesBuilt)
        return;
    BuildList(s_InstanceMatrixList, kInstanceMatrixNames, kBuiltinInstanceMatrixParamCount, nullptr, 0);
    BuildList(s_VectorList, kVectorNames, kBuiltinVectorParamCount, kVectorAliases, CountOf(kVectorAliases));
    BuildList(s_MatrixList, kMatrixNames, kBuiltinMatrixParamCount, kMatrixAliases, CountOf(kMatrixAliases));
    BuildList(s_TextureList, kTextureNames, kBuiltinTextureParamCount, nullptr, 0);
    s_TablesBuilt = true;
}

void CleanupBuiltinParamNameTables()
{
    if (!s_TablesBuilt)
        return;
    FreeList(s_InstanceMatrixList);
    FreeList(s_VectorList);
    FreeList(s_MatrixList);
    FreeList(s_TextureList);
    // Clearing the flag lets a later InitBuiltinParamNameTables build the lists again.
    s_TablesBuilt = false;
}

bool AreBuiltinParamNameTablesInitialized()
{
    return s_TablesBuilt;
}

// Searches this kind alone: "_Object2World" gives 2 here and is not found by
// FindBuiltinMatrixParam.
bool FindBuiltinInstanceMatrixParam(const char* name, int& number)
{
    return FindInList(s_InstanceMatrixList, name, number);
}

bool FindBuiltinMatrixParam(const char* name, int& number)
{
    return FindInList(s_MatrixList, name, number);
}

// An alias does not survive a round trip: "glstate_light0_position" gives 8, and
// GetBuiltinVectorParamName(8) returns "talvo_LightPosition0".
bool FindBuiltinVectorParam(const char* name, int& number)
{
    return FindInList(s_VectorList, name, number);
}

// The texture list has no aliases, so a number found here leads back to the same name.
bool FindBuiltinTextureParam(const char* name, int& number)
{
    return FindInList(s_TextureList, name, number);
}
