// What the value types share: layouts identical to the engine's, their texts, no
// allocation in arithmetic, marshalling refusals; colours, keyframes and layer masks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Keyframe.h"
#include "Managed/TalvoEngine/Object.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"

using namespace ManagedTests;
using namespace TalvoEngine;

// Byte-identical to the engine's own types.
#define TALVO_SAME_LAYOUT(Managed, Native, managedLast, nativeLast)                     \
    static_assert(sizeof(Managed) == sizeof(Native), #Managed " size");                  \
    static_assert(offsetof(Managed, managedLast) == offsetof(Native, nativeLast), #Managed " layout")
// Each line names the last field of both types. Equal sizes together with equal offsets of that
// field mean that a field added, dropped or widened on one side, such as a fourth float in
// Vector3, stops the build instead of shifting values at run time.
TALVO_SAME_LAYOUT(Vector2, Vector2f, y, y);
TALVO_SAME_LAYOUT(Vector3, Vector3f, z, z);
TALVO_SAME_LAYOUT(Vector4, Vector4f, w, w);
TALVO_SAME_LAYOUT(Quaternion, Quaternionf, w, w);
TALVO_SAME_LAYOUT(Matrix4x4, Matrix4x4f, m, m_Data);
TALVO_SAME_LAYOUT(Color, ColorRGBAf, a, a);
TALVO_SAME_LAYOUT(Color32, ColorRGBA32, a, a);
TALVO_SAME_LAYOUT(Rect, Rectf, m_Height, height);
TALVO_SAME_LAYOUT(Bounds, AABB, m_Extent, m_Extent);
TALVO_SAME_LAYOUT(TalvoEngine::Keyframe, KeyframeTpl<float>, m_OutTangent, outSlope);
#undef TALVO_SAME_LAYOUT

namespace
{
// Comparing std::string makes the checks look at the characters; two managed strings would be
// compared as pointers.
std::string Text(System::String* text)
{
    return aot::StringToUTF8(text);
}

// Bytes written by the engine read back field for field through the managed type.
template <typename M, typename N>
void ExpectSameBytes(const N& native)
{
    // The metadata size includes the object header of a boxed value, which a plain value does not
    // have, so it is subtracted first. The check is fatal because the copy below writes sizeof(N)
    // bytes into an M and would overrun a smaller one.
    ASSERT_EQ(static_cast<size_t>(aot::ClassGetInstanceSize(M::StaticClass()) - aot::kObjectHeaderSize), sizeof(N));
    M managed;
    std::memcpy(static_cast<void*>(&managed), &native, sizeof(N));
    EXPECT_EQ(std::memcmp(&managed, &native, sizeof(N)), 0);
}

// Folds the outcome into one string, either "copied" or the exception's class and message, so that
// a single comparison covers both the kind of refusal and its wording.
std::string MarshalRefusal(aot::Class* klass, const void* managed, void* native)
{
    try
    {
        aot::MarshalToNative(klass, managed, native);
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName + ": " + Text(e.Get()->m_Message);
    }
    return "copied";
}
} // namespace

TEST(ManagedValueTypes, EngineValuesReadBackThroughTheManagedTypes)
{
    ExpectSameBytes<Vector3>(Vector3f(1, 2, 3));
    ExpectSameBytes<Quaternion>(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // Each element holds its own index, so a wrong row, column or storage order shows up as a
    // different number.
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    ExpectSameBytes<Matrix4x4>(matrix);
    ExpectSameBytes<Color32>(ColorRGBA32(1, 2, 3, 4));
    ExpectSameBytes<Rect>(Rectf(1, 2, 3, 4));
    ExpectSameBytes<Bounds>(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    ExpectSameBytes<TalvoEngine::Keyframe>(KeyframeTpl<float>(1.0f, 2.0f, 3.0f, 4.0f));

    Matrix4x4 managed;
    std::memcpy(static_cast<void*>(&managed), &matrix, sizeof(matrix));
    // Both sides store column by column: row 1, column 2 is element 1 + 2 * 4 = 9.
    EXPECT_EQ(managed.get_Item(1, 2), matrix.Get(1, 2));
    // Metadata offsets count the boxed header, as the engine's field access expects.
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Matrix4x4::StaticClass(), "m12")), 16 + 9 * 4);
    // The 16 is the boxed header and the 40 the field's place inside the plain value, so the
    // metadata reports 56.
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(RaycastHit::StaticClass(), "m_Collider")), 16 + 40);
}

