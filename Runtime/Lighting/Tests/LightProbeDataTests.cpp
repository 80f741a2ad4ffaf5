// The scene's light probes: the walk to the cell around a position, inner and outer cell
// weights, baked and real-time coefficients, the probe-set lookup, the renderer's probe
// queries through the lighting manager, and light-probe data that does not hold together.
#include <gtest/gtest.h>

// The scene manager's header first: it keeps the loading declarations in order.
#include "Runtime/Scene/RuntimeSceneManager.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/Fuzz/LightProbesFieldsFuzzTarget.h"
#include "Runtime/Lighting/Tests/LightProbeCellBuilder.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace light_probe_data_test
{
namespace
{
// The vector is a function-local static, so it is built on first use and outlives each test. SetUp
// clears it, and a test that checks exact messages clears it again just before the call it
// watches.
std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> logged;
    return logged;
}

// The log type is ignored, so a warning or a plain message counts as much as an error. Tests that
// expect an empty log therefore expect complete silence.
void CaptureProbeLog(const char* message, const char*, LogType, bool)
{
    ProbeLog().push_back(message);
}

SphericalHarmonicsL2 Flat(float r, float g, float b)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbient(ColorRGBAf(r, g, b, 1.0f));
    return sh;
}

// A probe-lit record with the probe anchor of the renderer component.
class ProbeLitRecord : public BaseRenderer
{
public:
    ProbeLitRecord() : BaseRenderer(1) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override {}
};

// SetUp and TearDown bracket every test with a fresh object model. Objects made through the
// helpers belong to the fixture, so tests use the pointers freely but must not destroy them.
class LightProbeDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model comes up first, then both classes are registered, and only then do the
        // engine classes and the class init callbacks run. TearDown undoes this in the opposite
        // sense: objects, class cleanup, object model.
        InitializeObjectModel();
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>,
                               &LightmapSettings::InitializeClass, nullptr, &LightmapSettings::CleanupClass);
        RegisterClassCallbacks(LightProbeData::kClassID, &RegisterLightProbeDataClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        RegisterBasicTypeConversions();
        // Messages from the previous test are dropped before the handler is attached, since the
        // log lives as long as the process.
        ProbeLog().clear();
        RegisterLogHandler(&CaptureProbeLog);
    }

    void TearDown() override
    {
        // The slot is emptied before the loop below destroys the objects, because the manager in
        // it may be one of them. This also covers a test that left early through a failed ASSERT.
        SetGameManager(kLightmapSettingsManagerSlot, nullptr);
        UnregisterLogHandler(&CaptureProbeLog);
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        ClearConversionFunctions();
    }

    // The object is entered in m_Made at once, so it is destroyed even when the calling test stops
    // early. It starts with a name and no probe data.
    LightProbeData* MakeProbes(const char* name = "Probes")
    {
        auto* probes = static_cast<LightProbeData*>(
            CreateObjectOfClass(LightProbeData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        probes->SetName(name);
        m_Made.push_back(probes);
        return probes;
    }

    // One tetrahedron (probes 0 to 3 at the origin and the unit axes) closed by four outer
    // cells, in four colours.
    LightProbeData* MakeSingleCell()
    {
        // Probe 3 is the origin, so the edge vectors from it are the unit axes and the inner
        // matrix is the identity. The weights of a point p are simply (x, y, z, 1 - x - y - z),
        // which makes expected values easy to work out by hand. The inner cell is cell 0 and the
        // outer cells are 1 to 4.
        LightProbeData* probes = MakeProbes();
        light_probe_cells::Build(*probes,
                                 {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
                                 {{0, 1, 2, 3}},
                                 {Flat(1, 0, 0), Flat(0, 1, 0), Flat(0, 0, 1), Flat(1, 1, 1)});
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer.
        EXPECT_TRUE(probes->ValidateData());
        return probes;
    }

    // These are the objects TearDown destroys, in the order they were made. An object created
    // without MakeProbes has to be pushed here by the test itself.
    std::vector<Object*> m_Made;
};

// This is for blended values, where products of weights and coefficients round. Values read from a
// single probe are compared with == in the tests.
void ExpectSH(const SphericalHarmonicsL2& expected, const SphericalHarmonicsL2& actual, const char* what)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], actual.sh[i], 1e-5f) << what << " coefficient " << i;
}

// A tolerance of 0 demands equal values, which suits weights that are set to constants and not
// computed.
void ExpectWeights(const float expected[4], const float actual[4], float tolerance, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " weight " << i;
}
} // namespace

