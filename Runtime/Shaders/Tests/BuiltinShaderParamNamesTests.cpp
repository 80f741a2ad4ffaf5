/*
 * Checks the two-way mapping between built-in shader parameter names and their numbers, for
 * per-draw matrices, matrices, vectors and textures. Fixed samples pin particular numbers, while
 * the loops over kKinds test whole tables through function pointers, so a rule is written once and
 * applied to all four kinds. The lookups depend on global lists that must be built beforehand; the
 * last test tears these down and builds them again, leaving them as the other tests need them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// One kind of built-in parameter: its count, with valid numbers running from 0 to count - 1, and
// the functions for both directions.
struct Kind
{
    const char* label;
    int count;
    const char* (*nameOf)(int);
    bool (*find)(const char*, int&);
};

const Kind kKinds[] = {
    {"instance matrix", kBuiltinInstanceMatrixParamCount, &GetBuiltinInstanceMatrixParamName,
     &FindBuiltinInstanceMatrixParam},
    {"matrix", kBuiltinMatrixParamCount, &GetBuiltinMatrixParamName, &FindBuiltinMatrixParam},
    {"vector", kBuiltinVectorParamCount, &GetBuiltinVectorParamName, &FindBuiltinVectorParam},
    {"texture", kBuiltinTextureParamCount, &GetBuiltinTextureParamName, &FindBuiltinTextureParam},
};
} // namespace

TEST(BuiltinShaderParamNames, NumbersGiveTheirNames)
{
    struct Case
    {
        const char* (*nameOf)(int);
        int number;
        const char* name;
    };
    // Many samples sit at the edges of runs: in the vector table the light colours start at 0,
    // positions fill 8 to 15 and attenuations end at 31. An entry inserted or removed ahead of a
    // sample shifts its number and fails here.
    const Case cases[] = {
        {&GetBuiltinInstanceMatrixParamName, 0, "glstate_matrix_mvp"},
        {&GetBuiltinInstanceMatrixParamName, 2, "_Object2World"},
        {&GetBuiltinInstanceMatrixParamName, 5, "glstate_matrix_invtrans_modelview0"},
        {&GetBuiltinMatrixParamName, 0, "talvo_MatrixV"},
        {&GetBuiltinMatrixParamName, 1, "glstate_matrix_projection"},
        {&GetBuiltinMatrixParamName, 5, "_World2Shadow"},
        {&GetBuiltinMatrixParamName, 16, "talvo_CameraInvProjection"},
        {&GetBuiltinVectorParamName, 0, "talvo_LightColor0"},
        {&GetBuiltinVectorParamName, 8, "talvo_LightPosition0"},
        {&GetBuiltinVectorParamName, 15, "talvo_LightPosition7"},
        {&GetBuiltinVectorParamName, 31, "talvo_LightAtten7"},
        {&GetBuiltinVectorParamName, 32, "talvo_VertexLightParams"},
        {&GetBuiltinVectorParamName, 63, "talvo_SHAr"},
        {&GetBuiltinVectorParamName, 70, "_Time"},
        {&GetBuiltinVectorParamName, 88, "talvo_CameraWorldClipPlanes0"},
        {&GetBuiltinVectorParamName, 107, "talvo_SpecCube0_HDR"},
        {&GetBuiltinVectorParamName, 115, "talvo_BillboardNormal"},
        {&GetBuiltinVectorParamName, 116, "talvo_BillboardTangent"},
        {&GetBuiltinVectorParamName, 117, "talvo_BillboardCameraParams"},
        {&GetBuiltinTextureParamName, 0, "white"},
        {&GetBuiltinTextureParamName, 8, "blackCube"},
        {&GetBuiltinTextureParamName, 23, "_PlanarReflectionTex2"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.nameOf(c.number), c.name) << c.number;
}

TEST(BuiltinShaderParamNames, NumbersOutsideAKindGiveTheEmptyName)
{
    for (const Kind& kind : kKinds)
    {
        // -1 and count are the nearest invalid numbers on either side, which catches an off-by-one
        // bound; the third value lies far past the end of each table.
        EXPECT_STREQ(kind.nameOf(-1), "") << kind.label;
        EXPECT_STREQ(kind.nameOf(kind.count), "") << kind.label;
        EXPECT_STREQ(kind.nameOf(0x3FFFFFFF), "") << kind.label;
    }
}

// Every name of every kind is non-empty, found again under its own number, and not a
// name of another kind (a name must classify as exactly one built-in).
TEST(BuiltinShaderParamNames, EveryNameLooksUpToItsNumberInItsKindOnly)
{
    // Lists that are not built make the lookups fail, so the test stops here rather than report
    // each name.
    ASSERT_TRUE(AreBuiltinParamNameTablesInitialized());
    for (const Kind& kind : kKinds)
    {
        for (int number = 0; number < kind.count; ++number)
        {
            const char* name = kind.nameOf(number);
            ASSERT_NE(name, nullptr);
            ASSERT_STRNE(name, "") << kind.label << " " << number;
            // Starts at -1, which is no valid number, so a lookup that returns true without
            // writing fails even for number 0.
            int found = -1;
            EXPECT_TRUE(kind.find(name, found)) << name;
            EXPECT_EQ(found, number) << name;
            for (const Kind& other : kKinds)
            {
                // The per-draw matrices are a separate binding list, not a property kind.
                if (&other == &kind || other.find == &FindBuiltinInstanceMatrixParam ||
                    kind.find == &FindBuiltinInstanceMatrixParam)
                    continue;
                int ignored = -1;
                EXPECT_FALSE(other.find(name, ignored)) << name << " is also a " << other.label;
            }
        }
    }
}

TEST(BuiltinShaderParamNames, AliasesFindExistingNumbers)
{
    struct Case
    {
        bool (*find)(const char*, int&);
        const char* name;
        int number;
    };
    // An alias gives the first number of its run plus the light or shadow index: positions start
    // at 8, so light 3 is 8 + 3 = 11, and shadow matrix 3 is 5 + 3 = 8. The shadow name without a
    // digit means the same entry as the one ending in 0.
    const Case cases[] = {
        {&FindBuiltinVectorParam, "glstate_light0_diffuse", 0},
        {&FindBuiltinVectorParam, "glstate_light3_diffuse", 3},
        {&FindBuiltinVectorParam, "glstate_light0_position", 8},
        {&FindBuiltinVectorParam, "glstate_light3_position", 11},
        {&FindBuiltinVectorParam, "glstate_light0_attenuation", 24},
        {&FindBuiltinVectorParam, "glstate_light2_attenuation", 26},
        {&FindBuiltinVectorParam, "glstate_light0_spotDirection", 16},
        {&FindBuiltinVectorParam, "glstate_light3_spotDirection", 19},
        {&FindBuiltinMatrixParam, "talvo_World2Shadow", 5},
        {&FindBuiltinMatrixParam, "talvo_World2Shadow0", 5},
        {&FindBuiltinMatrixParam, "talvo_World2Shadow1", 6},
        {&FindBuiltinMatrixParam, "talvo_World2Shadow3", 8},
    };
    for (const Case& c : cases)
    {
        int number = -1;
        EXPECT_TRUE(c.find(c.name, number)) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

TEST(BuiltinShaderParamNames, LookupsAreExactAndCaseSensitive)
{
    // Covers wrong case, a trailing space, a shortened and a lengthened name, a light index of 4,
    // which has no alias, and null, which a lookup must accept and answer with false.
    const char* misses[] = {"", "_time", "_Time ", "_Tim", "_Time0", "glstate_light4_diffuse", "White", nullptr};
    for (const char* name : misses)
    {
        // The marker value shows that a failed lookup leaves the output untouched; both calls
        // share it, so a write by either is seen.
        int number = 1234;
        EXPECT_FALSE(FindBuiltinVectorParam(name, number)) << (name ? name : "(null)");
        EXPECT_FALSE(FindBuiltinTextureParam(name, number)) << (name ? name : "(null)");
        EXPECT_EQ(number, 1234);
    }
    int number = -1;
    EXPECT_FALSE(FindBuiltinMatrixParam("glstate_matrix_mvp", number)) << "a per-draw matrix, not a matrix parameter";
    EXPECT_TRUE(FindBuiltinInstanceMatrixParam("glstate_matrix_mvp", number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(FindBuiltinInstanceMatrixParam("talvo_MatrixV", number));
}

// The lists are built by the property-name table's initialiser and released by its
// clean-up; lookups answer false in between, the number-to-name calls keep working.
TEST(BuiltinShaderParamNames, ListsFollowThePropertyNameTable)
{
    // The table is global, so it has to be rebuilt before the test ends. The checks in between use
    // EXPECT, which carries on after a failure and so still reaches InitPropertyNameTable.
    CleanupPropertyNameTable();
    EXPECT_FALSE(AreBuiltinParamNameTablesInitialized());
    int number = -1;
    EXPECT_FALSE(FindBuiltinVectorParam("_Time", number));
    EXPECT_STREQ(GetBuiltinVectorParamName(70), "_Time");

    InitPropertyNameTable();
    EXPECT_TRUE(AreBuiltinParamNameTablesInitialized());
    EXPECT_TRUE(FindBuiltinVectorParam("_Time", number));
    EXPECT_EQ(number, 70);
}
