#include <algorithm>
#include <cmath>

#include "Platform/UIKit/UIKit.h"

namespace uikit
{
namespace
{
bool gAnimationsEnabled = true;

// The view's own responder selectors are sent, so run-time replacements take effect.
void SendTouches(Responder* responder, const char* selector, const TouchSet& touches, Event* event)
{
    if (responder != nullptr)
        Send<void(const TouchSet&, Event*)>(responder, selector, touches, event);
}
} // namespace

AffineTransform TransformForInterfaceOrientation(int64_t orientation)
{
    switch (orientation)
    {
    case kOrientationPortraitUpsideDown:
        return AffineTransform::Rotation(M_PI);
    case kOrientationLandscapeRight:
        return AffineTransform::Rotation(M_PI_2);
    case kOrientationLandscapeLeft:
        return AffineTransform::Rotation(-M_PI_2);
    default:
        return AffineTransform::Identity();
    }
}

// ---- Responder -----------------------------------------------------------------------

Class& Responder::StaticClass()
{
    static Class& cls = Class::Define("UIResponder", &Object::StaticClass(), FactoryFor<Responder>(),
                                      [](Class::Definition& d) {
                                          d.Method("touchesBegan:withEvent:", &Responder::TouchesBegan);
                                          d.Method("touchesMoved:withEvent:", &Responder::TouchesMoved);
                                          d.Method("touchesEnded:withEvent:", &Responder::TouchesEnded);
                                          d.Method("touchesCancelled:withEvent:", &Responder::TouchesCancelled);
                                          d.Method("canBecomeFirstResponder", &Responder::CanBecomeFirstResponder);
                                          d.Method("becomeFirstResponder", &Responder::BecomeFirstResponder);
                                          d.Method("resignFirstResponder", &Responder::ResignFirstResponder);
                                          d.Method("isFirstResponder", &Responder::IsFirstResponder);
                                          d.Method("nextResponder", &Responder::NextResponder);
                                      });
    return cls;
}

bool Responder::BecomeFirstResponder()
{
    Application& application = Application::Shared();
    if (application.FirstResponder() == this)
        return true;
    if (!CanBecomeFirstResponder())
        return false;
    if (Responder* previous = application.FirstResponder())
        if (!previous->ResignFirstResponder())
            return false;
    application.SetFirstResponder(this);
    DidBecomeFirstResponder();
    return true;
}

bool Responder::ResignFirstResponder()
{
    Application& application = Application::Shared();
    if (application.FirstResponder() != this)
        return true;
    application.SetFirstResponder(nullptr);
    DidResignFirstResponder();
    return true;
}

bool Responder::IsFirstResponder() const
{
    return Application::Shared().FirstResponder() == this;
}

void Responder::TouchesBegan(const TouchSet& touches, Event* event)
{
    SendTouches(NextResponder(), "touchesBegan:withEvent:", touches, event);
}
void Responder::TouchesMoved(const TouchSet& touches, Event* event)
{
    SendTouches(NextResponder(), "touchesMoved:withEvent:", touches, event);
}
void Responder::TouchesEnded(const TouchSet& touches, Event* event)
{
    SendTouches(NextResponder(), "touchesEnded:withEvent:", touches, event);
}
void Responder::TouchesCancelled(const TouchSet& touches, Event* event)
{
    SendTouches(NextResponder(), "touchesCancelled:withEvent:", touches, event);
}

// ---- View ----------------------------------------------------------------------------

Class* View::LayerClass()
{
    return &Layer::StaticClass();
}

Class& View::StaticClass()
{
    static Class& cls = Class::Define("UIView", &Responder::StaticClass(), FactoryFor<View>(), [](Class::Definition& d) {
        d.Method("layoutSubviews", &View::LayoutSubviews);
        d.Method("frame", &View::Frame);
        d.Method("bounds", &View::Bounds);
        d.Method("contentScaleFactor", &View::ContentScaleFactor);
        d.ClassMethod("layerClass", &View::LayerClass);
    });
    return cls;
}

View::View() = default;

View::View(const Rect& frame)
{
    SetFrame(frame);
}

View::~View()
{
    for (const Ref<View>& child : m_Subviews)
        child->m_Superview = nullptr;
    if (m_Layer)
        m_Layer->SetDelegate(nullptr);
}

Rect View::Frame() const
{
    const double w = m_Bounds.width, h = m_Bounds.height;
    if (m_Transform.IsIdentity())
        return {m_Center.x - w / 2, m_Center.y - h / 2, w, h};
    // The bounding box of the transformed bounds around the centre.
    const Point corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i)
    {
        AffineTransform linear = m_Transform;
        linear.tx = linear.ty = 0;
        const Point p = linear.Apply(corners[i]);
        if (i == 0 || p.x < x0)
            x0 = p.x;
        if (i == 0 || p.y < y0)
            y0 = p.y;
        if (i == 0 || p.x > x1)
            x1 = p.x;
        if (i == 0 || p.y > y1)
            y1 = p.y;
    }
    return {m_Center.x + x0 + m_Transform.tx, m_Center.y + y0 + m_Transform.ty, x1 - x0, y1 - y0};
}

