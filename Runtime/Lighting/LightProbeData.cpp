/*
 * Turns a position into blended probe lighting and checks the data this relies on. A load compares
 * the arrays with each other, empties them all when a check fails, and then builds a sorted
 * probe-set lookup. A query walks from a hinted cell through its neighbours, normally until no
 * weight is negative, and sums that cell's probes by weight, each probe being its baked
 * coefficients plus scaled real-time ones. The walk indexes cells, probes and hull rays unchecked,
 * so changed arrays need ValidateData before the next query, and changed probe sets need
 * RebuildProbeSetLookup before the next search.
 */
#include "Runtime/Lighting/LightProbeData.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool InRange(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

// Identifiers compare as two unsigned 64-bit words, the first word first.
bool ProbeSetIdentifierLess(const Hash128& a, const Hash128& b)
{
    if (a.u64[0] != b.u64[0])
        return a.u64[0] < b.u64[0];
    return a.u64[1] < b.u64[1];
}

// The real root of t^3 + a t^2 + b t + c = 0 that the outer cells extrapolate to, in
// double precision.
double SolveProbeCubic(double a, double b, double c)
{
    // Substituting t = x - A removes the square term and leaves x^3 + 3Bx + 2D = 0. A negative
    // delta means three distinct real roots.
    const double A = a / 3.0;
    const double B = b / 3.0 - A * A;
    const double C = B * B * B;
    const double D = A * A * A - A * b / 2.0 + c / 2.0;
    const double delta = C + D * D;
    if (delta >= 0.0)
    {
        const double u = std::cbrt(std::sqrt(delta) - D);
        // u is 0 only when B is too (then delta = D^2 and sqrt(delta) = D).
        return u - A - (u != 0.0 ? B / u : 0.0);
    }
    // With three real roots B is negative and q is (-B)^1.5, so u is sqrt(-B) and u - B / u is 2
    // sqrt(-B). phi / 3 stays within [0, pi / 3], which picks the largest root: for a = -6, b =
    // 11, c = -6 (roots 1, 2 and 3) A is -2, D is 0, and the result is 1 + 2 = 3.
    const double q = std::sqrt(-C);
    // Rounding can carry the cosine a hair outside [-1, 1].
    const double phi = std::acos(std::clamp(-D / q, -1.0, 1.0));
    const double u = std::cbrt(q);
    return (u - B / u) * std::cos(phi / 3.0) - A;
}

// The root of a t^2 + b t + c = 0 on the outward side, 0 when there is none.
float SolveProbeQuadratic(float a, float b, float c)
{
    // Without a usable square term the equation is linear, and the division by 2a below would not
    // work.
    if (std::fabs(a) < 0.00001f)
        return std::fabs(b) > 0.00001f ? -c / b : 0.0f;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0.0f;
    // This is the larger root for a > 0 and the smaller for a < 0. With 1, -3, 2 the discriminant
    // is 1 and the result is 2, not 1.
    return (std::sqrt(disc) - b) / (2.0f * a);
}
} // namespace

LightProbeData::LightProbeData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Tetrahedra(kMemDefault), m_HullRays(kMemDefault), m_ProbeSets(kMemDefault),
      m_Positions(kMemDefault), m_ProbeSetLookup(kMemDefault), m_BakedCoefficients(kMemDefault)
{
}

// The lookup and the real-time pointer are not stored: AwakeAfterLoad derives the first from
// m_ProbeSets, and SetRealtimeSH supplies the second at run time.
template <class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(LightProbeData)

void LightProbeData::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Validation has to come first: a refusal empties m_ProbeSets, and the lookup must be built
    // from what is left.
    ValidateData();
    RebuildProbeSetLookup();
}