// The suite is named after the class it tests; the engine class is ::LightProbeData here.
namespace suites
{
using LightProbeData = LightProbeDataTest;

// Both cases lack cells, so there is nowhere to walk. The second has valid probes and still has to
// give the same zero result as the first.
TEST_F(LightProbeData, WithoutCellsOrProbesNothingIsBlendedAndTheHintIsDropped)
{
    struct Case
    {
        const char* name;
        bool withProbes;
    };
    for (const Case& c : {Case{"no data", false}, Case{"probes without cells", true}})
    {
        ::LightProbeData* probes = MakeProbes(c.name);
        if (c.withProbes)
        {
            // The three arrays need the same length, because ValidateData refuses hull rays or
            // coefficients whose count differs from the number of positions. Having no cells is
            // valid.
            probes->GetPositions().assign(3, Vector3f(1, 2, 3));
            probes->GetHullRays().assign(3, Vector3f(0, 1, 0));
            probes->GetBakedCoefficients().assign(3, Flat(1, 1, 1));
            ASSERT_TRUE(probes->ValidateData());
        }
        // The hint, weights and result start at values the call must not leave behind, so an
        // output that was never written shows up as a failure.
        int32_t hint = 7;
        float weights[4] = {5, 5, 5, 5};
        SphericalHarmonicsL2 out = Flat(9, 9, 9);
        probes->Interpolate(Vector3f(1, 2, 3), hint, weights, out, 1.0f);
        EXPECT_EQ(-1, hint) << c.name;
        const float zero[4] = {0, 0, 0, 0};
        ExpectWeights(zero, weights, 0.0f, c.name);
        EXPECT_EQ(SphericalHarmonicsL2(), out) << c.name;
        EXPECT_EQ(0, probes->GetTetrahedronCount());
    }
    // No lighting manager: no probes, and a probe-lit renderer uses none.
    EXPECT_EQ(nullptr, GetLightProbes());
    ProbeLitRecord renderer;
    // Usage 1 and usage 2 read the arguments differently: (true, 0) is enough for the first and
    // not for the second, which answers true for (false, 1). The indices 0xFFFF and 0xFFFE leave
    // the renderer probe-lit, while 3 makes it lightmapped.
    renderer.m_LightProbeUsage = 1;
    renderer.m_LightmapIndex = 0xFFFF;
    EXPECT_FALSE(renderer.UsesLightProbes(false, 0));
    EXPECT_TRUE(renderer.UsesLightProbes(true, 0));
    renderer.m_LightmapIndex = 3;
    EXPECT_FALSE(renderer.UsesLightProbes(true, 1)) << "lightmapped";
    renderer.m_LightmapIndex = 0xFFFE;
    renderer.m_LightProbeUsage = 2;
    EXPECT_FALSE(renderer.UsesLightProbes(true, 0));
    EXPECT_TRUE(renderer.UsesLightProbes(false, 1));
}

// The points lie inside the cell or on its border. A weight of exactly zero has to count as
// inside, or the walk would leave cell 0 for an outer cell and the hint check would fail.
TEST_F(LightProbeData, AnInnerCellBlendsItsFourProbesByBarycentricWeights)
{
    ::LightProbeData* probes = MakeSingleCell();
    struct Case
    {
        Vector3f position;
        float weights[4];
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), {0, 0, 0, 1}},                   // exactly at probe 3
        {Vector3f(1, 0, 0), {1, 0, 0, 0}},                   // at probe 0
        {Vector3f(0.25f, 0.25f, 0.25f), {0.25f, 0.25f, 0.25f, 0.25f}},
        {Vector3f(0.5f, 0.0f, 0.5f), {0.5f, 0, 0.5f, 0}},     // on an edge
    };
    // For (0.5, 0, 0.5) the weights are (0.5, 0, 0.5, 0): red is 0.5 + 0, green 0 + 0 and blue 0.5
    // + 0. White probe 3 adds its weight to all three channels.
    for (const Case& c : cases)
    {
        int32_t hint = 0;
        float weights[4];
        SphericalHarmonicsL2 out;
        probes->Interpolate(c.position, hint, weights, out, 1.0f);
        EXPECT_EQ(0, hint);
        ExpectWeights(c.weights, weights, 1e-6f, "inner");
        // Red from probes 0 and 3, green from 1 and 3, blue from 2 and 3.
        EXPECT_NEAR(c.weights[0] + c.weights[3], out.GetCoefficient(0, 0), 1e-6f);
        EXPECT_NEAR(c.weights[1] + c.weights[3], out.GetCoefficient(1, 0), 1e-6f);
        EXPECT_NEAR(c.weights[2] + c.weights[3], out.GetCoefficient(2, 0), 1e-6f);
    }
}

