#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

struct InputEvent;

namespace IMGUI
{
// One clip rectangle of the stack, in absolute coordinates once clipped by its parent.
struct GUIClipEntry
{
    Rectf physicalRect;
    Rectf rect;
    Vector2f scrollOffset{0.0f, 0.0f};
    Vector2f globalScrollOffset{0.0f, 0.0f};
    Vector2f renderOffset{0.0f, 0.0f};
};

// The clip rectangles of one GUI pass and the GUI matrix. Applying an entry moves the
// event's mouse into its local coordinates and, on repaint, confines drawing to it.
class GUIClipState
{
public:
    GUIClipState();

    void BeginPass(InputEvent& event);
    void EndPass(InputEvent& event);
    void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset);
    void Pop(InputEvent& event);
    // Empties the stack without a balance check (after an OnGUI threw).
    void Clear() { m_Stack.clear(); }
    // False (logged, nothing changed) for a matrix without inverse.
    bool SetMatrix(InputEvent& event, const Matrix4x4f& matrix);

    Vector2f Unclip(const Vector2f& absolute) const;

    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    size_t GetDepth() const { return m_Stack.size(); }
    const GUIClipEntry* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }

private:
    void Apply(InputEvent& event);

    std::vector<GUIClipEntry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition{0.0f, 0.0f};
    Vector2f m_LastAbsoluteMousePosition{0.0f, 0.0f};
    Rectf m_VisibleRect;
    bool m_MouseInside = false;
};

// A point through a matrix as a projective transform ((0, 0) when w vanishes).
Vector2f TransformGUIPoint(const Matrix4x4f& matrix, const Vector2f& point);

// Sets up the device for drawing inside a clip entry on repaint (installed by the drawing
// resources; without it repaints only move the mouse).
typedef void (*GUIClipDeviceSetup)(const GUIClipEntry& entry, const Matrix4x4f& matrix, const Rectf& visibleRect);
void SetGUIClipDeviceSetup(GUIClipDeviceSetup setup);
} // namespace IMGUI
