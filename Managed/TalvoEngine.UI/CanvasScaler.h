/*
 * The setters only store their values; the canvas sees them at the next ApplyScaling, which
 * OnEnable and each Update call. That method hands over to one of the virtual Apply methods, which
 * a subclass can replace one at a time.
 */
#pragma once

// Decides, every frame, the scale factor and the reference pixels per unit of the root
// canvas on its object: a fixed factor, a factor from the screen size against a design
// resolution, or one from the screen's physical density.

#include "Managed/TalvoEngine.UI/UiComponent.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine::UI
{
// The mode is a serialized field, so renumbering these values would change the meaning of stored
// data.
enum class CanvasScaleMode : int32_t
{
    ConstantPixelSize = 0,
    ScaleWithScreenSize = 1,
    ConstantPhysicalSize = 2,
};
AOT_ENUM(CanvasScaleMode)

enum class ScreenMatchMode : int32_t
{
    MatchWidthOrHeight = 0,
    Expand = 1,
    Shrink = 2,
};
AOT_ENUM(ScreenMatchMode)

enum class PhysicalLengthUnit : int32_t
{
    Centimeters = 0,
    Millimeters = 1,
    Inches = 2,
    Points = 3,
    Picas = 4,
};
AOT_ENUM(PhysicalLengthUnit)

class CanvasScaler : public UiComponent
{
    AOT_CLASS(CanvasScaler, UiComponent)
    CanvasScaler();

    CanvasScaleMode get_scaleMode() { return m_ScaleMode; }
    void set_scaleMode(CanvasScaleMode value) { m_ScaleMode = value; }
    float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
    float get_fixedScaleFactor() { return m_FixedScaleFactor; }
    // Keeps the factor above 0; stored data bypasses this, so ApplyFixedScale applies the floor
    // again.
    void set_fixedScaleFactor(float value) { m_FixedScaleFactor = Mathf::Max(0.01f, value); }
    Vector2 get_designResolution() { return m_DesignResolution; }
    void set_designResolution(Vector2 value);
    ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
    float get_matchWeight() { return m_MatchWeight; }
    // Not limited to 0..1 here; ApplyScreenRelative clamps it on use.
    void set_matchWeight(float value) { m_MatchWeight = value; }
    PhysicalLengthUnit get_lengthUnit() { return m_LengthUnit; }
    void set_lengthUnit(PhysicalLengthUnit value) { m_LengthUnit = value; }
    float get_fallbackDpi() { return m_FallbackDpi; }
    void set_fallbackDpi(float value) { m_FallbackDpi = value; }
    float get_spriteDpi() { return m_SpriteDpi; }
    void set_spriteDpi(float value) { m_SpriteDpi = value; }
    float get_dynamicBitmapPixelsPerUnit() { return m_DynamicBitmapPixelsPerUnit; }
    void set_dynamicBitmapPixelsPerUnit(float value) { m_DynamicBitmapPixelsPerUnit = value; }

    void OnEnable() override;
    void OnDisable() override;
    // Running every frame picks up screen size and setting changes without events; unchanged
    // results stop in the Push methods.
    virtual void Update() { ApplyScaling(); }

    virtual void ApplyScaling();
    virtual void ApplyWorldSpace();
    virtual void ApplyFixedScale();
    virtual void ApplyScreenRelative();
    virtual void ApplyPhysical();

    CanvasScaleMode m_ScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_FixedScaleFactor;
    Vector2 m_DesignResolution;
    ScreenMatchMode m_ScreenMatchMode;
    float m_MatchWeight;
    PhysicalLengthUnit m_LengthUnit;
    float m_FallbackDpi;
    float m_SpriteDpi;
    // Serves as the scale factor itself on the world-space path; the other paths ignore it.
    float m_DynamicBitmapPixelsPerUnit;
    // Set in OnEnable; ApplyScaling does nothing without it.
    Canvas* targetCanvas;
    // What was last pushed, compared before the canvas is touched.
    float lastScaleFactor;
    float lastReferencePixelsPerUnit;

protected:
    // Overrides of the Apply methods should push through these two, or the remembered values no
    // longer match the canvas.
    void PushScaleFactor(float value);
    void PushReferencePixelsPerUnit(float value);
};
} // namespace TalvoEngine::UI