// The cells are written by hand instead of through Build, so the rays are parallel and each
// polynomial can be chosen freely. The first part tests the step back into the hull, the second
// the root that is picked for points outside.
TEST_F(LightProbeData, OuterCellsSendInnerPointsInwardAndExtrapolateAlongTheirPolynomial)
{
    // A hull triangle in the plane z = 0, facing +z, with rays straight up; cell 1 is the
    // inner cell below it.
    ::LightProbeData* probes = MakeProbes();
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                                             Vector3f(0, 0, -1)};
    probes->GetPositions().assign(positions.begin(), positions.end());
    // Every probe needs a ray for the data to validate, so probe 3 gets one as well although it
    // lies under the face.
    probes->GetHullRays().assign(4, Vector3f(0, 0, 1));
    const std::vector<SphericalHarmonicsL2> colours = {Flat(1, 0, 0), Flat(0, 1, 0), Flat(0, 0, 1), Flat(1, 1, 1)};
    probes->GetBakedCoefficients().assign(colours.begin(), colours.end());
    LightProbeTetrahedron outer;
    // The last index of an outer cell is no probe but the kind of its polynomial: -2 for
    // quadratic, -1 for cubic.
    outer.probes[0] = 0, outer.probes[1] = 1, outer.probes[2] = 2, outer.probes[3] = -2;
    // The side neighbours point back at cell 0 itself. They only have to be valid indices here,
    // since the tested point leaves through neighbour 3.
    outer.neighbours[0] = outer.neighbours[1] = outer.neighbours[2] = 0;
    outer.neighbours[3] = 1;
    LightProbeTetrahedron inner;
    inner.probes[0] = 0, inner.probes[1] = 1, inner.probes[2] = 2, inner.probes[3] = 3;
    light_probe_cells::InnerCellMatrix(probes->GetPositions()[0], probes->GetPositions()[1],
                                       probes->GetPositions()[2], probes->GetPositions()[3], inner.matrix);
    // Only neighbour 3, across the face opposite probe 3, describes the real geometry. The other
    // entries just need to be in range.
    inner.neighbours[0] = inner.neighbours[1] = inner.neighbours[2] = inner.neighbours[3] = 0;
    const LightProbeTetrahedron cells[2] = {outer, inner};
    probes->GetTetrahedra().assign(cells, cells + 2);
    ASSERT_TRUE(probes->ValidateData());
    // The winding decides which side counts as outside. Here (h2 - h0) x (h1 - h0) is (1, 0, 0) x
    // (0, 1, 0) = (0, 0, 1); with probes 1 and 2 exchanged the normal would point into the hull.
    ASSERT_GT(Dot(Vector3f(0, 0, 1), Cross(probes->GetPositions()[2] - probes->GetPositions()[0],
                                            probes->GetPositions()[1] - probes->GetPositions()[0])),
              0.0f)
        << "the triangle faces +z";

    // Behind the hull face (inside the hull): (0, 0, 0, -1), and the walk moves on to
    // neighbour 3, where the point is found.
    float weights[4];
    probes->GetOuterCellWeights(Vector3f(0.2f, 0.2f, -0.1f), probes->GetTetrahedra()[0], weights);
    // The single negative weight sits in slot 3, the slot whose neighbour is the inner cell, so
    // the ordinary step across a negative weight leads inwards.
    const float inward[4] = {0, 0, 0, -1};
    ExpectWeights(inward, weights, 0.0f, "behind the face");
    // The walk starts in the outer cell. In cell 1 the offset from probe 3 is (0.2, 0.2, 0.9),
    // which gives the weights (0.5, 0.2, 0.2, 0.1); none is negative, so it stops there.
    int32_t hint = 0;
    probes->FindTetrahedron(Vector3f(0.2f, 0.2f, -0.1f), hint, weights);
    EXPECT_EQ(1, hint);

    struct Case
    {
        const char* name;
        int32_t kind;       // the fourth probe index: -1 cubic, -2 quadratic
        float abc[3];       // the polynomial's coefficients, from the offset column
        float expectedT;    // where the triangle meets the point
    };
    // The first case has no solution for t, as the polynomial is the constant 5, and must answer 0
    // without dividing by zero. Where there are several real roots the largest is wanted: 2 out of
    // -2 and 2, and 3 out of 1, 2 and 3.
    const Case cases[] = {
        // a = b = 0: t = 0, the hull triangle itself.
        {"quadratic, a = b = 0", -2, {0.0f, 0.0f, 5.0f}, 0.0f},
        // a = 0, b = 2, c = -3: t = 1.5.
        {"quadratic, linear", -2, {0.0f, 2.0f, -3.0f}, 1.5f},
        // t^2 - 4 = 0 as a t^2 + b t + c: t = 2.
        {"quadratic, two roots", -2, {1.0f, 0.0f, -4.0f}, 2.0f},
        // (t - 1)(t - 2)(t - 3): three real roots (delta < 0); the trigonometric branch gives 3.
        {"cubic, delta < 0", -1, {-6.0f, 11.0f, -6.0f}, 3.0f},
        // t^3 - 8: delta >= 0, the one real root 2.
        {"cubic, delta >= 0", -1, {0.0f, 0.0f, -8.0f}, 2.0f},
    };
    // The point has to be in front of the face (z above 0). Behind it the weights would be (0, 0,
    // 0, -1) and the polynomial would not be tested.
    const Vector3f point(0.3f, 0.2f, 0.7f);
    for (const Case& c : cases)
    {
        // This is a reference into the asset's own array, so the edits below change the cell the
        // call reads. Each case overwrites all that the previous one set.
        LightProbeTetrahedron& cell = probes->GetTetrahedra()[0];
        cell.probes[3] = c.kind;
        // The first nine entries multiply the point and the last three are the constant part. With
        // the nine at zero the polynomial is the one in the table, whatever the point.
        std::fill(std::begin(cell.matrix), std::end(cell.matrix), 0.0f);
        cell.matrix[9] = c.abc[0];
        cell.matrix[10] = c.abc[1];
        cell.matrix[11] = c.abc[2];
        probes->GetOuterCellWeights(point, cell, weights);
        float expected[4] = {0, 0, 0, 0};
        // All rays are (0, 0, 1), so moving each corner by t along its ray lifts the whole
        // triangle by t. For t = 1.5 it lies in the plane z = 1.5.
        const Vector3f up(0, 0, c.expectedT);
        ComputeTriangleBarycentric(probes->GetPositions()[0] + up, probes->GetPositions()[1] + up,
                                   probes->GetPositions()[2] + up, point, expected);
        ExpectWeights(expected, weights, 1e-5f, c.name);
    }
}