TEST(ManagedValueTypes, TextsGoThroughTheFormatter)
{
    Matrix4x4 identity;
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    // Element 12 is row 0 of column 3. The text runs row by row, so 2.5 must appear at the end of
    // the first line and not at the start of the last.
    identity.m[12] = 2.5f;
    struct Case
    {
        System::String* text;
        const char* expected;
    };
    // Vectors print two decimals, quaternions and matrices four, colours three, and a negative
    // zero loses its sign. Bounds are built from a full size but print half of it: (2, 2, 2) gives
    // extents of (1, 1, 1). A ray prints its direction normalised, so (0, 0, 2) shows as (0, 0,
    // 1).
    const Case cases[] = {
        {Vector2(1, -2.345f).ToString(), "(1.00, -2.35)"},
        {Vector3(0.5f, 0, -0.0f).ToString(), "(0.50, 0.00, 0.00)"},
        {Vector4(1, 2, 3, 4).ToString(), "(1.00, 2.00, 3.00, 4.00)"},
        {Quaternion(0, 0, 0.70710677f, 0.70710677f).ToString(), "(0.0000, 0.0000, 0.7071, 0.7071)"},
        {identity.ToString(), "1.0000 0.0000 0.0000 2.5000\n0.0000 1.0000 0.0000 0.0000\n0.0000 0.0000 1.0000 0.0000\n0.0000 0.0000 0.0000 1.0000\n"},
        {Color(1, 0.5f, 0.25f).ToString(), "Color(1.000, 0.500, 0.250, 1.000)"},
        {Color32(255, 0, 127, 9).ToString(), "Color32(255, 0, 127, 9)"},
        {Rect(1, 2, 3.5f, 4).ToString(), "Rect(x 1.00, y 2.00, w 3.50, h 4.00)"},
        {Bounds(Vector3(1, 0, 0), Vector3(2, 2, 2)).ToString(), "Bounds(centre (1.00, 0.00, 0.00), extents (1.00, 1.00, 1.00))"},
        {Ray(Vector3(0, 1, 0), Vector3(0, 0, 2)).ToString(), "Ray(origin (0.00, 1.00, 0.00), direction (0.00, 0.00, 1.00))"},
        {Boxed(Vector3(kNaN, 1, 2))->ToString(), "(NaN, 1.00, 2.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.text), c.expected);
}

TEST(ManagedValueTypes, ArithmeticAllocatesNothing)
{
    // Volatile writes cannot be dropped by the optimiser, so the arithmetic that feeds this
    // variable has to be carried out.
    volatile float sink = 0.0f;
    // SmoothDamp takes the velocity by reference and updates it, so its value carries over from
    // one step to the next.
    float velocity = 0.0f;
    Vector3 a(1, 2, 3);
    Vector3 b(-4, 0.5f, 2);
    Quaternion q(0, 0.38268343f, 0, 0.92387953f);
    Matrix4x4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    Rect rect(0, 0, 10, 10);
    Bounds bounds(Vector3(), Vector3(1, 1, 1));
    Color color(0.2f, 0.4f, 0.6f, 1.0f);
    // Warm up everything that builds metadata or constants on first use.
    sink = sink + Vector3::Dot(a, b) + (q * a).x + static_cast<float>(a.GetHashCode()) + Mathf::Approximately(1, 2);
    // Read after the warm-up, so that allocations made once on first use do not count against the
    // loop.
    uint64_t before = aot::CollectedHeapAllocatedBytes();
    for (int i = 0; i < 20000; ++i)
    {
        // The factor i makes the input differ at each step, so the work cannot be done once and
        // reused.
        Vector3 n = Vector3::Normalize(a + b * static_cast<float>(i));
        Vector3 c = Vector3::Cross(n, b);
        Vector3 r = q * c;
        Vector3 p = m.MultiplyPoint3x4(r);
        bounds.Encapsulate(p);
        Color32 c32 = Color32::op_Implicit(Color::Lerp(color, Color::get_white(), 0.5f));
        sink = sink + Vector3::Dot(p, n) + static_cast<float>(p.GetHashCode() & 1) + (rect.Contains(Vector2(p)) ? 1.0f : 0.0f) +
               Mathf::SmoothDamp(0, 1, velocity, 0.3f, 10.0f, 0.016f) + c32.r +
               (Quaternion::op_Inequality(q, q) ? 1.0f : 0.0f) + Mathf::Round(p.x) + (Vector3::op_Equality(a, p) ? 1.0f : 0.0f);
    }
    // The counts must be equal, not merely close: a single boxed value in 20000 steps fails the
    // check.
    EXPECT_EQ(aot::CollectedHeapAllocatedBytes(), before);
    // The count does see small allocations: one boxed vector per step.
    uint64_t mark = aot::CollectedHeapAllocatedBytes();
    for (int i = 0; i < 20000; ++i)
        Boxed(a);
    // A boxed vector takes at least 28 bytes, 16 of header and 12 for three floats, so the loop
    // must add 560000 or more. It is a lower bound because an allocator may round sizes up.
    // Without this check, a counter that stood still would let the test above pass.
    EXPECT_GE(aot::CollectedHeapAllocatedBytes() - mark, 20000u * 28u);
}

TEST(ManagedValueTypes, HitRecordsAndRequestsRefuseToBeMarshalled)
{
    unsigned char native[64] = {};
    RaycastHit hit{};
    // The refusal names the field and the type that declares it, and the whole text is compared,
    // so rewording the message breaks these checks.
    EXPECT_EQ(MarshalRefusal(RaycastHit::StaticClass(), &hit, native),
              "System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'm_Collider' of type 'RaycastHit': Reference type field marshaling is not supported.");
    RaycastHit2D hit2d{};
    EXPECT_EQ(MarshalRefusal(RaycastHit2D::StaticClass(), &hit2d, native),
              "System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'm_Collider' of type 'RaycastHit2D': Reference type field marshaling is not supported.");
    // ResourceRequest is a class, so the object pointer itself is passed where the structs pass
    // the address of a value.
    System::Object* request = aot::ObjectNew(ResourceRequest::StaticClass());
    EXPECT_EQ(MarshalRefusal(ResourceRequest::StaticClass(), request, native),
              "System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'm_Type' of type 'ResourceRequest': Reference type field marshaling is not supported.");
    // Plain values copy their bytes.
    Bounds bounds(Vector3(1, 2, 3), Vector3(2, 2, 2));
    EXPECT_EQ(MarshalRefusal(Bounds::StaticClass(), &bounds, native), "copied");
    // Bounds holds only floats, so its native form is the same bytes in the same order.
    EXPECT_EQ(std::memcmp(native, &bounds, sizeof(bounds)), 0);
    TalvoEngine::Keyframe key;
    // The buffer still holds the bounds copied above. Read as a keyframe, its first float, the
    // centre's x of 1, comes out as the time.
    aot::MarshalFromNative(TalvoEngine::Keyframe::StaticClass(), native, &key);
    EXPECT_EQ(key.m_Time, 1.0f);
}

TEST(ManagedColor, ConversionsEqualityAndArithmetic)
{
    struct Case
    {
        Color color;
        Color32 bytes;
    };
    // Channels are clamped to 0..1, scaled by 255 and truncated, not rounded: 0.999 gives 254.7
    // and becomes 254, and 0.5 gives 127.5 and becomes 127. NaN ends as 0.
    const Case cases[] = {
        {Color(0.999f, 0.5f, 1.0f, 0.0f), Color32(254, 127, 255, 0)},
        {Color(1.2f, -0.5f, 0.5f, 1.0f), Color32(255, 0, 127, 255)},
        {Color(kNaN, 0.0f, 0.0f, 1.0f), Color32(0, 0, 0, 255)},
    };
    for (const Case& c : cases)
    {
        Color32 converted = Color32::op_Implicit(c.color);
        // The casts to int make a failure print numbers; a byte would be streamed as a character.
        EXPECT_EQ(std::memcmp(&converted, &c.bytes, 4), 0) << int(converted.r) << " " << int(converted.g) << " " << int(converted.b);
    }
    // The way back divides by 255, so 128 gives slightly more than a half.
    EXPECT_EQ(Color32::op_Implicit(Color32(255, 128, 0, 0)).g, 0.50196081f);
    EXPECT_EQ(Color32::op_Implicit(Color32(255, 128, 0, 0)).r, 1.0f);

    Color withNaN(kNaN, 0, 0, 1);
    EXPECT_FALSE(Color::op_Equality(withNaN, withNaN));
    EXPECT_TRUE(Color::op_Inequality(withNaN, withNaN)); // unlike the vector operator
    // Equals treats NaN as equal to NaN, so a colour holding one can still be found in a
    // collection.
    EXPECT_TRUE(withNaN.Equals(Boxed(withNaN)));
    Color near(0.5f, 0.5f, 0.5f, 1.0f);
    Color nearer(0.500001f, 0.5f, 0.5f, 1.0f);
    // The operator allows a small difference and Equals does not, so this one pair is equal by the
    // first and unequal by the second.
    EXPECT_TRUE(Color::op_Equality(near, nearer));
    EXPECT_FALSE(near.Equals(Boxed(nearer)));
    // Scaling a colour scales its alpha along with the other channels.
    EXPECT_EQ(Color::op_Multiply(near, 0.5f).a, 0.5f);
    EXPECT_EQ((near * Color(0.5f, 1, 1, 0.5f)).r, 0.25f);
    // The amount is clamped to 0..1, so 3 gives exactly the end colour and -1 exactly the start.
    EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), 3.0f).Equals(Boxed(Color::get_white())));
    EXPECT_TRUE(Color::Lerp(near, Color::get_white(), -1.0f).Equals(Boxed(near)));
    EXPECT_EQ(Color::get_clear().GetHashCode(), 0);
    // A colour hashes as the four-component vector of its r, g, b and a.
    EXPECT_EQ(Color::get_red().GetHashCode(), Vector4(1, 0, 0, 1).GetHashCode());
}

TEST(ManagedValueTypes, KeyframeAndLayerMask)
{
    TalvoEngine::Keyframe key(1.0f, 2.0f);
    EXPECT_EQ(key.get_inTangent(), 0.0f);
    EXPECT_EQ(key.get_outTangent(), 0.0f);
    key.set_slopeMode(3);
    // Setting the slope mode raises nothing and keeps nothing: it reads back as 0.
    EXPECT_EQ(key.get_slopeMode(), 0);
    key.set_outTangent(-1.0f);
    EXPECT_EQ(TalvoEngine::Keyframe(1, 2, 3, -1).get_outTangent(), key.get_outTangent());
    // The two conversions share one name and are told apart by the argument type: the inner call
    // makes a mask from the number, the outer one turns it back.
    EXPECT_EQ(LayerMask::op_Implicit(LayerMask::op_Implicit(-1)), -1);
    EXPECT_EQ(LayerMask::op_Implicit(1 << 5).m_Mask, 32);
}