// The reason string doubles as the stop flag: the loops go on only while it is empty, so the first
// problem found is the one reported. An asset whose arrays are all empty passes.
bool LightProbeData::ValidateData()
{
    const size_t probeCount = m_Positions.size();
    const size_t cellCount = m_Tetrahedra.size();
    std::string reason;
    // The counts are compared before the loops because the first loop indexes m_HullRays with
    // probe numbers.
    if (m_HullRays.size() != probeCount)
        reason = FormatString("%zu hull rays for %zu probes", m_HullRays.size(), probeCount).c_str();
    else if (m_BakedCoefficients.size() != probeCount)
        reason = FormatString("%zu probe coefficients for %zu probes", m_BakedCoefficients.size(), probeCount).c_str();
    for (size_t i = 0; reason.empty() && i < probeCount; ++i)
    {
        if (!IsFiniteVector(m_Positions[i]) || !IsFiniteVector(m_HullRays[i]))
            reason = FormatString("probe %zu is not at a finite place", i).c_str();
    }
    for (size_t c = 0; reason.empty() && c < cellCount; ++c)
    {
        const LightProbeTetrahedron& cell = m_Tetrahedra[c];
        // An outer cell's fourth index is a marker and not a probe, so it is left out of the range
        // test.
        const int probesUsed = cell.IsOuter() ? 3 : 4;
        for (int i = 0; reason.empty() && i < probesUsed; ++i)
        {
            if (!InRange(cell.probes[i], probeCount))
                reason = FormatString("cell %zu names probe %d of %zu", c, cell.probes[i], probeCount).c_str();
        }
        // Outer cells need four valid neighbours as well, since FindTetrahedron follows whichever
        // one the weights select.
        for (int i = 0; reason.empty() && i < 4; ++i)
        {
            if (!InRange(cell.neighbours[i], cellCount))
                reason = FormatString("cell %zu names cell %d of %zu", c, cell.neighbours[i], cellCount).c_str();
        }
        for (int i = 0; reason.empty() && i < 12; ++i)
        {
            if (!std::isfinite(cell.matrix[i]))
                reason = FormatString("the matrix of cell %zu is not finite", c).c_str();
        }
    }
    if (reason.empty())
        return true;

    ErrorString(FormatString("The light probes '%s' are refused: %s.", GetName(), reason.c_str()));
    // With no cells or positions left, Interpolate takes its no-data branch, so nothing indexes
    // into refused data.
    m_Tetrahedra.clear();
    m_HullRays.clear();
    m_Positions.clear();
    m_BakedCoefficients.clear();
    m_ProbeSets.clear();
    m_ProbeSetLookup.clear();
    m_RealtimeCoefficients = nullptr;
    return false;
}

void LightProbeData::InterpolateLightProbe(const Vector3f& position, int32_t& tetrahedronHint,
                                           SphericalHarmonicsL2& out, float realtimeScale) const
{
    float weights[4];
    Interpolate(position, tetrahedronHint, weights, out, realtimeScale);
}

void LightProbeData::GetLightProbeSH(int32_t probeIndex, SphericalHarmonicsL2& out, float realtimeScale) const
{
    GetProbeSH(probeIndex, out, realtimeScale);
}

void LightProbeData::Interpolate(const Vector3f& p, int32_t& hint, float weights[4], SphericalHarmonicsL2& out,
                                 float w) const
{
    // Cleared first, so that the early returns leave zero lighting and because AddTetrahedronSH
    // only adds to the result.
    out.SetZero();
    if (m_Tetrahedra.empty() || m_Positions.empty())
    {
        hint = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
        return;
    }
    FindTetrahedron(p, hint, weights);
    // A degenerate cell or a position that is not finite gives weights that blend nothing.
    for (int i = 0; i < 4; ++i)
    {
        if (!std::isfinite(weights[i]))
            return;
    }
    if (InRange(hint, m_Tetrahedra.size()))
        AddTetrahedronSH(hint, weights, out, w);
}

void LightProbeData::FindTetrahedron(const Vector3f& p, int32_t& hint, float weights[4]) const
{
    const int32_t cellCount = static_cast<int32_t>(m_Tetrahedra.size());
    // A hint from another asset or an earlier, larger one may lie outside the cells; the walk then
    // starts at cell 0.
    if (hint < 0 || hint >= cellCount)
        hint = 0;
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    for (int32_t steps = 0; steps < cellCount; ++steps)
    {
        const LightProbeTetrahedron& cell = m_Tetrahedra[static_cast<size_t>(hint)];
        if (cell.IsOuter())
        {
            GetOuterCellWeights(p, cell, weights);
        }
        else
        {
            const Vector3f d = p - m_Positions[static_cast<size_t>(cell.probes[3])];
            const float* m = cell.matrix;
            // The 3 x 3 part is stored column by column, so weight k reads m[k], m[3 + k] and m[6
            // + k]. At probe 3 itself d is zero and the weights come out as (0, 0, 0, 1).
            for (int k = 0; k < 3; ++k)
                weights[k] = m[k] * d.x + m[3 + k] * d.y + m[6 + k] * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        // Tested after the weights are computed, so they belong to the cell the hint names. In a
        // walk A, B, A the second visit to A finds A in beforePrevious and stops there.
        if (hint == beforePrevious)
            return;
        int next;
        // The most negative weight names the face that p lies furthest beyond, in barycentric
        // terms, and so the neighbour to enter. On a tie the later index wins.
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = 1;
        else if (weights[2] < weights[3])
            next = 2;
        else
            next = 3;
        beforePrevious = previous;
        previous = hint;
        hint = cell.neighbours[next];
    }
}

void LightProbeData::GetOuterCellWeights(const Vector3f& p, const LightProbeTetrahedron& cell,
                                         float weights[4]) const
{
    const Vector3f& h0 = m_Positions[static_cast<size_t>(cell.probes[0])];
    const Vector3f& h1 = m_Positions[static_cast<size_t>(cell.probes[1])];
    const Vector3f& h2 = m_Positions[static_cast<size_t>(cell.probes[2])];
    // The order of the operands makes the normal point out of the hull; swapping them would
    // reverse the inside test. A point exactly on the plane counts as outside.
    const Vector3f normal = Cross(h2 - h0, h1 - h0);
    if (Dot(p - h0, normal) < 0.0f)
    {
        // Inside the hull: the walk goes on into the inner neighbour (across face 3).
        weights[0] = weights[1] = weights[2] = 0.0f;
        // As the only negative weight, this makes FindTetrahedron choose neighbour 3.
        weights[3] = -1.0f;
        return;
    }
    const float* m = cell.matrix;
    // The polynomial's coefficients are affine in p: each takes one row of the 3 x 4 matrix, with
    // the last column as its constant. The cubic has a leading coefficient of 1, so a, b and c are
    // its lower three.
    const float a = m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9];
    const float b = m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10];
    const float c = m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11];
    const float t = cell.IsCubic() ? static_cast<float>(SolveProbeCubic(a, b, c)) : SolveProbeQuadratic(a, b, c);
    // Sliding the corners along their rays by t gives a triangle whose plane holds p. A negative
    // weight there means p lies beyond a side, and the walk moves on to the outer neighbour across
    // it.
    const Vector3f p0 = h0 + m_HullRays[static_cast<size_t>(cell.probes[0])] * t;
    const Vector3f p1 = h1 + m_HullRays[static_cast<size_t>(cell.probes[1])] * t;
    const Vector3f p2 = h2 + m_HullRays[static_cast<size_t>(cell.probes[2])] * t;
    ComputeTriangleBarycentric(p0, p1, p2, p, weights);
    // ComputeTriangleBarycentric writes three weights only. Zero keeps the fourth from stopping
    // the walk or steering it inwards.
    weights[3] = 0.0f;
}