// A probe's value is its baked part plus the scale times its real-time part, and either part may
// be absent. The real-time array has to hold one entry per probe, here 4.
TEST_F(LightProbeData, BakedAndRealtimeCoefficientsAddUpAndAWrongRealtimeSizeIsRefused)
{
    ::LightProbeData* probes = MakeSingleCell();
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.assign(4, Flat(0.5f, 0.25f, 0.0f));
    dynamic_array<SphericalHarmonicsL2> wrong(kMemTempAlloc);
    wrong.assign(3, Flat(7, 7, 7));

    // The refusal must change nothing: the read after it still gives the baked red alone, even
    // with a scale of 2.
    EXPECT_FALSE(probes->SetRealtimeSH(&wrong));
    SphericalHarmonicsL2 out;
    probes->GetProbeSH(0, out, 2.0f);
    EXPECT_EQ(Flat(1, 0, 0), out) << "no real-time part yet";
    EXPECT_TRUE(probes->SetRealtimeCoefficients(&realtime));
    EXPECT_FALSE(probes->SetRealtimeSH(&wrong)) << "the taken array stays";
    probes->GetProbeSH(0, out, 2.0f);
    // Red is 1 + 2 * 0.5 = 2 and green is 0 + 2 * 0.25 = 0.5.
    EXPECT_EQ(Flat(2, 0.5f, 0), out);

    // Past the baked coefficients only the real-time part is left.
    probes->GetBakedCoefficients().resize(2);
    // Only probes 0 and 1 keep a baked value, so the white of probe 3 is gone and 2 * (0.5, 0.25,
    // 0) is left.
    probes->GetProbeSH(3, out, 2.0f);
    EXPECT_EQ(Flat(1, 0.5f, 0), out);
    probes->GetProbeSH(9, out, 2.0f);
    EXPECT_EQ(SphericalHarmonicsL2(), out) << "past both";
    // A negative index is treated like one past the end. The result is set to zero and does not
    // keep what an earlier call put there.
    probes->GetProbeSH(-1, out, 2.0f);
    EXPECT_EQ(SphericalHarmonicsL2(), out);

    // Dropping them is always taken.
    EXPECT_TRUE(probes->SetRealtimeSH(nullptr));
    // Probe 3 lost its baked value with the resize above and its real-time value just now, so
    // nothing remains to add.
    probes->GetProbeSH(3, out, 2.0f);
    EXPECT_EQ(SphericalHarmonicsL2(), out);
}

