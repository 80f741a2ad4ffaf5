/*
 * Forwards the manager's calls to the treewind functions, which all work on the m_State held here;
 * GetDirection reports the target of the blend, not the direction reached so far.
 */
#include "Runtime/Animation/TreeWind/TreeWind.h"

TreeWind::TreeWind(const treewind::TreeWindParameters& parameters)
{
    m_State.parameters = parameters;
}

void TreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength)
{
    const float d[3] = {direction.x, direction.y, direction.z};
    treewind::SetWindTarget(m_State, d, strength);
}

void TreeWind::SetTime(float time)
{
    treewind::SetWindTime(m_State, time);
}

void TreeWind::Advance(bool enabled, float time)
{
    treewind::AdvanceWind(m_State, enabled, time);
}

Vector3f TreeWind::GetDirection() const
{
    return Vector3f(m_State.directionTarget[0], m_State.directionTarget[1], m_State.directionTarget[2]);
}