void View::SetFrame(const Rect& frame)
{
    m_Center = {frame.x + frame.width / 2, frame.y + frame.height / 2};
    SetBounds({m_Bounds.x, m_Bounds.y, frame.width, frame.height});
}

void View::SetBounds(const Rect& bounds)
{
    const Size old = m_Bounds.GetSize();
    m_Bounds = bounds;
    if (old.width != bounds.width || old.height != bounds.height)
    {
        m_NeedsLayout = true;
        if (m_AutoresizesSubviews)
            ResizeSubviews(old);
    }
    SyncLayer();
}

void View::SetContentScaleFactor(double scale)
{
    m_ContentScale = scale;
    SyncLayer();
}

void View::SyncLayer()
{
    if (m_Layer)
    {
        m_Layer->SetBounds(m_Bounds);
        m_Layer->SetContentsScale(m_ContentScale);
    }
}

void View::ResizeSubviews(const Size& oldSize)
{
    const double dw = m_Bounds.width - oldSize.width, dh = m_Bounds.height - oldSize.height;
    for (const Ref<View>& child : m_Subviews)
    {
        const uint64_t mask = child->m_AutoresizingMask;
        if (mask == 0)
            continue;
        Rect frame = child->Frame();
        // The change of each axis is shared among its flexible parts.
        auto share = [](double delta, bool first, bool size, bool last, double& origin, double& extent) {
            const int parts = int(first) + int(size) + int(last);
            if (parts == 0)
                return;
            const double each = delta / parts;
            if (first)
                origin += each;
            if (size)
                extent += each;
        };
        share(dw, mask & kAutoresizingFlexibleLeftMargin, mask & kAutoresizingFlexibleWidth,
              mask & kAutoresizingFlexibleRightMargin, frame.x, frame.width);
        share(dh, mask & kAutoresizingFlexibleTopMargin, mask & kAutoresizingFlexibleHeight,
              mask & kAutoresizingFlexibleBottomMargin, frame.y, frame.height);
        child->SetFrame(frame);
    }
}

Layer* View::GetLayer()
{
    if (!m_Layer)
    {
        Class* layerClass = SendClass<Class*()>(&GetClass(), "layerClass");
        Ref<Object> instance = layerClass != nullptr ? layerClass->CreateInstance() : nullptr;
        Layer* layer = dynamic_cast<Layer*>(instance.Get());
        // A class that answers nothing usable still gets a plain layer.
        m_Layer = layer != nullptr ? Ref<Layer>(layer) : New<Layer>();
        m_Layer->SetDelegate(this);
        SyncLayer();
    }
    return m_Layer.Get();
}

void View::AddSubview(View* view)
{
    if (view == nullptr || view == this)
        return;
    Ref<View> keep(view);
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(keep);
    view->DidMoveToSuperview();
    SetNeedsLayout();
}

void View::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    Ref<View> keep(this);
    std::vector<Ref<View>>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    m_Superview = nullptr;
    // A first responder leaving the window gives up the focus.
    if (IsFirstResponder())
        ResignFirstResponder();
    DidMoveToSuperview();
}