TEST_F(LightProbeData, TheProbeSetLookupSortsByBothWordsAndFindsEqualIdentifiers)
{
    ::LightProbeData* probes = MakeProbes();
    // The records are out of order on purpose. Two share the first word and differ in the second,
    // two are fully equal, and one has all bits set in its first word, which would sort before the
    // others if the words were compared as signed numbers.
    const struct
    {
        Hash128 id;
        int32_t first;
    } records[] = {{Hash128(2, 0), 10}, {Hash128(1, 5), 20}, {Hash128(1, 3), 30}, {Hash128(7, 7), 40},
                   {Hash128(7, 7), 50}, {Hash128(0xFFFFFFFFFFFFFFFFull, 1), 60}};
    for (const auto& record : records)
    {
        LightProbeSetRecord set;
        set.identifier = record.id;
        set.firstProbe = record.first;
        probes->GetProbeSets().push_back(set);
    }
    // The lookup does not search the records themselves. Until it is rebuilt it answers -1 even
    // for a set that is in the list, so each change to the list needs a rebuild.
    EXPECT_EQ(-1, probes->FindProbeSetOffset(Hash128(2, 0))) << "not built yet";
    probes->RebuildProbeSetMapping();
    EXPECT_EQ(10, probes->FindProbeSetOffset(Hash128(2, 0)));
    EXPECT_EQ(20, probes->FindProbeSetFirstProbe(Hash128(1, 5)));
    EXPECT_EQ(30, probes->FindProbeSetOffset(Hash128(1, 3)));
    EXPECT_EQ(60, probes->FindProbeSetOffset(Hash128(0xFFFFFFFFFFFFFFFFull, 1))) << "unsigned words";
    // Which of two equal identifiers is found is not fixed, so both answers are accepted.
    const int32_t equal = probes->FindProbeSetOffset(Hash128(7, 7));
    EXPECT_TRUE(equal == 40 || equal == 50) << equal;
    // (1, 4) falls between two stored identifiers with the same first word, and (8, 0) between two
    // different first words. Both searches end next to a real entry and must not return it.
    EXPECT_EQ(-1, probes->FindProbeSetOffset(Hash128(1, 4)));
    EXPECT_EQ(-1, probes->FindProbeSetOffset(Hash128(8, 0)));
    probes->GetProbeSets().clear();
    // Rebuilding from an empty list has to drop the old entries, or the identifier found before
    // would still be answered.
    probes->RebuildProbeSetLookup();
    EXPECT_EQ(-1, probes->FindProbeSetOffset(Hash128(2, 0)));
}

// The walk is compared with a plain test of every inner cell. The lattice has 6 * 5 * 5 = 150
// probes and 5 * 4 * 4 cubes of six tetrahedra, 480 inner cells in all.
TEST_F(LightProbeData, TheWalkFindsTheCellABruteForceSearchFinds)
{
    const light_probe_cells::Lattice lattice = light_probe_cells::MakeLattice(6, 5, 5, 1.0f, 0.1f, 1234u);
    ::LightProbeData* probes = MakeProbes();
    light_probe_cells::Build(*probes, lattice.positions, lattice.tetrahedra, lattice.coefficients);
    ASSERT_TRUE(probes->ValidateData());
    // Build puts the inner cells before the outer ones, so the indices below this count are
    // exactly the inner cells.
    const int32_t innerCount = static_cast<int32_t>(lattice.tetrahedra.size());

    std::mt19937 random(99);
    // The lattice spans 0 to 5 in x and 0 to 4 in y and z, and its border moves by at most 0.1.
    // Staying 0.4 away from it keeps every point inside the hull, where one inner cell must
    // contain it.
    std::uniform_real_distribution<float> x(0.4f, 4.6f), yz(0.4f, 3.6f);
    // The range covers outer cells too, so some walks start outside the hull and first have to
    // step in.
    std::uniform_int_distribution<int32_t> anyCell(0, probes->GetTetrahedronCount() - 1);
    int32_t hint = 0;
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f p(x(random), yz(random), yz(random));
        // Half the lookups start from the last cell (a renderer's own hint), half anywhere.
        if (i % 2 == 0)
            hint = anyCell(random);
        float weights[4];
        SphericalHarmonicsL2 out;
        probes->Interpolate(p, hint, weights, out, 1.0f);

        int32_t brute = -1;
        float bruteWeights[4] = {};
        for (int32_t c = 0; c < innerCount && brute < 0; ++c)
        {
            int32_t start = c;
            float w[4];
            // One step of the walk from c computes c's own weights.
            const LightProbeTetrahedron& cell = probes->GetTetrahedra()[static_cast<size_t>(c)];
            // The inner matrix works on the offset from the cell's fourth probe, so that probe has
            // to be subtracted before the product.
            const Vector3f d = p - lattice.positions[static_cast<size_t>(cell.probes[3])];
            for (int k = 0; k < 3; ++k)
                w[k] = cell.matrix[k] * d.x + cell.matrix[3 + k] * d.y + cell.matrix[6 + k] * d.z;
            // The fourth weight is what the other three leave of 1, so the weights add up to 1
            // without a fourth matrix row.
            w[3] = 1.0f - w[0] - w[1] - w[2];
            if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
            {
                brute = start;
                std::copy(w, w + 4, bruteWeights);
            }
        }
        ASSERT_GE(brute, 0) << "inside the lattice";
        EXPECT_EQ(brute, hint) << "point " << i;
        ExpectWeights(bruteWeights, weights, 1e-5f, "walk");
    }
}

