/*
 * Adjusts a human skeleton pose so that it looks at a target, reaches its limb goals and spreads
 * limb twist. The code works on a pair of poses, local and global: a step reads global positions,
 * changes a rotation or a bone length, and refreshes the globals before the next step measures
 * again. HumanIK runs look-at first, from spine to eyes, then stretch, solve and hint for the
 * goals, and last the end rotations, because earlier steps move what later ones aim from.
 * HumanTwistDistribution is a separate pass over limb segments. Bones without a usable node are
 * skipped.
 */
#include "Runtime/Animation/Pelorin/HumanIK.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"

namespace pelorin
{
namespace human
{
namespace
{
using namespace math;

constexpr float kSqrtHalf = 0.70710677f;
constexpr float kRadiansToDegrees = 57.29578f;
// TwistFix leaves the pose alone below this angle, which saves two full refreshes.
constexpr float kMinimumTwistDegrees = 0.05f;

// The working view of one evaluation's poses: every read goes through a node checked
// against the skeleton and both poses.
struct Rig
{
    const Human& human;
    const Skeleton& skeleton;
    // Both references may name the same pose, as in HumanGoalHint; the rig may then be used for
    // reading alone.
    SkeletonPose& local;
    SkeletonPose& global;
    // The smallest node count of the skeleton and the poses in use, so an index below it is valid
    // in all of them.
    uint32_t count;

