/*
 * Keeps a stack of nested GUI clip rectangles and converts the event's mouse into the local space
 * of the top one. BeginPass records the absolute mouse and pushes a root entry, Push and Pop
 * change the top, and EndPass puts the absolute mouse back. Apply runs after each successful push
 * or pop and starts again from the recorded absolute positions, so nested changes add no drift. On
 * repaint it also passes the entry to the installed device callback.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/GUIEventManager.h"

namespace IMGUI
{
namespace
{
GUIClipDeviceSetup gDeviceSetup = nullptr;

// The root spans far beyond any screen, so local coordinates in it are absolute ones.
GUIClipEntry RootEntry()
{
    GUIClipEntry root;
    root.physicalRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.rect = root.physicalRect;
    // Cancels the corner: local 0 lies at -10000 + 10000 = 0. globalScrollOffset stays zero, so
    // children do not inherit the 10000.
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    return root;
}
} // namespace

Vector2f TransformGUIPoint(const Matrix4x4f& a, const Vector2f& p)
{
    const float w = a.Get(3, 0) * p.x + a.Get(3, 1) * p.y + a.Get(3, 3);
    // The negated comparison also sends a NaN w into this branch.
    if (!(std::fabs(w) > 1e-7f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f((a.Get(0, 0) * p.x + a.Get(0, 1) * p.y + a.Get(0, 3)) / w,
                    (a.Get(1, 0) * p.x + a.Get(1, 1) * p.y + a.Get(1, 3)) / w);
}

void SetGUIClipDeviceSetup(GUIClipDeviceSetup setup)
{
    gDeviceSetup = setup;
}

GUIClipState::GUIClipState() : m_VisibleRect(0.0f, 0.0f, 0.0f, 0.0f) {}

void GUIClipState::BeginPass(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // EndPass subtracts this again, which gives a scroll event its amount back although that
    // amount is no mouse movement.
    m_LastAbsoluteMousePosition = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    m_Stack.push_back(RootEntry());
    Apply(event);
}

void GUIClipState::EndPass(InputEvent& event)
{
    // Ignored and used events skip the balance check, so a stack already emptied by Clear logs
    // nothing for them.
    if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Stack.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        if (m_Stack.size() > 1)
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_LastAbsoluteMousePosition;
}

void GUIClipState::Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
                        const Vector2f& renderOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Stack.back();
    GUIClipEntry entry;
    entry.scrollOffset = scrollOffset;
    const Rectf& pr = parent.physicalRect;
    float x0 = screenRect.x + pr.x + parent.scrollOffset.x;
    if (x0 < pr.x)
    {
        // Clipping moves the corner, so the scroll offset absorbs the cut and local 0 stays put.
        // With pr.x = 100, no scrolling and screenRect.x = -20, x0 is 80; the offset becomes -20
        // and x0 100, and 100 - 20 is still 80.
        entry.scrollOffset.x += x0 - pr.x;
        x0 = pr.x;
    }
    float y0 = screenRect.y + pr.y + parent.scrollOffset.y;
    if (y0 < pr.y)
    {
        entry.scrollOffset.y += y0 - pr.y;
        y0 = pr.y;
    }
    const float x1 = std::min(parent.scrollOffset.x + pr.x + screenRect.x + screenRect.width, pr.x + pr.width);
    const float y1 = std::min(parent.scrollOffset.y + pr.y + screenRect.y + screenRect.height, pr.y + pr.height);
    // A rectangle wholly outside its parent gets size zero, never a negative one.
    entry.physicalRect = Rectf(x0, y0, std::max(x0, x1) - x0, std::max(y0, y1) - y0);
    entry.rect = screenRect;
    entry.globalScrollOffset = parent.globalScrollOffset + entry.scrollOffset;
    entry.renderOffset = parent.renderOffset + renderOffset;
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    // The root entry must survive until EndPass, hence two entries as the minimum.
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

bool GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?");
        return false;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Stack.empty())
        Apply(event);
    return true;
}

Vector2f GUIClipState::Unclip(const Vector2f& absolute) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& e = m_Stack.back();
    const Vector2f q = TransformGUIPoint(m_InverseMatrix, absolute);
    // Reverses the placement done in Push: with physicalRect.x = 100 and scrollOffset.x = -20,
    // absolute 130 becomes local 50.
    return Vector2f(q.x - e.scrollOffset.x - e.physicalRect.x, q.y - e.scrollOffset.y - e.physicalRect.y);
}

void GUIClipState::Apply(InputEvent& event)
{
    const GUIClipEntry& e = m_Stack.back();
    event.mousePosition = Unclip(m_AbsoluteMousePosition);
    const Vector2f m = TransformGUIPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    const Rectf& r = e.physicalRect;
    // Right and bottom edges are excluded, so of two adjoining clips only one contains a mouse on
    // their common edge.
    m_MouseInside = m.x >= r.x && m.x < r.x + r.width && m.y >= r.y && m.y < r.y + r.height;
    if (event.type != 6) // the scroll event's delta is its scroll amount
        event.delta = event.mousePosition - Unclip(m_LastAbsoluteMousePosition);
    // The unclipped part in local coordinates: a scroll offset of -20 makes it start at 20.
    m_VisibleRect = Rectf(-e.scrollOffset.x, -e.scrollOffset.y, r.width, r.height);
    if (event.type == InputEvent::kRepaint && gDeviceSetup != nullptr)
        gDeviceSetup(e, m_Matrix, m_VisibleRect);
}
} // namespace IMGUI