// Validation checks that neighbours are in range, not that they lead anywhere. The walk itself
// therefore has to end on a graph with cycles.
TEST_F(LightProbeData, TheWalkStaysInTheCellsWhateverTheHintAndTheNeighbours)
{
    // Neighbour graphs that never reach the point: two cells facing each other, a ring of
    // three, a cell that is its own neighbour. The walk stops and leaves a cell's index.
    ::LightProbeData* probes = MakeSingleCell();
    const std::vector<std::vector<std::array<int32_t, 4>>> graphs = {
        {{1, 1, 1, 1}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}},
    };
    // The cell is copied by value because the array it comes from is replaced inside the loop.
    const LightProbeTetrahedron base = probes->GetTetrahedra()[0];
    for (const auto& graph : graphs)
    {
        std::vector<LightProbeTetrahedron> cells;
        // Every cell of a graph is the same tetrahedron with other neighbours. The point (50, -20,
        // 9) has the weights (50, -20, 9, -38) in each of them, so no step ever finds it.
        for (const auto& neighbours : graph)
        {
            LightProbeTetrahedron cell = base;
            std::copy(neighbours.begin(), neighbours.end(), cell.neighbours);
            cells.push_back(cell);
        }
        probes->GetTetrahedra().assign(cells.begin(), cells.end());
        ASSERT_TRUE(probes->ValidateData());
        // The hints are one below the range, the first cell, the last cell and one far past the
        // end. A hint may be stale or meaningless and must not be used as an index unchecked.
        for (int32_t hint : {-5, 0, static_cast<int32_t>(graph.size()) - 1, 1000})
        {
            int32_t h = hint;
            float weights[4];
            SphericalHarmonicsL2 out;
            probes->Interpolate(Vector3f(50, -20, 9), h, weights, out, 1.0f);
            // As long as there are cells the hint ends up as a valid index. Only data without
            // cells gives -1.
            EXPECT_GE(h, 0);
            EXPECT_LT(h, static_cast<int32_t>(graph.size()));
        }
    }
}

// Each case spoils one thing in a valid set of 5 cells and 4 probes. One bad entry empties the
// whole asset, so later queries meet either consistent data or none.
TEST_F(LightProbeData, DataThatDoesNotHoldTogetherIsRefusedWholeWithOneError)
{
    struct Case
    {
        const char* name;
        std::function<void(::LightProbeData&)> spoil;
        const char* message;
    };
    const float nan = std::nanf("");
    // Indices equal to the count are already outside: probe 4 of 4, cell 5 of 5. A negative index
    // is legal in the last slot of an outer cell, so the second case puts one in slot 0.
    const Case cases[] = {
        {"a probe outside", [](::LightProbeData& d) { d.GetTetrahedra()[0].probes[2] = 4; },
         "The light probes 'Spoilt' are refused: cell 0 names probe 4 of 4."},
        {"a negative inner probe", [](::LightProbeData& d) { d.GetTetrahedra()[1].probes[0] = -3; },
         "The light probes 'Spoilt' are refused: cell 1 names probe -3 of 4."},
        {"a neighbour outside", [](::LightProbeData& d) { d.GetTetrahedra()[3].neighbours[1] = 5; },
         "The light probes 'Spoilt' are refused: cell 3 names cell 5 of 5."},
        {"a hull ray short", [](::LightProbeData& d) { d.GetHullRays().resize(3); },
         "The light probes 'Spoilt' are refused: 3 hull rays for 4 probes."},
        {"a coefficient too many", [](::LightProbeData& d) { d.GetBakedCoefficients().push_back(Flat(1, 1, 1)); },
         "The light probes 'Spoilt' are refused: 5 probe coefficients for 4 probes."},
        {"a position not finite", [nan](::LightProbeData& d) { d.GetPositions()[2].y = nan; },
         "The light probes 'Spoilt' are refused: probe 2 is not at a finite place."},
        {"a matrix not finite", [](::LightProbeData& d) { d.GetTetrahedra()[2].matrix[10] = INFINITY; },
         "The light probes 'Spoilt' are refused: the matrix of cell 2 is not finite."},
    };
    for (const Case& c : cases)
    {
        ::LightProbeData* probes = MakeSingleCell();
        probes->SetName("Spoilt");
        ASSERT_EQ(5, probes->GetTetrahedronCount());
        c.spoil(*probes);
        // Only what AwakeAfterLoad logs is of interest. Comparing the whole list with one message
        // also fails when a second error follows the first.
        ProbeLog().clear();
        probes->AwakeAfterLoad(0);
        EXPECT_EQ(std::vector<std::string>{c.message}, ProbeLog()) << c.name;
        EXPECT_EQ(0, probes->GetTetrahedronCount()) << c.name;
        EXPECT_EQ(0, probes->GetProbeDataCount()) << c.name;
        // The point lies inside the former cell 0, so a zero result and a dropped hint show that
        // none of the refused data is still in use.
        int32_t hint = 3;
        SphericalHarmonicsL2 out;
        probes->InterpolateLightProbe(Vector3f(0.1f, 0.1f, 0.1f), hint, out, 1.0f);
        EXPECT_EQ(-1, hint);
        EXPECT_EQ(SphericalHarmonicsL2(), out);
    }
}