void LightProbeData::AddTetrahedronSH(int32_t cell, const float weights[4], SphericalHarmonicsL2& out, float w) const
{
    if (!InRange(cell, m_Tetrahedra.size()))
        return;
    const LightProbeTetrahedron& tetrahedron = m_Tetrahedra[static_cast<size_t>(cell)];
    const int count = tetrahedron.IsOuter() ? 3 : 4;
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < count; ++i)
    {
        // GetProbeSH overwrites the scratch value on each call, so nothing carries over from the
        // previous probe.
        GetProbeSH(tetrahedron.probes[i], probe, w);
        out.AddWeighted(probe, weights[i]);
    }
}

// The weight w scales the real-time part alone. The result is true for any index; an index outside
// both arrays just gives zero coefficients.
bool LightProbeData::GetProbeSH(int32_t probe, SphericalHarmonicsL2& out, float w) const
{
    if (InRange(probe, m_BakedCoefficients.size()))
        out = m_BakedCoefficients[static_cast<size_t>(probe)];
    else
        out.SetZero();
    if (m_RealtimeCoefficients != nullptr && InRange(probe, m_RealtimeCoefficients->size()))
        out.AddWeighted((*m_RealtimeCoefficients)[static_cast<size_t>(probe)], w);
    return true;
}

bool LightProbeData::SetRealtimeSH(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    // Dropping them is always taken: their owner lets go of them before they go away.
    if (coefficients == nullptr)
    {
        m_RealtimeCoefficients = nullptr;
        return true;
    }
    if (coefficients->size() != m_Positions.size())
        return false;
    // Only the pointer is kept, so the array must outlive its use here. GetProbeSH tests the
    // array's size again on each read.
    m_RealtimeCoefficients = coefficients;
    return true;
}

void LightProbeData::RebuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    // The records are copied, so later edits through GetProbeSets stay invisible to searches until
    // the next rebuild.
    for (const LightProbeSetRecord& record : m_ProbeSets)
        m_ProbeSetLookup.push_back(LookupEntry{record.identifier, record});
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), [](const LookupEntry& a, const LookupEntry& b)
              { return ProbeSetIdentifierLess(a.identifier, b.identifier); });
}

int32_t LightProbeData::FindProbeSetOffset(const Hash128& identifier) const
{
    const LookupEntry* found =
        std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), identifier,
                         [](const LookupEntry& entry, const Hash128& id)
                         { return ProbeSetIdentifierLess(entry.identifier, id); });
    // lower_bound gives the first entry not less than the identifier, which may be a different
    // one. Among (1, 5) and (2, 0), a search for (1, 9) lands on (2, 0) and must return -1.
    if (found == m_ProbeSetLookup.end() || found->identifier.u64[0] != identifier.u64[0] ||
        found->identifier.u64[1] != identifier.u64[1])
        return -1;
    return found->record.firstProbe;
}

void RegisterLightProbeDataClass()
{
    RegisterClass<LightProbeData>();
}

LightProbeData* ResolveLightProbeData(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ObjectCast<LightProbeData>(LookupObjectByInstanceID(instanceID, kLookupMayLoad));
}

LightProbeData* GetLightProbes()
{
    const LightmapSettings* settings = FindLightmapSettings();
    // The settings hand out the LightProbes interface, so a cast back to the concrete class is
    // needed; a null reference stays null.
    return settings != nullptr ? dynamic_cast<LightProbeData*>(settings->GetLightProbes()) : nullptr;
}