    // Answers -1 both for a bone without a node and for a node beyond the count; callers must test
    // for it, since L, G, P and Frame index without a check.
    int32_t Node(int32_t bone) const
    {
        const int32_t node = HumanBoneNode(human, bone);
        return node >= 0 && static_cast<uint32_t>(node) < count ? node : -1;
    }
    xform& L(int32_t node) { return local.m_X.Get()[node]; }
    xform& G(int32_t node) { return global.m_X.Get()[node]; }
    float4 P(int32_t node) { return float4{G(node).t.x, G(node).t.y, G(node).t.z, 0.0f}; }
    // The bone's global rotation taken into its axes space, where x is the twist axis. Nodes
    // without axes use their plain rotation.
    float4 Frame(int32_t node)
    {
        const BoneAxes* axes = SkeletonAxes(skeleton, node);
        return Normalize4(QuatMul(G(node).q, axes != nullptr ? axes->m_PostQ : QuatIdentity()));
    }
    // Rebuilds the globals from the locals, so a change made to a global alone is lost here.
    void Refresh() { SkeletonPoseComputeGlobal(skeleton, local, global); }
    // Sets a node's global rotation and derives its local rotation from its parent's.
    void SetGlobalRotation(int32_t node, const float4& q)
    {
        // The globals of the node's children are stale after this until Refresh runs, and the
        // parent's global must be current before it.
        G(node).q = Normalize4(q);
        SkeletonPoseComputeLocalRotationChain(skeleton, global, local, node, node);
    }
};

// A pose with no array counts as empty whatever its m_Count says, which makes every bone absent to
// a rig built on it.
uint32_t NodeCountOf(const SkeletonPose& pose)
{
    return pose.m_X.IsNull() ? 0 : pose.m_Count;
}

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float4 CrossProduct(const float4& a, const float4& b)
{
    return float4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The shortest rotation from u onto v; the identity when either is zero or they oppose.
float4 ShortestArc(const float4& u, const float4& v)
{
    // Cross product and dot product plus lengths are proportional to the sine and cosine of half
    // the angle, so the inputs need not be unit length. For x onto y the sum is (0, 0, 1, 1),
    // normalised to (0, 0, 0.707, 0.707), a quarter turn about z. Opposing vectors make all four
    // parts zero.
    const float4 c = CrossProduct(u, v);
    const float4 q{c.x, c.y, c.z, Dot3(u, v) + Length3(u) * Length3(v)};
    const float n = Dot4(q, q);
    return n > 0.0f && std::isfinite(n) ? Scale(q, Rsqrt(n)) : QuatIdentity();
}

// Normalised linear interpolation towards b (sign-aligned).
float4 NLerp(const float4& a, const float4& b, float w)
{
    const float4 aligned = SignAligned(a, b);
    return Normalize4(Add(a, Scale(Sub(aligned, a), w)));
}

// Rounding can push a cosine slightly past 1, so the input is clamped first.
float FastAcos(float x)
{
    return 1.5707964f - FastAsin(std::clamp(x, -1.0f, 1.0f));
}

float4 AxisAngle(const float4& axis, float angle)
{
    // Half the angle, converted from radians to turns by 1/(2 pi): an angle of pi gives 0.25
    // turns, so sine 1 and cosine 0. The axis must be unit length.
    const float turns = angle * 0.5f * 0.15915494f;
    const float s = FastSinTurns(turns);
    return float4{axis.x * s, axis.y * s, axis.z * s, FastCosTurns(turns)};
}

// NaN differs from itself and becomes 0, so a bad weight switches its effect off.
float Clamp01(float v)
{
    return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Answers a zero vector when there is no rest pose or the node lies outside it.
float4 Rest(const Human& human, int32_t node)
{
    const SkeletonPose* rest = human.m_SkeletonPose.Get();
    if (rest == nullptr || node < 0 || static_cast<uint32_t>(node) >= NodeCountOf(*rest))
        return float4{};
    return rest->m_X.Get()[node].t;
}

// The eye point: the head, moved to between the eyes when both exist.
float4 EyePoint(Rig& rig)
{
    // Callers must have checked that the head exists.
    const int32_t head = rig.Node(kHead);
    float4 e = rig.P(head);
    const int32_t left = rig.Node(kLeftEye), right = rig.Node(kRightEye);
    if (left >= 0 && right >= 0)
    {
        // Rest translations are used, not the animated eyes, so turning or moving the eyes does
        // not shift this point. The midpoint is scaled and rotated by the head to bring it into
        // global space.
        const float4 mid = Scale(Add(Rest(rig.human, left), Rest(rig.human, right)), 0.5f);
        const float4 offset = Rotate(rig.G(head).q, Mul(rig.G(head).s, float4{mid.x, mid.y, mid.z, 0.0f}));
        e = Add(e, float4{offset.x, offset.y, offset.z, 0.0f});
    }
    return e;
}

// Turns `bone` so that the look axis of frame F from eye point E' points at the target.
void LookAt(Rig& rig, int32_t bone, const float4& eye, const float4& frame, const float4& target, float weight)
{
    const float distance = Length3(Sub(target, eye));
    // The look axis is the frame's minus y. The gaze point is placed as far from the eye as the
    // target is, and both are then seen from the bone, because the bone turns about itself and not
    // about the eye.
    const float4 look = Rotate(frame, float4{0.0f, -distance, 0.0f, 0.0f});
    const float4 from = Sub(Add(eye, float4{look.x, look.y, look.z, 0.0f}), rig.P(bone));
    const float4 to = Sub(target, rig.P(bone));
    // The two points can lie at different distances from the bone, so one full turn may still miss
    // slightly; the head therefore gets several passes.
    const float4 delta = QuatWeight(ShortestArc(from, to), weight);
    rig.SetGlobalRotation(bone, QuatMul(delta, rig.G(bone).q));
    rig.Refresh();
}

// Answers a point at the target's distance from the eye, but within a permitted angle of the
// head's look axis. The head must exist.
float4 ClampLookTarget(Rig& rig, const float4& target, float clampWeight)
{
    const int32_t head = rig.Node(kHead);
    const float4 eye = EyePoint(rig);
    const float4 d = Sub(target, eye);
    const float4 l = Rotate(rig.Frame(head), float4{0.0f, -Length3(d), 0.0f, 0.0f});
    float4 m = ShortestArc(l, d);
    if (m.w < 0.0f)
        m = Negate(m);
    // This is the cosine of half the permitted angle, to compare with m.w. A weight of 0.5 gives
    // 0.125 turns, 45 degrees, so targets up to 90 degrees off are left alone; a weight of 1
    // permits no turn at all.
    const float limit = FastCosTurns((1.0f - clampWeight) * 0.25f);
    if (limit > m.w)
    {
        // Beyond the limit the gaze eases back to straight ahead instead of stopping at the edge.
        // With a limit of 0.707 and m.w of 0.354, t is 0.5: the axis part is halved and w becomes
        // 0.854. At t = 0 nothing changes, so there is no jump; at t = 1 the turn is gone.
        const float t = (limit - m.w) / limit;
        m = Normalize4(float4{m.x * (1.0f - t), m.y * (1.0f - t), m.z * (1.0f - t), limit + (1.0f - limit) * t});
    }
    const float4 moved = Rotate(m, l);
    return Add(eye, float4{moved.x, moved.y, moved.z, 0.0f});
}

bool LimbPresent(Rig& rig, const Limb& limb)
{
    return rig.Node(limb.top) >= 0 && rig.Node(limb.middle) >= 0 && rig.Node(limb.end) >= 0;
}

// The twist part (about x) of a rotation in a bone's axes space.
float4 TwistOf(const float4& q)
{
    // Dropping y and z leaves the rotation about x, which has to be normalised again.
    return Normalize4(float4{q.x, 0.0f, 0.0f, q.w});
}

float4 AxesRelative(const BoneAxes* axes, const float4& localRotation)
{
    if (axes == nullptr)
        return localRotation;
    return Normalize4(QuatMul(QuatMul(QuatConj(axes->m_PreQ), localRotation), axes->m_PostQ));
}

// The exact reverse of AxesRelative, including the case without axes, so a round trip gives back
// the same rotation.
float4 FromAxesRelative(const BoneAxes* axes, const float4& relative)
{
    if (axes == nullptr)
        return relative;
    return Normalize4(QuatMul(QuatMul(axes->m_PreQ, relative), QuatConj(axes->m_PostQ)));
}

// Moves the end's twist about its own axis to the middle bone; the end keeps its global
// rotation.
void TwistFix(Rig& rig, int32_t middle, int32_t end)
{
    const BoneAxes* endAxes = SkeletonAxes(rig.skeleton, end);
    const float4 relative = AxesRelative(endAxes, rig.L(end).q);
    // Only whether the twist is negligible matters here: the near-zero arc tangent answers
    // that, and a tangent of 1 or more is a quarter turn or more.
    const float tangent = relative.w != 0.0f ? relative.x / relative.w : 0.0f;
    // Both tests are negated so that a NaN tangent also counts as negligible and returns. A
    // tangent of 0.001 is about 0.11 degrees and goes on; 0.0004 is about 0.046 degrees and stops
    // here.
    if (!(std::fabs(tangent) >= 1.0f) &&
        !(std::fabs(2.0f * FastAtanNearZero(tangent) * kRadiansToDegrees) >= kMinimumTwistDegrees))
        return;
    // Saved now, because the refresh after the middle bone turns would carry the end along.
    const float4 keep = rig.G(end).q;
    // The twist joins the middle bone about the middle bone's own axis, so the end, which
    // sits on that axis, stays where it was (a foot's axis is not the leg's).
    const BoneAxes* middleAxes = SkeletonAxes(rig.skeleton, middle);
    const float4 twistInMiddle = middleAxes != nullptr ? Normalize4(QuatMul(QuatMul(middleAxes->m_PostQ, TwistOf(relative)),
                                                                            QuatConj(middleAxes->m_PostQ)))
                                                       : TwistOf(relative);
    // Multiplied on the right, so the twist applies in the middle bone's own space, before its
    // existing rotation.
    rig.L(middle).q = Normalize4(QuatMul(rig.L(middle).q, twistInMiddle));
    rig.Refresh();
    // Restoring the end's global rotation leaves its local rotation without the twist the middle
    // bone took over; the second refresh brings the end's children up to date.
    rig.SetGlobalRotation(end, keep);
    rig.Refresh();
}

// Splits the float into exponent and mantissa and approximates the logarithm of the mantissa by a
// cubic that is 0 at m = 0 and 1 at m = 1, so powers of two join up. For 6, the exponent is 2 and
// m is 0.5, giving about 2.585. The sign bit is ignored, so the input must be positive.
float Log2Fast(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    return exponent + m * 1.4379071f + m * m * (0.19438113f * m - 0.6322882f);
}
} // namespace

// Values other than the three named cases get the right arm, so a caller with an unchecked goal
// must test its range first.
Limb GoalLimb(int32_t goal)
{
    switch (goal)
    {
    case kLeftFootGoal:
        return Limb{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot};
    case kRightFootGoal:
        return Limb{kRightUpperLeg, kRightLowerLeg, kRightFoot};
    case kLeftHandGoal:
        return Limb{kLeftUpperArm, kLeftLowerArm, kLeftHand};
    default:
        return Limb{kRightUpperArm, kRightLowerArm, kRightHand};
    }
}

// Unit quaternions: 120 degrees about (1, -1, 1) for both feet, a half turn about the diagonal
// between x and z for the left hand, a quarter turn about y for the right.
float4 GoalAxisRotation(int32_t goal)
{
    switch (goal)
    {
    case kLeftFootGoal:
    case kRightFootGoal:
        return float4{0.5f, -0.5f, 0.5f, 0.5f};
    case kLeftHandGoal:
        return float4{kSqrtHalf, 0.0f, kSqrtHalf, 0.0f};
    case kRightHandGoal:
        return float4{0.0f, kSqrtHalf, 0.0f, kSqrtHalf};
    default:
        return QuatIdentity();
    }
}

// Computes x^4 as 2^(4 * log2 x): 0.5 gives 2^-4 = 0.0625. Zero, negative and NaN inputs answer 0,
// which also keeps them out of Log2Fast.
float FastPowerOfFour(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    const float exponent = std::max(4.0f * Log2Fast(x), -127.0f);
    return std::exp2(exponent);
}

float4 HumanGoalHint(const Human& human, const SkeletonPose& global, int32_t goal)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || goal < 0 || goal > 3)
        return float4{};
    // The cast is there because Rig holds mutable references; this function reads positions and
    // frames and writes nothing.
    SkeletonPose& g = const_cast<SkeletonPose&>(global);
    Rig rig{human, *skeleton, g, g, std::min(skeleton->m_Count, NodeCountOf(global))};
    const Limb limb = GoalLimb(goal);
    const int32_t middle = rig.Node(limb.middle);
    if (middle < 0)
        return float4{};
    // For an arm the elbow itself is the hint; the code relies on both foot goals being numbered
    // below the hand goals.
    if (goal >= kLeftHandGoal)
        return rig.P(middle);
    const int32_t foot = rig.Node(limb.end);
    if (foot < 0)
        return rig.P(middle);
    // For a leg the hint is moved off the knee along the foot frame's minus y, by 0.25 when
    // m_Scale is 1, so it follows the foot's direction.
    const float4 up = Rotate(rig.Frame(foot), float4{0.0f, 1.0f, 0.0f, 0.0f});
    return Sub(rig.P(middle), Scale(float4{up.x, up.y, up.z, 0.0f}, 0.25f * human.m_Scale));
}

void LimbStretch(const Human& human, const Limb& limb, const float4& target, float stretch, SkeletonPose& local,
                 SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || !(stretch > 0.0f))
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (!LimbPresent(rig, limb))
        return;
    const int32_t top = rig.Node(limb.top), middle = rig.Node(limb.middle), end = rig.Node(limb.end);
    // The limb's reach when fully straight, which the target distance is measured against.
    const float length = Length3(Sub(rig.P(middle), rig.P(top))) + Length3(Sub(rig.P(end), rig.P(middle)));
    if (!(length > 0.0f))
        return;
    const float r = Length3(Sub(target, rig.P(top))) / length;
    if (!(r > 1.0f - stretch))
        return;
    // Stretching starts before the limb is straight and grows with the square, so it sets in
    // smoothly. With stretch 0.1 it begins at r = 0.9, gives k = 1.025 at r = 1 and stops at k =
    // 1.1 from r = 1.1. Up to there the limb stays slightly longer than the distance, so the
    // middle joint straightens gradually and not with a snap.
    const float u = Clamp01((r - (1.0f - stretch)) / (2.0f * stretch));
    const float k = 1.0f + stretch * u * u;
    for (int32_t node : {middle, end})
    {
        xform& x = rig.L(node);
        // Scaling the local offsets of middle and end by one factor lengthens both segments and
        // keeps their proportion.
        x.t = float4{x.t.x * k, x.t.y * k, x.t.z * k, x.t.w};
    }
    rig.Refresh();
}

void LimbSolve(const Human& human, const Limb& limb, const float4& target, float weight, SkeletonPose& local,
               SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (!LimbPresent(rig, limb))
        return;
    const int32_t top = rig.Node(limb.top), middle = rig.Node(limb.middle), end = rig.Node(limb.end);
    const float w = Clamp01(weight);
    // Kept from before the preparatory bend, so that weight 0 gives back the original rotations.
    const float4 topBefore = rig.L(top).q;
    const float4 middleBefore = rig.L(middle).q;

    // A slight bend of the middle joint, without side swing, gives the solve its plane.
    const float4 dof = SkeletonGetDoF(*skeleton, local, middle);
    SkeletonSetDoF(*skeleton, local, float4{dof.x, 0.0f, dof.z * 0.9f, 0.0f}, middle);
    rig.Refresh();

    const float4 a = Sub(rig.P(middle), rig.P(top));
    const float4 b = Sub(rig.P(end), rig.P(middle));
    const float4 c = Sub(rig.P(end), rig.P(top));
    const float4 t = Sub(target, rig.P(top));
    const float la = Length3(a), lb = Length3(b);
    const float4 normal = CrossProduct(a, b);
    const float normalLength = Length3(normal);
    // A limb with a zero segment or no bend plane skips the bend; the swing below still aims it at
    // the target.
    if (la > 0.0f && lb > 0.0f && normalLength > 0.0f)
    {
        // Law of cosines for the inner angle at the middle joint. With two segments of 1 and a
        // target at distance 1, cosGoal is 0.5, or 60 degrees; a joint now at 90 degrees must fold
        // 30 more about the normal. A target out of reach clamps to -1, a straight limb.
        const float cosNow = std::clamp((la * la + lb * lb - Dot3(c, c)) / (2.0f * la * lb), -1.0f, 1.0f);
        const float cosGoal = std::clamp((la * la + lb * lb - Dot3(t, t)) / (2.0f * la * lb), -1.0f, 1.0f);
        const float angle = FastAcos(cosNow) - FastAcos(cosGoal);
        const float4 bend = AxisAngle(Scale(normal, 1.0f / normalLength), angle);
        rig.SetGlobalRotation(middle, QuatMul(bend, rig.G(middle).q));
    }
    rig.L(middle).q = NLerp(middleBefore, rig.L(middle).q, w);
    rig.Refresh();

    // Measured after the middle joint was blended and refreshed, since that moved the end.
    const float4 swing = ShortestArc(Sub(rig.P(end), rig.P(top)), t);
    rig.SetGlobalRotation(top, QuatMul(swing, rig.G(top).q));
    // The top follows faster than the middle: a weight of 0.5 gives 1 - 0.0625 = 0.9375, so the
    // limb points at the target well before it is fully bent. At weight 1 the swing is complete.
    rig.L(top).q = NLerp(topBefore, rig.L(top).q, 1.0f - FastPowerOfFour(1.0f - w));
    rig.Refresh();
}

void LimbHint(const Human& human, const Limb& limb, const float4& hint, float weight, SkeletonPose& local,
              SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (!LimbPresent(rig, limb))
        return;
    const int32_t top = rig.Node(limb.top), middle = rig.Node(limb.middle), end = rig.Node(limb.end);
    const float v = Clamp01(weight);
    const float4 axis = Sub(rig.P(end), rig.P(top));
    const float axisLength = Length3(axis);
    if (!(axisLength > 0.0f))
        return;
    // Turning about the line from top to end swings the middle joint round while the end keeps its
    // position.
    const float4 n = Scale(axis, 1.0f / axisLength);
    // Removes the part along the axis, leaving the direction in which the joint or the hint sticks
    // out.
    auto perpendicular = [&n](const float4& v3) { return Sub(v3, Scale(n, Dot3(n, v3))); };
    const float4 toMiddle = Sub(rig.P(middle), rig.P(top));
    const float4 mPerp = perpendicular(toMiddle);
    const float4 hPerp = perpendicular(Sub(float4{hint.x, hint.y, hint.z, 0.0f}, rig.P(top)));
    const float lm = Length3(mPerp), lh = Length3(hPerp);
    if (!(lm > 0.0f) || !(lh > 0.0f))
        return;
    // Five percent of the limb's length. A nearly straight limb has no clear bend direction, so
    // the hint is ignored up to s and fades in until 2 * s: with length 1, a joint 0.075 off the
    // axis gets fade 0.5.
    const float s = 0.05f * (Length3(toMiddle) + Length3(Sub(rig.P(end), rig.P(middle))));
    if (lm <= s)
        return;
    const float fade = lm >= 2.0f * s ? 1.0f : (lm - s) / s;
    const float4 c = CrossProduct(mPerp, hPerp);
    const float k = fade * v;
    // Built like ShortestArc, with the axis part scaled by the weight, which scales the tangent of
    // half the angle. A hint 90 degrees away at k = 0.5 turns the limb by about 53 degrees.
    const float4 q{c.x * k, c.y * k, c.z * k, Dot3(mPerp, hPerp) + lm * lh};
    const float norm = Dot4(q, q);
    // A hint exactly opposite the joint gives a zero quaternion, with no direction to prefer, and
    // the limb stays.
    if (!(norm > 0.0f))
        return;
    rig.SetGlobalRotation(top, QuatMul(Scale(q, Rsqrt(norm)), rig.G(top).q));
    rig.Refresh();
}

void LimbRotationGoal(const Human& human, const Limb& limb, const float4& rotation, float weight, SkeletonPose& local,
                      SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (!LimbPresent(rig, limb))
        return;
    const int32_t middle = rig.Node(limb.middle), end = rig.Node(limb.end);
    // The goal rotation is compared with the end's axes frame, not its raw node rotation.
    const float4 desired = NLerp(rig.Frame(end), Normalize4(rotation), Clamp01(weight));
    const BoneAxes* axes = SkeletonAxes(*skeleton, end);
    // Takes the axes rotation off again to get the node's own rotation; Frame(end) then equals the
    // desired one.
    rig.SetGlobalRotation(end, QuatMul(desired, QuatConj(axes != nullptr ? axes->m_PostQ : QuatIdentity())));
    rig.Refresh();
    // Needs refreshed globals, and leaves the end rotation just reached unchanged.
    TwistFix(rig, middle, end);
}

void HumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    (void)scratch; // the twist fix keeps its rotations in the poses themselves
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (rig.count == 0)
        return;
    // Whatever the caller left in global is replaced here from local.
    rig.Refresh();