TEST_F(LightProbeData, TheStoredFormReadsBackThroughEveryReader)
{
    ::LightProbeData* stored = MakeSingleCell();
    LightProbeSetRecord set;
    set.identifier = Hash128(3, 4);
    set.firstProbe = 1;
    set.probeCount = 2;
    stored->GetProbeSets().push_back(set);
    // The bytes and the type tree both come from the same object, so the two readers below have to
    // arrive at the same fields.
    const dynamic_array<uint8_t> bytes = WriteFields(*stored);
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*stored, tree, 0);
    EXPECT_STREQ("LightProbes", tree.Root().Type());

    for (int reader = 0; reader < 2; ++reader)
    {
        ::LightProbeData* read = MakeProbes("other");
        if (reader == 0)
            ASSERT_TRUE(ReadFields(*read, bytes));
        else
            ReadFieldsWithTree(*read, tree, bytes);
        // Reading fills only the stored fields. The probe-set lookup is derived from them and is
        // built in this call, as the check on identifier (3, 4) shows.
        read->AwakeAfterLoad(0);
        EXPECT_STREQ("Probes", read->GetName());
        EXPECT_EQ(stored->GetTetrahedronCount(), read->GetTetrahedronCount());
        ASSERT_EQ(4, read->GetProbeCount());
        // Comparing raw memory requires the matrices to come back to the last bit, not merely
        // close.
        for (size_t c = 0; c < stored->GetTetrahedra().size(); ++c)
            EXPECT_EQ(0, std::memcmp(&stored->GetTetrahedra()[c], &read->GetTetrahedra()[c],
                                     sizeof(LightProbeTetrahedron)));
        EXPECT_EQ(stored->GetHullRays()[2], read->GetHullRays()[2]);
        EXPECT_EQ(Flat(0, 0, 1), read->GetBakedCoefficients()[2]);
        EXPECT_EQ(1, read->FindProbeSetOffset(Hash128(3, 4))) << "the lookup is built when loaded";
        EXPECT_TRUE(ProbeLog().empty());
    }
}