void View::BringSubviewToFront(View* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), Ref<View>(view));
    if (it == m_Subviews.end())
        return;
    Ref<View> keep = *it;
    m_Subviews.erase(it);
    m_Subviews.push_back(keep);
}

Window* View::GetWindow() const
{
    const View* v = this;
    while (v->m_Superview != nullptr)
        v = v->m_Superview;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

Responder* View::NextResponder() const
{
    if (m_ViewController != nullptr)
        return m_ViewController;
    if (m_Superview != nullptr)
        return m_Superview;
    if (dynamic_cast<const Window*>(this) != nullptr)
        return &Application::Shared();
    return nullptr;
}

void View::LayoutIfNeeded()
{
    Ref<View> keep(this);
    if (m_NeedsLayout)
    {
        m_NeedsLayout = false;
        Send<void()>(this, "layoutSubviews");
        if (m_ViewController != nullptr)
            Send<void()>(m_ViewController, "viewDidLayoutSubviews");
    }
    const std::vector<Ref<View>> children = m_Subviews;
    for (const Ref<View>& child : children)
        child->LayoutIfNeeded();
}

Point View::ToSuperview(const Point& p) const
{
    const Point local{p.x - (m_Bounds.x + m_Bounds.width / 2), p.y - (m_Bounds.y + m_Bounds.height / 2)};
    const Point t = m_Transform.Apply(local);
    return {m_Center.x + t.x, m_Center.y + t.y};
}

Point View::FromSuperview(const Point& p) const
{
    const Point t = m_Transform.Invert().Apply({p.x - m_Center.x, p.y - m_Center.y});
    return {t.x + m_Bounds.x + m_Bounds.width / 2, t.y + m_Bounds.y + m_Bounds.height / 2};
}

Point View::ConvertPointToView(const Point& point, const View* view) const
{
    // Up to the root (window coordinates), then down into the other view.
    Point p = point;
    for (const View* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
        p = v->ToSuperview(p);
    if (view == nullptr)
        return p;
    return view->ConvertPointFromView(p, nullptr);
}

Point View::ConvertPointFromView(const Point& point, const View* view) const
{
    Point p = view != nullptr ? view->ConvertPointToView(point, nullptr) : point;
    std::vector<const View*> chain;
    for (const View* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->FromSuperview(p);
    return p;
}

namespace
{
// The bounding box of a rectangle's corners mapped one by one.
template <class Map>
Rect MapRectCorners(const Rect& rect, const Map& map)
{
    const Point corners[4] = {{rect.x, rect.y}, {rect.MaxX(), rect.y}, {rect.x, rect.MaxY()}, {rect.MaxX(), rect.MaxY()}};
    Point low = map(corners[0]), high = low;
    for (int i = 1; i < 4; ++i)
    {
        const Point p = map(corners[i]);
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}
} // namespace

Rect View::ConvertRectToView(const Rect& rect, const View* view) const
{
    return MapRectCorners(rect, [&](const Point& p) { return ConvertPointToView(p, view); });
}

Rect View::ConvertRectFromView(const Rect& rect, const View* view) const
{
    return MapRectCorners(rect, [&](const Point& p) { return ConvertPointFromView(p, view); });
}

View* View::HitTest(const Point& point)
{
    if (m_Hidden || !m_UserInteraction || !m_Bounds.Contains(point))
        return nullptr;
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        View* child = it->Get();
        if (View* hit = child->HitTest(child->FromSuperview(point)))
            return hit;
    }
    return this;
}

Ref<View> View::SnapshotViewAfterScreenUpdates(bool afterUpdates)
{
    Ref<View> snapshot = New<View>(Rect{0, 0, m_Bounds.width, m_Bounds.height});
    snapshot->SetContentScaleFactor(m_ContentScale);
    snapshot->GetLayer()->SetContents(GetLayer()->Contents());
    return snapshot;
}

void View::SetAnimationsEnabled(bool enabled)
{
    gAnimationsEnabled = enabled;
}

bool View::AreAnimationsEnabled()
{
    return gAnimationsEnabled;
}
} // namespace uikit