    // Read as clamp, body, head and eyes, in x, y, z, w order.
    const float4& weights = pose.m_LookAtWeight;
    const float clampWeight = Clamp01(weights.x), bodyWeight = Clamp01(weights.y);
    const float headWeight = Clamp01(weights.z), eyesWeight = Clamp01(weights.w);
    const int32_t head = rig.Node(kHead);
    float4 target{pose.m_LookAtPosition.x, pose.m_LookAtPosition.y, pose.m_LookAtPosition.z, 0.0f};
    // Without a head there is no look-at at all, not even for the eyes.
    if (head >= 0)
    {
        // Clamped once, before any bone turns, so all bones aim at the same point.
        if (clampWeight > 0.0f)
            target = ClampLookTarget(rig, target, clampWeight);
        if (bodyWeight > 0.0f)
        {
            const int32_t spine = rig.Node(kSpine), chest = rig.Node(kChest);
            // Spine goes before chest because it carries the chest along. It takes half the weight
            // when a chest exists, which then does the rest from its new position.
            if (spine >= 0)
                LookAt(rig, spine, rig.P(head), rig.Frame(head), target, chest >= 0 ? bodyWeight * 0.5f : bodyWeight);
            if (chest >= 0)
                LookAt(rig, chest, rig.P(head), rig.Frame(head), target, bodyWeight);
        }
        if (headWeight > 0.0f)
        {
            const int32_t neck = rig.Node(kNeck);
            if (neck >= 0)
                LookAt(rig, neck, EyePoint(rig), rig.Frame(head), target, headWeight * 0.5f);
            // Eye point and frame are read anew in every pass, since the last turn moved them. The
            // squared weight keeps partial weights moderate: 0.5 becomes 0.25 per pass, about 0.58
            // after three.
            for (int pass = 0; pass < 3; ++pass)
                LookAt(rig, head, EyePoint(rig), rig.Frame(head), target, headWeight * headWeight);
        }
        if (eyesWeight > 0.0f)
        {
            for (int32_t bone : {kLeftEye, kRightEye})
            {
                const int32_t eye = rig.Node(bone);
                if (eye >= 0)
                    LookAt(rig, eye, rig.P(eye), rig.Frame(eye), target, eyesWeight);
            }
        }
    }

    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const Limb limb = GoalLimb(g);
        if (goal.m_WeightT > 0.0f && LimbPresent(rig, limb))
        {
            const float w = Clamp01(goal.m_WeightT);
            const float4 endPosition = rig.P(rig.Node(limb.end));
            const float4 goalPosition{goal.m_X.t.x, goal.m_X.t.y, goal.m_X.t.z, 0.0f};
            // The aim starts at the current end position and moves to the goal by weight, so a
            // small weight asks for a small reach.
            const float4 x = Add(endPosition, Scale(Sub(goalPosition, endPosition), w));
            const float stretch = w * (g < kLeftHandGoal ? human.m_LegStretch : human.m_ArmStretch);
            // Stretch comes before the solve, which measures the segment lengths it bends with.
            LimbStretch(human, limb, x, stretch, local, global);
            LimbSolve(human, limb, x, w, local, global);
        }
        // Outside the position test on purpose of order: a hint works without a position goal, and
        // after a solve it spins the limb without moving the end off its place.
        if (goal.m_HintWeightT > 0.0f)
            LimbHint(human, limb, goal.m_HintT, goal.m_HintWeightT, local, global);
    }
    // Rotations wait for a loop of their own, because solves and hints turn the upper bones and
    // carry the ends with them.
    for (int32_t g = 0; g < static_cast<int32_t>(HumanPose::kGoalCount); ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (goal.m_WeightR > 0.0f)
            LimbRotationGoal(human, GoalLimb(g), goal.m_X.q, goal.m_WeightR, local, global);
    }
}