TEST_F(LightProbeData, RenderersGetProbeLightingThroughTheLightingManager)
{
    ::LightProbeData* probes = MakeSingleCell();
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.assign(4, Flat(0, 0, 1));
    ASSERT_TRUE(probes->SetRealtimeSH(&realtime));
    auto* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(settings);
    // The lighting manager supplies the scale for the real-time part, so a real-time blue of 1
    // adds 0.5 below.
    settings->GetGISettings().m_IndirectOutputScale = 0.5f;
    SetGameManager(kLightmapSettingsManagerSlot, settings);
    EXPECT_FALSE(settings->HasLightProbeTetrahedra()) << "no reference, no probes";
    EXPECT_EQ(nullptr, GetSceneLightProbes());

    // The reference resolves to the scene's light-probe asset.
    settings->GetLightProbesReference() = PPtr<LightProbes>(probes->GetInstanceID());
    EXPECT_EQ(probes, GetSceneLightProbes());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    EXPECT_TRUE(settings->HasLightProbeData());
    // What the render loops ask of the active scene.
    EXPECT_TRUE(SceneHasLightProbeTetrahedra());
    EXPECT_TRUE(SceneHasLightProbeData());

    // Blended at the bounds' centre (no anchor), real-time part at half.
    ProbeLitRecord renderer;
    renderer.m_LightProbeUsage = 1;
    renderer.m_LastLightProbeTetIndex = 3; // an outer cell: the walk starts there
    SphericalHarmonicsL2 out;
    ASSERT_TRUE(renderer.GetLightProbeSH(AABB(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 1, 1)), out));
    EXPECT_EQ(0, renderer.m_LastLightProbeTetIndex) << "the cell found is kept";
    // Weights (0.1, 0.1, 0.1, 0.7); probe 3 is white.
    ExpectSH(Flat(0.8f, 0.8f, 0.8f + 0.5f), out, "blended");

    // One probe used directly: the index the renderer holds.
    renderer.m_LightProbeUsage = 2;
    // With usage 2 the same field holds a probe index instead of a cell index. The bounds far
    // outside the hull show that no walk takes place: the result is green probe 1 plus half the
    // real-time blue.
    renderer.m_LastLightProbeTetIndex = 1;
    ASSERT_TRUE(renderer.GetLightProbeSH(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)), out));
    EXPECT_EQ(Flat(0, 1, 0.5f), out);
    renderer.m_LightProbeUsage = 0;
    EXPECT_FALSE(renderer.GetLightProbeSH(AABB(), out));

    // Without a loaded manager there are no probes to ask.
    SetGameManager(kLightmapSettingsManagerSlot, nullptr);
    // The usage goes back to 1 so that the false below comes from the empty manager slot and not
    // from usage 0.
    renderer.m_LightProbeUsage = 1;
    EXPECT_FALSE(renderer.GetLightProbeSH(AABB(), out));
    EXPECT_FALSE(SceneHasLightProbeTetrahedra());
    EXPECT_FALSE(SceneHasLightProbeData());
}
TEST_F(LightProbeData, FuzzSeedsRunThroughTheEntryAndKeepTheirProbes)
{
    FuzzSeeds seeds("Runtime/Lighting", "LightProbesFields");
    const light_probe_cells::Lattice lattice = light_probe_cells::MakeLattice(3, 3, 2, 1.0f, 0.1f, 7u);
    ::LightProbeData* lattice3 = MakeProbes("lattice");
    light_probe_cells::Build(*lattice3, lattice.positions, lattice.tetrahedra, lattice.coefficients);
    LightProbeSetRecord set;
    set.identifier = Hash128(11, 12);
    set.probeCount = 18;
    lattice3->GetProbeSets().push_back(set);
    ::LightProbeData* single = MakeSingleCell();
    // One tree serves both assets, because it describes the fields of the class and not the
    // contents of one object.
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*single, tree, 0);
    const float points[] = {0.2f, 0.2f, 0.2f, 5.0f, -3.0f, 0.5f, 1.5f, 1.5f, 0.5f, -1.0f, -1.0f, -1.0f};
    for (::LightProbeData* probes : {single, lattice3})
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*probes);
        for (uint8_t reader : {0, 2})
        {
            // An input is the reader byte, four bytes with the length of the fields, the fields,
            // and then four query points as twelve floats. The length tells the entry where the
            // fields end and the points begin.
            std::vector<uint8_t> input{reader};
            const uint32_t count = static_cast<uint32_t>(bytes.size());
            input.insert(input.end(), reinterpret_cast<const uint8_t*>(&count),
                         reinterpret_cast<const uint8_t*>(&count) + 4);
            input.insert(input.end(), bytes.begin(), bytes.end());
            input.insert(input.end(), reinterpret_cast<const uint8_t*>(points),
                         reinterpret_cast<const uint8_t*>(points) + sizeof(points));
            seeds.Add(std::string(probes->GetName()) + (reader == 0 ? "-stream" : "-tree"), input);
        }
    }
    ::LightProbeData* target = MakeProbes("target");
    for (const auto& seed : seeds.Get())
    {
        ProbeLog().clear();
        RunLightProbesFieldsFuzzInput(*target, tree, seed.second.data(), seed.second.size());
        // Refused data would leave 0 cells. The single cell gives 5, and the 3 x 3 x 2 lattice has
        // 24 inner cells plus its outer ones.
        EXPECT_GT(target->GetTetrahedronCount(), 4) << seed.first;
        EXPECT_TRUE(ProbeLog().empty()) << seed.first;
        // Cut short or with flipped bytes the entry still returns, with or without probes.
        std::mt19937 random(static_cast<uint32_t>(seed.second.size()));
        for (int round = 0; round < 100; ++round)
        {
            std::vector<uint8_t> input = seed.second;
            // At most 39 bytes are cut, fewer than the 48 bytes of points at the end, so the
            // fields keep their full length.
            input.resize(input.size() - random() % std::min<size_t>(input.size(), 40));
            // Flips start at byte 5, after the reader byte and the length, so the damage lands in
            // the fields or the points. The size check keeps the modulus above zero.
            for (int flip = 0; flip < 3 && input.size() > 5; ++flip)
                input[5 + random() % (input.size() - 5)] ^= static_cast<uint8_t>(1u << (random() % 8));
            RunLightProbesFieldsFuzzInput(*target, tree, input.data(), input.size());
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace suites
} // namespace light_probe_data_test
