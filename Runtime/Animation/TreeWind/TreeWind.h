#pragma once

// A tree wind the wind manager can point and advance: one tree kind's (or one tree's)
// wind state behind the manager's interface. Trees create it from their wind parameters
// and add it to the manager (shared, or local with the tree's bounds).

#include "Runtime/Animation/TreeWind/TreeWindState.h"
#include "Runtime/Shaders/WindZones.h"

class TreeWind : public ITreeWind
{
public:
    explicit TreeWind(const treewind::TreeWindParameters& parameters);

    void SetDirectionAndStrength(const Vector3f& direction, float strength) override;
    void SetTime(float time) override;
    void Advance(bool enabled, float time) override;
    // The direction the wind is heading for (kept when no wind blows).
    Vector3f GetDirection() const override;

    const treewind::TreeWindState& GetState() const { return m_State; }
    treewind::TreeWindState& GetState() { return m_State; }
    // The shader vectors of the last advance, 0-14.
    const float* GetOutput(int32_t vector) const { return m_State.outputs[vector]; }

private:
    treewind::TreeWindState m_State;
};
