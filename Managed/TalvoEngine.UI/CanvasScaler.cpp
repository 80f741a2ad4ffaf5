/*
 * Computes a root canvas's scale factor and reference pixels per unit. ApplyScaling picks one path
 * by render mode and scale mode, and each path ends in the two Push methods, which touch the
 * canvas only when a value differs from the last one pushed. OnEnable has to find the canvas
 * first; OnDisable pushes 1 and 100 back through the same methods.
 */
#include "Managed/TalvoEngine.UI/CanvasScaler.h"

#include <cmath>

#include "Managed/TalvoEngine/Application.h"

namespace TalvoEngine::UI
{
namespace
{
constexpr float kSmallestDesignComponent = 0.00001f;
// The same floor as in set_fixedScaleFactor, which writes it as a literal: change both together.
constexpr float kSmallestFixedScaleFactor = 0.01f;
constexpr float kDefaultSpriteDpi = 96.0f;

// Keeps a design component away from 0 with its sign (0 counts as positive).
float AwayFromZero(float value)
{
    // 0 becomes 0.00001 and -0.000001 becomes -0.00001, so a division by the result stays finite
    // for ordinary screen sizes.
    if (value > -kSmallestDesignComponent && value < kSmallestDesignComponent)
        return value < 0.0f ? -kSmallestDesignComponent : kSmallestDesignComponent;
    return value;
}

float UnitsPerInch(PhysicalLengthUnit unit)
{
    switch (unit)
    {
    case PhysicalLengthUnit::Centimeters:
        return 2.54f;
    case PhysicalLengthUnit::Millimeters:
        return 25.4f;
    case PhysicalLengthUnit::Inches:
        return 1.0f;
    case PhysicalLengthUnit::Points:
        return 72.0f;
    case PhysicalLengthUnit::Picas:
        return 6.0f;
    }
    // A stored number outside the enum ends here and counts as inches.
    return 1.0f;
}
} // namespace

CanvasScaler::CanvasScaler()
{
    m_ScaleMode = CanvasScaleMode::ConstantPixelSize;
    m_ReferencePixelsPerUnit = 100.0f;
    m_FixedScaleFactor = 1.0f;
    m_DesignResolution = Vector2(800.0f, 600.0f);
    m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    m_MatchWeight = 0.0f;
    m_LengthUnit = PhysicalLengthUnit::Points;
    m_FallbackDpi = 96.0f;
    m_SpriteDpi = kDefaultSpriteDpi;
    m_DynamicBitmapPixelsPerUnit = 1.0f;
    // A first push of 1 or 100 counts as no change and never reaches the canvas, so these two must
    // match what an untouched canvas holds.
    lastScaleFactor = 1.0f;
    lastReferencePixelsPerUnit = 100.0f;
}

void CanvasScaler::set_designResolution(Vector2 value)
{
    m_DesignResolution = Vector2(AwayFromZero(value.x), AwayFromZero(value.y));
}

void CanvasScaler::OnEnable()
{
    // Must come before ApplyScaling, which returns at once without a live canvas.
    targetCanvas = GetComponent<Canvas>();
    ApplyScaling();
}

void CanvasScaler::OnDisable()
{
    // Going through the Push methods also resets the remembered values, so the next enable
    // compares against 1 and 100 and pushes its own results again.
    PushScaleFactor(1.0f);
    PushReferencePixelsPerUnit(100.0f);
}

void CanvasScaler::ApplyScaling()
{
    // A nested canvas is left alone; only a root canvas is scaled.
    if (!Alive(targetCanvas) || !targetCanvas->get_isRootCanvas())
        return;
    // This path is taken before the scale mode is looked at, so m_ScaleMode has no effect here.
    if (targetCanvas->get_renderMode() == 2)
    {
        ApplyWorldSpace();
        return;
    }
    // A stored mode outside the enum pushes nothing, and the canvas keeps its last values.
    switch (m_ScaleMode)
    {
    case CanvasScaleMode::ConstantPixelSize:
        ApplyFixedScale();
        break;
    case CanvasScaleMode::ScaleWithScreenSize:
        ApplyScreenRelative();
        break;
    case CanvasScaleMode::ConstantPhysicalSize:
        ApplyPhysical();
        break;
    }
}

void CanvasScaler::ApplyWorldSpace()
{
    PushScaleFactor(m_DynamicBitmapPixelsPerUnit);
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedScale()
{
    // Stored data skips the setter's floor: it applies here too.
    PushScaleFactor(Mathf::Max(kSmallestFixedScaleFactor, m_FixedScaleFactor));
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyScreenRelative()
{
    float screenX = static_cast<float>(Screen::get_width());
    float screenY = static_cast<float>(Screen::get_height());
    // Stored data skips the setter: the same floor applies here, so a stored 0 cannot
    // divide by zero.
    float designX = AwayFromZero(m_DesignResolution.x);
    float designY = AwayFromZero(m_DesignResolution.y);
    float scale = 1.0f;
    switch (m_ScreenMatchMode)
    {
    case ScreenMatchMode::MatchWidthOrHeight:
    {
        // Blending the logarithms makes doubling and halving cancel out. A 1600x300 screen against
        // 800x600 has ratios 2 and 0.5, so the logs are 1 and -1; weight 0.5 gives 0 and a scale
        // of 1, where a plain average would give 1.25.
        float a = static_cast<float>(std::log2(static_cast<double>(screenX / designX)));
        float b = static_cast<float>(std::log2(static_cast<double>(screenY / designY)));
        // The setter stores the weight unclamped, so it is limited here: 0 follows the width
        // alone, 1 the height alone.
        float weight = Mathf::Clamp01(m_MatchWeight);
        scale = static_cast<float>(std::pow(2.0, static_cast<double>(a + (b - a) * weight)));
        break;
    }
    case ScreenMatchMode::Expand:
        // The smaller ratio keeps the whole design visible: 1600x900 against 800x600 gives 1.5, a
        // canvas about 1067x600 units.
        scale = Mathf::Min(screenX / designX, screenY / designY);
        break;
    case ScreenMatchMode::Shrink:
        // The larger ratio keeps the canvas within the design: the same screen gives 2, a canvas
        // of 800x450 units.
        scale = Mathf::Max(screenX / designX, screenY / designY);
        break;
    }
    PushScaleFactor(scale);
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyPhysical()
{
    float dpi = Screen::get_dpi();
    // Only a reported density of exactly 0 brings in the fallback.
    if (dpi == 0.0f)
        dpi = m_FallbackDpi;
    float unitsPerInch = UnitsPerInch(m_LengthUnit);
    // Pixels per chosen unit: 144 dpi in points gives 144 / 72 = 2. With 100 reference pixels and
    // a sprite density of 96, the second push is 100 * 72 / 96 = 75.
    PushScaleFactor(dpi / unitsPerInch);
    // A stored sprite density of 0 or less (or not a number) would divide by zero or turn
    // the density negative; the field's default stands in for it.
    float spriteDpi = m_SpriteDpi > 0.0f ? m_SpriteDpi : kDefaultSpriteDpi;
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit * unitsPerInch / spriteDpi);
}

void CanvasScaler::PushScaleFactor(float value)
{
    // The comparison is with the last value pushed, not with the canvas: a factor set on the
    // canvas by other code stays until the computed value changes.
    if (value == lastScaleFactor)
        return;
    if (Alive(targetCanvas))
        targetCanvas->set_scaleFactor(value);
    // Recorded even without a live canvas, so this is the last value asked for.
    lastScaleFactor = value;
}

void CanvasScaler::PushReferencePixelsPerUnit(float value)
{
    if (value == lastReferencePixelsPerUnit)
        return;
    if (Alive(targetCanvas))
        targetCanvas->set_referencePixelsPerUnit(value);
    lastReferencePixelsPerUnit = value;
}

// Names and numbers repeat the enums in the header and have to be kept in step with them.
AOT_DEFINE_ENUM(CanvasScaleMode, "TalvoEngine.UI", "CanvasScaleMode", {"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1},
                {"ConstantPhysicalSize", 2})
AOT_DEFINE_ENUM(ScreenMatchMode, "TalvoEngine.UI", "ScreenMatchMode", {"MatchWidthOrHeight", 0}, {"Expand", 1}, {"Shrink", 2})
AOT_DEFINE_ENUM(PhysicalLengthUnit, "TalvoEngine.UI", "PhysicalLengthUnit", {"Centimeters", 0}, {"Millimeters", 1}, {"Inches", 2},
                {"Points", 3}, {"Picas", 4})

AOT_DEFINE_CLASS(CanvasScaler, "TalvoEngine.UI", "CanvasScaler")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"Layout/Canvas Scaler">);
    // OnEnable relies on a Canvas on the same object.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Canvas>);
    d.Attribute<RunsInEditModeAttribute>();
    AOT_FIELD(m_ScaleMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ReferencePixelsPerUnit).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FixedScaleFactor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_DesignResolution).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ScreenMatchMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // The range belongs to the field's metadata; set_matchWeight does not enforce it.
    AOT_FIELD(m_MatchWeight).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<RangeAttribute>(&RangeAttribute::Of<0, 1>);
    AOT_FIELD(m_LengthUnit).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_FallbackDpi).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_SpriteDpi).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_DynamicBitmapPixelsPerUnit).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // Runtime state, kept out of stored data: OnEnable finds the canvas again and the remembered
    // values begin at the constructor's 1 and 100.
    AOT_FIELD(targetCanvas).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(lastScaleFactor).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(lastReferencePixelsPerUnit).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD(get_scaleMode);
    AOT_METHOD(set_scaleMode);
    AOT_METHOD(get_referencePixelsPerUnit);
    AOT_METHOD(set_referencePixelsPerUnit);
    AOT_METHOD(get_fixedScaleFactor);
    AOT_METHOD(set_fixedScaleFactor);
    AOT_METHOD(get_designResolution);
    AOT_METHOD(set_designResolution);
    AOT_METHOD(get_screenMatchMode);
    AOT_METHOD(set_screenMatchMode);
    AOT_METHOD(get_matchWeight);
    AOT_METHOD(set_matchWeight);
    AOT_METHOD(get_lengthUnit);
    AOT_METHOD(set_lengthUnit);
    AOT_METHOD(get_fallbackDpi);
    AOT_METHOD(set_fallbackDpi);
    AOT_METHOD(get_spriteDpi);
    AOT_METHOD(set_spriteDpi);
    AOT_METHOD(get_dynamicBitmapPixelsPerUnit);
    AOT_METHOD(set_dynamicBitmapPixelsPerUnit);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(Update);
    AOT_METHOD(ApplyScaling);
    AOT_METHOD(ApplyWorldSpace);
    AOT_METHOD(ApplyFixedScale);
    AOT_METHOD(ApplyScreenRelative);
    AOT_METHOD(ApplyPhysical);
}
} // namespace TalvoEngine::UI