void HumanTwistDistribution(const Human& human, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    Rig rig{human, *skeleton, local, global, std::min({skeleton->m_Count, NodeCountOf(local), NodeCountOf(global)})};
    if (rig.count == 0)
        return;
    // The lower segment of a limb comes before the upper one, so the upper total already includes
    // the lower segment's new local twist.
    const struct
    {
        int32_t segment, child;
        float factor;
    } pairs[] = {
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},
        {kRightLowerArm, kRightHand, human.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist},
    };
    rig.Refresh();
    for (const auto& pair : pairs)
    {
        const int32_t segment = rig.Node(pair.segment), child = rig.Node(pair.child);
        // The twist chain assumes that the child hangs directly on the segment; other pairs are
        // left as they are.
        if (segment < 0 || child < 0 || SkeletonParent(*skeleton, child) != segment)
            continue;
        const BoneAxes* segmentAxes = SkeletonAxes(*skeleton, segment);
        const BoneAxes* childAxes = SkeletonAxes(*skeleton, child);
        const float4 keep = rig.G(child).q;
        // The child's axes frame relative to the segment's parent (taken as the identity),
        // seen from the segment's rest frame: its twist is the segment's and the child's. The
        // globals this overwrites are refreshed from the locals below.
        const int32_t parent = SkeletonParent(*skeleton, segment);
        // With the parent's rotation as identity, the chain below yields the child's rotation
        // relative to that parent.
        if (parent >= 0)
            rig.G(parent).q = QuatIdentity();
        SkeletonPoseComputeGlobalRotationChain(*skeleton, local, global, child, segment);
        const float4 chain = rig.G(child).q;
        const float4 total = Normalize4(
            QuatMul(QuatMul(QuatConj(segmentAxes != nullptr ? segmentAxes->m_PreQ : QuatIdentity()), chain),
                    childAxes != nullptr ? childAxes->m_PostQ : QuatIdentity()));
        const float totalTwist = 2.0f * std::atan(total.w != 0.0f ? total.x / total.w : 0.0f);
        // The segment's rotation as a twist about its own axis followed by a swing: only the
        // twist is replaced, so the child (on that axis) stays where it is.
        const float4 segmentRelative = AxesRelative(segmentAxes, rig.L(segment).q);
        const float4 ownTwist = TwistOf(segmentRelative);
        // From relative = swing * twist, taking the twist off on the right leaves the swing.
        const float4 swing = Normalize4(QuatMul(segmentRelative, QuatConj(ownTwist)));
        // With a factor of 0.5 and a total of 80 degrees the segment is set to 40; the child keeps
        // its global rotation, so the other 40 stay with it.
        const float4 share = AxisAngle(float4{1.0f, 0.0f, 0.0f, 0.0f}, pair.factor * totalTwist);
        rig.L(segment).q = FromAxesRelative(segmentAxes, QuatMul(swing, share));
        // Also repairs the parent's global rotation set to identity above; the refresh after
        // restoring the child updates the nodes below it.
        rig.Refresh();
        rig.SetGlobalRotation(child, keep);
        rig.Refresh();
    }
}
} // namespace human
} // namespace pelorin
