#pragma once

// The scene's light probes: baked L2 lighting at points, blended for a renderer from the
// four probes of the cell (a tetrahedron) around its position, or, outside the probes'
// hull, extrapolated from a hull triangle along the probes' hull rays. Real-time GI adds
// its own coefficients per probe and finds its probe sets by their 128-bit identifiers.
//
// The asset is registered under the class name "LightProbes" (the scene's lighting manager
// refers to it as PPtr<LightProbes>). Its stored form, after the name:
//   "m_Positions"          array of Vector3f, one per probe (their count is the probe count)
//   "m_Tetrahedra"         array of cells: "probe0" to "probe3", "neighbour0" to "neighbour3"
//                          (int), "m0" to "m11" (float, the 3 x 4 matrix column by column)
//   "m_HullRays"           array of Vector3f, one per probe
//   "m_BakedCoefficients"  array of SphericalHarmonicsL2, one per probe
//   "m_ProbeSets"          array of {"identifier" Hash128, "firstProbe" int, "probeCount" int}
// Data that does not hold together (a cell naming a probe or a cell that is not there,
// hull rays or coefficients of another count than the positions, a position or matrix
// that is not finite) is refused whole with one error: the asset then has no probes.

#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// One cell. A negative fourth probe index marks an outer cell, whose first three probes
// form a hull triangle: -1 extrapolates along a cubic, any other negative value along a
// quadratic. Neighbour i lies across the face opposite probe i. Inner cells turn
// (position - probe 3) into the first three weights with the matrix's 3 x 3 part; outer
// cells take the coefficients of their polynomial from the whole matrix.
struct LightProbeTetrahedron
{
    static const char* GetTypeName() { return "Tetrahedron"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 80;
    static constexpr bool kTransferIsFieldList = true;

    int32_t probes[4] = {0, 0, 0, 0};
    int32_t neighbours[4] = {0, 0, 0, 0};
    float matrix[12] = {};

    bool IsOuter() const { return probes[3] < 0; }
    bool IsCubic() const { return probes[3] == -1; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The probes of one probe set of real-time GI.
struct LightProbeSetRecord
{
    static const char* GetTypeName() { return "LightProbeSet"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 24;

    Hash128 identifier;
    int32_t firstProbe = 0;
    int32_t probeCount = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightProbeData : public NamedObject, public LightProbes
{
public:
    // The class is stored and registered as "LightProbes", the name the lighting manager's
    // reference carries.
    using Super = NamedObject;
    static constexpr int32_t kClassID = 304;
    static constexpr bool kIsAbstract = false;
    static const char* GetClassNameStatic() { return "LightProbes"; }
    int32_t GetClassID() const override { return kClassID; }
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    LightProbeData(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;

    // What the lighting manager asks ------------------------------------------------------
    int32_t GetTetrahedronCount() const override { return static_cast<int32_t>(m_Tetrahedra.size()); }
    int32_t GetProbeDataCount() const override { return GetProbeCount(); }
    void InterpolateLightProbe(const Vector3f& position, int32_t& tetrahedronHint, SphericalHarmonicsL2& out,
                               float realtimeScale) const override;
    void GetLightProbeSH(int32_t probeIndex, SphericalHarmonicsL2& out, float realtimeScale) const override;

    // The probe lighting at p: the cell found from the hint (the hint keeps it), its
    // barycentric weights, and the blend of its probes. Without cells or probes the hint
    // becomes -1 and weights and result are zero.
    void Interpolate(const Vector3f& p, int32_t& hint, float weights[4], SphericalHarmonicsL2& out, float w) const;
    // Walks from the hint towards the cell holding p, at most one step per cell, and stops
    // where it would go back and forth. The hint is clamped into the cells first and is
    // left on the last cell tested (on the step limit: the cell the walk would go to next).
    void FindTetrahedron(const Vector3f& p, int32_t& hint, float weights[4]) const;
    // Weights of p against an outer cell: (0, 0, 0, -1) when p lies inside the hull, else
    // the hull triangle's barycentric weights at the point where p's surface cuts the rays.
    void GetOuterCellWeights(const Vector3f& p, const LightProbeTetrahedron& cell, float weights[4]) const;
    void AddTetrahedronSH(int32_t cell, const float weights[4], SphericalHarmonicsL2& out, float w) const;
    // Baked coefficients (zero past the baked count) plus w times the real-time ones.
    bool GetProbeSH(int32_t probe, SphericalHarmonicsL2& out, float w) const;
    int32_t GetProbeCount() const { return static_cast<int32_t>(m_Positions.size()); }

    // Real-time coefficients, owned by real-time GI: an array of one record per probe is
    // taken, one of another size refused (the previous one stays); null drops them.
    bool SetRealtimeSH(const dynamic_array<SphericalHarmonicsL2>* coefficients);
    // The probe-set lookup, sorted by identifier (two unsigned 64-bit words, first first).
    void RebuildProbeSetLookup();
    // The first probe of the probe set, -1 when the lookup does not have it.
    int32_t FindProbeSetOffset(const Hash128& identifier) const;

    // The names real-time GI asks by.
    void RebuildProbeSetMapping() { RebuildProbeSetLookup(); }
    int32_t FindProbeSetFirstProbe(const Hash128& identifier) const { return FindProbeSetOffset(identifier); }
    bool SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
    {
        return SetRealtimeSH(coefficients);
    }

    // The data, for builders and tests. ValidateData checks it (as a load does) and
    // refuses it whole with one error; true when it holds together.
    dynamic_array<Vector3f>& GetPositions() { return m_Positions; }
    dynamic_array<LightProbeTetrahedron>& GetTetrahedra() { return m_Tetrahedra; }
    dynamic_array<Vector3f>& GetHullRays() { return m_HullRays; }
    dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() { return m_BakedCoefficients; }
    dynamic_array<LightProbeSetRecord>& GetProbeSets() { return m_ProbeSets; }
    bool ValidateData();

private:
    struct LookupEntry
    {
        Hash128 identifier;
        LightProbeSetRecord record;
    };

    dynamic_array<LightProbeTetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<LightProbeSetRecord> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<LookupEntry> m_ProbeSetLookup;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// Registers the class (NamedObject and its ancestors first).
void RegisterLightProbeDataClass();

// The active scene's light probes: its lighting manager's reference resolved, or null.
LightProbeData* GetLightProbes();
// The same, under the name real-time GI asks by.
inline LightProbeData* GetSceneLightProbes()
{
    return GetLightProbes();
}
// The light-probe asset of an instance ID (loaded when it must be), or null.
LightProbeData* ResolveLightProbeData(int32_t instanceID);

template <class TransferFunction>
void LightProbeTetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kProbeNames[4] = {"probe0", "probe1", "probe2", "probe3"};
    static const char* const kNeighbourNames[4] = {"neighbour0", "neighbour1", "neighbour2", "neighbour3"};
    static const char* const kMatrixNames[12] = {"m0", "m1", "m2", "m3", "m4",  "m5",
                                                 "m6", "m7", "m8", "m9", "m10", "m11"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(probes[i], kProbeNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbours[i], kNeighbourNames[i]);
    for (int i = 0; i < 12; ++i)
        transfer.Transfer(matrix[i], kMatrixNames[i]);
}

template <class TransferFunction>
void LightProbeSetRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(identifier, "identifier");
    transfer.Transfer(firstProbe, "firstProbe");
    transfer.Transfer(probeCount, "probeCount");
}
