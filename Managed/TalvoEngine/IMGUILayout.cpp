/*
 * Computes positions for immediate-mode GUI controls in two phases. During a Layout event,
 * ReserveRect adds an element to the active container and returns a placeholder; in later events
 * the same sequence of calls reads the finished rects back through Next. In between,
 * GUILayoutUtility measures widths, places horizontally, measures heights and places vertically,
 * in that order, because wrapped text has no height until its width is settled. Containers recurse
 * into their children at each of these steps. The trees live in static records keyed by id, with
 * one map for windows and one for everything else, so they survive from the Layout event to the
 * events that follow.
 */
#include "Managed/TalvoEngine/IMGUILayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Platform/AotRuntime/AotRuntime.h"

namespace TalvoEngine
{
namespace
{
// Unboxes a constraint operand. The match on the class is exact and nothing is converted, so a
// boxed int32 where a float is expected raises the invalid cast, as does a null value.
template <typename T>
T BoxedValue(System::Object* value)
{
    aot::Class* expected = aot::ClassOf<T>();
    if (value == nullptr || aot::ObjectGetClass(value) != expected)
        aot::RaiseInvalidCast("Specified cast is not valid.");
    return *static_cast<T*>(aot::Unbox(value));
}

// NaN fails both comparisons and comes back unchanged.
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The factor is clamped, so the result stays between a and b: from 10 to 30, t = 0.25 gives 15 and
// t = 2 gives 30.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * Clamp01(t);
}

// lo is tested first.
float ClampLoFirst(float v, float lo, float hi)
{
    // The order matters when the bounds are inverted. With lo = 50 and hi = 20, an input of 10
    // gives 50, while 60 passes the first test and gives 20.
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Used for final rects: 2.5 becomes 2 and 3.5 becomes 4.
float Nearest(float v)
{
    return std::nearbyint(v); // the default rounding mode: ties to even
}

// With no current event the answer is false, so callers take the path that reuses an existing
// tree.
bool IsLayoutEvent()
{
    Event* current = Event::get_current();
    return current != nullptr && current->get_type() == EventType::Layout;
}

System::String* Text(const std::string& utf8)
{
    return System::String::New(utf8.c_str());
}

// Lossy conversion for the ToString dumps. Each UTF-16 unit from 128 up turns into one '?', so a
// surrogate pair yields two. Null gives an empty string.
std::string Utf8(System::String* s)
{
    std::string out;
    if (s == nullptr)
        return out;
    for (int32_t i = 0; i < s->Length(); ++i)
        out.push_back(s->Chars()[i] < 128 ? static_cast<char>(s->Chars()[i]) : '?');
    return out;
}
} // namespace

// ---- elements -------------------------------------------------------------------------------------

int32_t GUILayoutElement::s_Indent = 0;

// The rect stays zero until the Place methods run. A null style is replaced by the shared none
// style, which containers later compare against by pointer.
GUILayoutElement::GUILayoutElement(float minW, float maxW, float minH, float maxH, GUIStyle* style)
    : minWidth(minW), maxWidth(maxW), minHeight(minH), maxHeight(maxH), rect(0.0f, 0.0f, 0.0f, 0.0f), stretchWidth(0),
      stretchHeight(0), m_Style(nullptr)
{
    set_style(style != nullptr ? style : GUIStyle::get_none());
}

GUILayoutElement::GUILayoutElement(float minW, float maxW, float minH, float maxH, GUIStyle* style,
                                   GUILayoutConstraints* constraints)
    : minWidth(minW), maxWidth(maxW), minHeight(minH), maxHeight(maxH), rect(0.0f, 0.0f, 0.0f, 0.0f), stretchWidth(0),
      stretchHeight(0), m_Style(nullptr)
{
    // The style has to come before the constraints: adopting it writes the stretch flags, and a
    // constraint may then override them.
    set_style(style);
    ApplyConstraints(constraints);
}

RectOffset* GUILayoutElement::get_margin()
{
    return aot::Checked(m_Style)->get_margin();
}

// A plain element just records its span. Containers override this and its vertical twin to pass
// positions on to their children.
void GUILayoutElement::PlaceHorizontally(float x, float width)
{
    rect.set_x(x);
    rect.set_width(width);
}

void GUILayoutElement::PlaceVertically(float y, float height)
{
    rect.set_y(y);
    rect.set_height(height);
}

// Derives the stretch flags from the style. A fixed size beats the style's own stretch setting:
// with a fixed width of 120, stretchWidth becomes 0 even if the style asks to stretch.
void GUILayoutElement::AdoptStyle(GUIStyle* style)
{
    GUIStyle* s = aot::Checked(style);
    stretchWidth = s->get_fixedWidth() == 0.0f && s->get_stretchWidth() ? 1 : 0;
    stretchHeight = s->get_fixedHeight() == 0.0f && s->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Applies the constraints in array order, so a later one can undo an earlier one. A minimum of 100
// followed by a maximum of 60 ends as 60 to 60; in the reverse order it ends as 100 to 100.
void GUILayoutElement::ApplyConstraints(GUILayoutConstraints* constraints)
{
    if (constraints == nullptr)
        return;
    for (int32_t i = 0; i < constraints->Length(); ++i)
    {
        GUILayoutConstraint* c = aot::Checked((*constraints)[i]);
        switch (c->kind)
        {
            // An exact width pins both limits and turns stretching off, otherwise a container
            // could still hand this element spare space.
            case 0:
                minWidth = maxWidth = BoxedValue<float>(c->value);
                stretchWidth = 0;
                break;
            case 1:
                minHeight = maxHeight = BoxedValue<float>(c->value);
                stretchHeight = 0;
                break;
            // A minimum pushes the maximum up when they cross, so an element whose limits are
            // still 0 gets both set to the minimum. The stretch value is left alone.
            case 2:
                minWidth = BoxedValue<float>(c->value);
                if (minWidth > maxWidth)
                    maxWidth = minWidth;
                break;
            // A maximum pulls the minimum down when they cross, and also stops stretching, which
            // would carry the element past its maximum.
            case 3:
                maxWidth = BoxedValue<float>(c->value);
                if (maxWidth < minWidth)
                    minWidth = maxWidth;
                stretchWidth = 0;
                break;
            case 4:
                minHeight = BoxedValue<float>(c->value);
                if (minHeight > maxHeight)
                    maxHeight = minHeight;
                break;
            case 5:
                maxHeight = BoxedValue<float>(c->value);
                if (maxHeight < minHeight)
                    minHeight = maxHeight;
                stretchHeight = 0;
                break;
            // Stretch operands are boxed int32 weights, not floats. A weight of 2 receives twice
            // the spare space of a weight of 1 in PlaceAlong.
            case 6:
                stretchWidth = BoxedValue<int32_t>(c->value);
                break;
            case 7:
                stretchHeight = BoxedValue<int32_t>(c->value);
                break;
            // Other kinds are ignored here. Kind 13, the spacing, is picked up by the container's
            // override.
            default:
                break;
        }
    }
    // Restores min <= max, but leaves a maximum of 0 alone because 0 stands for "not set yet" and
    // is filled in when measuring.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

System::String* GUILayoutElement::DescribeLine()
{
    // The clamp to 0 comes before the cast because a negative indent would turn into a huge
    // unsigned length.
    std::string line(static_cast<size_t>(std::max(s_Indent, 0)), ' ');
    line += m_Style != nullptr ? Utf8(m_Style->get_name()) : "<no style>";
    line += " ";
    const char* typeName = aot::ClassGetName(aot::ObjectGetClass(this));
    line += typeName != nullptr ? typeName : "?";
    char buffer[200];
    // A plus sign after a size range marks an axis that stretches, as in "w: 50-100+". Output that
    // does not fit the buffer is cut off by snprintf.
    std::snprintf(buffer, sizeof(buffer), " x: %g-%g y: %g-%g w: %g-%g%s h: %g-%g%s", rect.get_x(), rect.get_xMax(),
                  rect.get_y(), rect.get_yMax(), minWidth, maxWidth, stretchWidth != 0 ? "+" : "", minHeight, maxHeight,
                  stretchHeight != 0 ? "+" : "");
    line += buffer;
    return Text(line);
}

System::String* GUILayoutElement::ToString()
{
    return DescribeLine();
}

// The limits start at 0, meaning unknown, since the text can't be measured until its width is
// settled. The element builds its own GUIContent because measuring happens well after the call
// that created it.
GUIWrappedTextElement::GUIWrappedTextElement(GUIStyle* style, GUIContent* content, GUILayoutConstraints* constraints)
    : GUILayoutElement(0.0f, 0.0f, 0.0f, 0.0f, style), m_Content(aot::New<GUIContent>(content)), m_ForcedMinHeight(0.0f),
      m_ForcedMaxHeight(0.0f)
{
    ApplyConstraints(constraints);
    // Heights set by constraints are remembered separately because MeasureHeight overwrites
    // minHeight and maxHeight. Without the copy, a second measurement would mistake the first
    // result for a forced height.
    m_ForcedMinHeight = minHeight;
    m_ForcedMaxHeight = maxHeight;
}

// Fills in just the limits that are still 0, so widths given by constraints win over the style's
// measurement.
void GUIWrappedTextElement::MeasureWidth()
{
    if (minWidth == 0.0f || maxWidth == 0.0f)
    {
        float lo = 0.0f;
        float hi = 0.0f;
        aot::Checked(m_Style)->CalcMinMaxWidth(m_Content, lo, hi);
        if (minWidth == 0.0f)
            minWidth = lo;
        if (maxWidth == 0.0f)
            maxWidth = hi;
    }
}

// Wraps the text at the width stored in rect, so PlaceHorizontally must have run first. With a
// forced maximum of 60, no forced minimum and a measured height of 25, the limits become 25 and
// 60.
void GUIWrappedTextElement::MeasureHeight()
{
    if (m_ForcedMinHeight == 0.0f || m_ForcedMaxHeight == 0.0f)
    {
        const float h = aot::Checked(m_Style)->CalcHeight(m_Content, rect.get_width());
        minHeight = m_ForcedMinHeight != 0.0f ? m_ForcedMinHeight : h;
        maxHeight = m_ForcedMaxHeight != 0.0f ? m_ForcedMaxHeight : h;
    }
}

// ---- containers -------------------------------------------------------------------------------

GUILayoutContainer::GUILayoutContainer()
    : GUILayoutElement(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none()),
      m_Children(aot::New<System::Collections::Generic::List<GUILayoutElement*>>()), m_Vertical(true),
      m_OriginAtZero(false), m_Gap(0.0f), m_IsWindow(false), m_WindowId(-1), m_Next(0), m_StretchWeightX(100),
      m_StretchWeightY(100), m_HeightConstrained(false), m_WidthConstrained(false), m_ChildrenMinWidth(100.0f),
      m_ChildrenMaxWidth(100.0f), m_ChildrenMinHeight(100.0f), m_ChildrenMaxHeight(100.0f),
      m_OwnMargin(aot::New<RectOffset>())
{
}

// Copies the four margin values instead of keeping the style's RectOffset. Measuring later writes
// child margins into m_OwnMargin, and with a shared object that would change the style for its
// other users.
void GUILayoutContainer::AdoptStyle(GUIStyle* style)
{
    GUILayoutElement::AdoptStyle(style);
    // The base constructor adopts before the own margin exists.
    if (m_OwnMargin == nullptr)
        m_OwnMargin = aot::New<RectOffset>();
    RectOffset* margin = aot::Checked(style)->get_margin();
    m_OwnMargin->set_left(margin->get_left());
    m_OwnMargin->set_right(margin->get_right());
    m_OwnMargin->set_top(margin->get_top());
    m_OwnMargin->set_bottom(margin->get_bottom());
}

// Lets the base set the limits, then walks the array again for what concerns a container. The two
// flags record that a size was given explicitly; nothing here clears them again.
void GUILayoutContainer::ApplyConstraints(GUILayoutConstraints* constraints)
{
    GUILayoutElement::ApplyConstraints(constraints);
    if (constraints == nullptr)
        return;
    for (int32_t i = 0; i < constraints->Length(); ++i)
    {
        GUILayoutConstraint* c = aot::Checked((*constraints)[i]);
        if (c->kind == 0 || c->kind == 2 || c->kind == 3)
            m_WidthConstrained = true;
        else if (c->kind == 1 || c->kind == 4 || c->kind == 5)
            m_HeightConstrained = true;
        else if (c->kind == 13)
            m_Gap = static_cast<float>(BoxedValue<int32_t>(c->value));
    }
}

// Hands out children in the order they were added, advancing the cursor on each call. Controls
// must therefore be issued in the same order and number as in the Layout event. If that event
// added 3 controls, a fourth request finds m_Next at 3 and raises an ArgumentException.
GUILayoutElement* GUILayoutContainer::Next()
{
    if (m_Next < m_Children->get_Count())
        return m_Children->get_Item(m_Next++);
    Event* current = Event::get_current();
    // The value -1 in the message stands for "no current event".
    const int32_t type = current != nullptr ? static_cast<int32_t>(current->get_rawType()) : -1;
    const std::string message = "Getting control " + std::to_string(m_Next) + "'s position in a group with only " +
                                std::to_string(m_Children->get_Count()) + " controls when doing " +
                                std::to_string(type) + "\nAborting";
    aot::RaiseByName("System", "ArgumentException", message.c_str());
}

namespace
{
// Side of a child's margin (or a style's padding) along an axis.
int32_t Lead(RectOffset* o, bool horizontal)
{
    return horizontal ? o->get_left() : o->get_top();
}

int32_t Trail(RectOffset* o, bool horizontal)
{
    return horizontal ? o->get_right() : o->get_bottom();
}

// Compares by pointer with the one shared spacer style, so a different style with equal settings
// is not treated as a spacer.
bool IsSpacer(GUILayoutElement* e)
{
    return e->m_Style == GUILayoutUtility::get_spacerStyle();
}
} // namespace

// The stacking axis: sums with collapsed margins between neighbours.
void GUILayoutContainer::MeasureAlong(bool horizontal)
{
    GUIStyle* style = aot::Checked(m_Style);
    RectOffset* padding = style->get_padding();
    // These references select one axis, letting the same body serve widths and heights. Writes
    // through them go straight to the fields.
    float& ownMin = horizontal ? minWidth : minHeight;
    float& ownMax = horizontal ? maxWidth : maxHeight;
    int32_t& ownStretch = horizontal ? stretchWidth : stretchHeight;
    float& childMin = horizontal ? m_ChildrenMinWidth : m_ChildrenMinHeight;
    float& childMax = horizontal ? m_ChildrenMaxWidth : m_ChildrenMaxHeight;
    int32_t& weight = horizontal ? m_StretchWeightX : m_StretchWeightY;
    const int32_t count = m_Children->get_Count();
    // An empty container is exactly as large as its padding: 4 on one side and 6 on the other give
    // 10 for both limits. The children totals keep their old values, which is harmless because
    // placement does not use them without children.
    if (count == 0)
    {
        ownMin = ownMax = static_cast<float>(horizontal ? padding->get_horizontal() : padding->get_vertical());
        return;
    }
    childMin = childMax = 0.0f;
    weight = 0;
    int32_t lastTrail = 0;
    bool first = true;
    int32_t firstLead = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutElement* c = m_Children->get_Item(i);
        // The child is measured first because its limits are read right after. For a nested
        // container this call descends through the whole subtree.
        if (horizontal)
            c->MeasureWidth();
        else
            c->MeasureHeight();
        const float cMin = horizontal ? c->minWidth : c->minHeight;
        const float cMax = horizontal ? c->maxWidth : c->maxHeight;
        if (!IsSpacer(c))
        {
            RectOffset* margin = aot::Checked(c->get_margin());
            float gap = 0.0f;
            // The first margin is kept out of the sum. It lies at the outer edge, where it is
            // merged with the padding or moved into the container's own margin below.
            if (first)
                firstLead = Lead(margin, horizontal);
            else
                gap = static_cast<float>(std::max(lastTrail, Lead(margin, horizontal)));
            first = false;
            childMin += cMin + m_Gap + gap;
            childMax += cMax + m_Gap + gap;
            lastTrail = Trail(margin, horizontal);
        }
        else
        {
            // A spacer adds its bare size. It has no margin or spacing of its own and leaves
            // lastTrail as it was, so the margins on either side of it still collapse with each
            // other.
            childMin += cMin;
            childMax += cMax;
        }
        weight += horizontal ? c->stretchWidth : c->stretchHeight;
    }
    // The loop added the spacing after each child, so one is taken off again. Three ordinary
    // children of 50 with a spacing of 5 and no margins sum to 165 and end at 160.
    childMin -= m_Gap;
    childMax -= m_Gap;
    const int32_t leadMin = firstLead;
    const int32_t trailMin = lastTrail;
    float lead = 0.0f;
    float trail = 0.0f;
    const bool keepPadding = style != GUIStyle::get_none() || (horizontal ? m_HeightConstrained : m_WidthConstrained);
    if (keepPadding)
    {
        // Padding and the outermost child margin overlap too, and the larger one counts: padding
        // 10 with margin 4 reserves 10.
        lead = static_cast<float>(std::max(Lead(padding, horizontal), leadMin));
        trail = static_cast<float>(std::max(Trail(padding, horizontal), trailMin));
    }
    else if (horizontal)
    {
        // Without padding the outer child margins are not added to the size. They are recorded as
        // this container's own margin instead.
        m_OwnMargin->set_left(leadMin);
        m_OwnMargin->set_right(trailMin);
    }
    else
    {
        m_OwnMargin->set_top(leadMin);
        m_OwnMargin->set_bottom(trailMin);
    }
    // A minimum that is already set survives when it is larger than what the children need.
    ownMin = std::max(ownMin, childMin + lead + trail);
    // A maximum of 0 means nobody has set one, so the content decides it and the children's
    // stretch weights are added to the container's own. Any other value counts as a chosen limit
    // and switches stretching off. Code that wants a fresh natural size must reset the maximum to
    // 0 first, as the scroll container does.
    if (ownMax == 0.0f)
    {
        ownStretch += weight + ((horizontal ? style->get_stretchWidth() : style->get_stretchHeight()) ? 1 : 0);
        ownMax = childMax + lead + trail;
    }
    else
        ownStretch = 0;
    // Children that need more than the chosen maximum win: a maximum of 100 with a minimum of 130
    // becomes 130.
    ownMax = std::max(ownMax, ownMin);
    const float fixed = horizontal ? style->get_fixedWidth() : style->get_fixedHeight();
    // A fixed size in the style comes last and overrides both the content and the constraints.
    if (fixed != 0.0f)
    {
        ownMin = ownMax = fixed;
        ownStretch = 0;
    }
}

// Across the stacking axis: maxima, with the smallest margins passed up.
void GUILayoutContainer::MeasureAcross(bool horizontal)
{
    GUIStyle* style = aot::Checked(m_Style);
    RectOffset* padding = style->get_padding();
    float& ownMin = horizontal ? minWidth : minHeight;
    float& ownMax = horizontal ? maxWidth : maxHeight;
    int32_t& ownStretch = horizontal ? stretchWidth : stretchHeight;
    float& childMin = horizontal ? m_ChildrenMinWidth : m_ChildrenMinHeight;
    float& childMax = horizontal ? m_ChildrenMaxWidth : m_ChildrenMaxHeight;
    int32_t& weight = horizontal ? m_StretchWeightX : m_StretchWeightY;
    const int32_t count = m_Children->get_Count();
    if (count == 0)
    {
        ownMin = ownMax = static_cast<float>(horizontal ? padding->get_horizontal() : padding->get_vertical());
        return;
    }
    childMin = childMax = 0.0f;
    weight = 0;
    int32_t leadMin = 0;
    int32_t trailMin = 0;
    bool first = true;
    // A stacked container compares widths with their margins; a row compares heights without.
    const bool withMargins = horizontal;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutElement* c = m_Children->get_Item(i);
        if (horizontal)
            c->MeasureWidth();
        else
            c->MeasureHeight();
        const float cMin = horizontal ? c->minWidth : c->minHeight;
        const float cMax = horizontal ? c->maxWidth : c->maxHeight;
        // Spacers don't affect the cross size, but their stretch value still goes into the weight
        // below.
        if (!IsSpacer(c))
        {
            RectOffset* margin = aot::Checked(c->get_margin());
            if (first)
            {
                leadMin = Lead(margin, horizontal);
                trailMin = Trail(margin, horizontal);
            }
            else
            {
                // The smallest margin on each side is the part all ordinary children have in
                // common, so it can be treated as a margin of the whole container.
                leadMin = std::min(leadMin, Lead(margin, horizontal));
                trailMin = std::min(trailMin, Trail(margin, horizontal));
            }
            first = false;
            // Take widths of 100 with margins 5 and 5, and 105 with margins 2 and 2. They compare
            // as 110 and 109, so the narrower child decides the size.
            const float extra =
                withMargins ? static_cast<float>(horizontal ? margin->get_horizontal() : margin->get_vertical()) : 0.0f;
            childMin = std::max(cMin + extra, childMin);
            childMax = std::max(cMax + extra, childMax);
        }
        weight += horizontal ? c->stretchWidth : c->stretchHeight;
    }
    if (withMargins)
    {
        // Removes the shared margins that were counted in. In the example above 110 loses 2 + 2
        // and leaves 106.
        childMin -= static_cast<float>(leadMin + trailMin);
        childMax -= static_cast<float>(leadMin + trailMin);
    }
    float lead = 0.0f;
    float trail = 0.0f;
    const bool keepPadding = style != GUIStyle::get_none() || (horizontal ? m_HeightConstrained : m_WidthConstrained);
    if (keepPadding)
    {
        // When padding is kept, the shared margin overlaps with it. Otherwise the branches below
        // store it in m_OwnMargin, where PlaceAcross picks it up.
        lead = static_cast<float>(std::max(Lead(padding, horizontal), leadMin));
        trail = static_cast<float>(std::max(Trail(padding, horizontal), trailMin));
    }
    else if (horizontal)
    {
        m_OwnMargin->set_left(leadMin);
        m_OwnMargin->set_right(trailMin);
    }
    else
    {
        m_OwnMargin->set_top(leadMin);
        m_OwnMargin->set_bottom(trailMin);
    }
    ownMin = std::max(ownMin, childMin + lead + trail);
    // The same convention as in MeasureAlong: 0 is an unset maximum, and a set one stops the
    // container from stretching.
    if (ownMax == 0.0f)
    {
        ownStretch += weight + ((horizontal ? style->get_stretchWidth() : style->get_stretchHeight()) ? 1 : 0);
        ownMax = childMax + lead + trail;
    }
    else
        ownStretch = 0;
    ownMax = std::max(ownMax, ownMin);
    const float fixed = horizontal ? style->get_fixedWidth() : style->get_fixedHeight();
    if (fixed != 0.0f)
    {
        ownMin = ownMax = fixed;
        ownStretch = 0;
    }
}

// In a vertical container widths lie across the stacking direction, so the widest child decides.
// In a row they add up.
void GUILayoutContainer::MeasureWidth()
{
    if (m_Vertical)
        MeasureAcross(true);
    else
        MeasureAlong(true);
}

// The mirror image of MeasureWidth: heights add up in a vertical container and the tallest child
// decides in a row. The widths must already be placed, because wrapped text below reads them.
void GUILayoutContainer::MeasureHeight()
{
    if (m_Vertical)
        MeasureAlong(false);
    else
        MeasureAcross(false);
}

// Gives each child the full cross size less its margins. The container's own rect is stored first,
// with the position it was given.
void GUILayoutContainer::PlaceAcross(bool horizontal, float position, float size)
{
    if (horizontal)
        GUILayoutElement::PlaceHorizontally(position, size);
    else
        GUILayoutElement::PlaceVertically(position, size);
    // Children of such a container use coordinates that start at its own corner, while its own
    // rect keeps the outer position.
    if (m_OriginAtZero)
        position = 0.0f;
    GUIStyle* style = aot::Checked(m_Style);
    RectOffset* padding = style->get_padding();
    const bool styled = style != GUIStyle::get_none();
    // Undoes the margin collapse from MeasureAcross. With own margins of 2 and 2, position 10 and
    // size 106 become 8 and 110; a child with margins of 5 and 5 then lands at 13 with a size of
    // 100, its measured width in the example there.
    const float shifted = position - static_cast<float>(Lead(m_OwnMargin, horizontal));
    const float widened = size + static_cast<float>(horizontal ? m_OwnMargin->get_horizontal() : m_OwnMargin->get_vertical());
    const int32_t count = m_Children->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutElement* c = m_Children->get_Item(i);
        RectOffset* margin = aot::Checked(c->get_margin());
        float cp;
        float cs;
        if (styled)
        {
            // On each side the larger of margin and padding applies. At position 10 and size 100,
            // with padding 8 and margin 5 on both sides, the child gets position 18 and size 84.
            const float lead = static_cast<float>(std::max(Lead(margin, horizontal), Lead(padding, horizontal)));
            cp = position + lead;
            cs = size - static_cast<float>(std::max(Trail(margin, horizontal), Trail(padding, horizontal))) - lead;
        }
        else
        {
            cp = shifted + static_cast<float>(Lead(margin, horizontal));
            cs = widened - static_cast<float>(horizontal ? margin->get_horizontal() : margin->get_vertical());
        }
        const int32_t stretch = horizontal ? c->stretchWidth : c->stretchHeight;
        // A child that does not stretch is held to its own limits and stays at the leading edge. A
        // stretching child takes the whole space, even beyond its maximum.
        if (stretch == 0)
            cs = horizontal ? ClampLoFirst(cs, c->minWidth, c->maxWidth) : ClampLoFirst(cs, c->minHeight, c->maxHeight);
        if (horizontal)
            c->PlaceHorizontally(cp, cs);
        else
            c->PlaceVertically(cp, cs);
    }
}

// Divides the length among the children using the totals stored by MeasureAlong, so the same axis
// must have been measured before this runs.
void GUILayoutContainer::PlaceAlong(bool horizontal, float position, float size)
{
    if (horizontal)
        GUILayoutElement::PlaceHorizontally(position, size);
    else
        GUILayoutElement::PlaceVertically(position, size);
    const int32_t count = m_Children->get_Count();
    if (count == 0)
        return;
    if (m_OriginAtZero)
        position = 0.0f;
    GUIStyle* style = aot::Checked(m_Style);
    if (style != GUIStyle::get_none())
    {
        RectOffset* padding = style->get_padding();
        RectOffset* firstMargin = aot::Checked(m_Children->get_Item(0)->get_margin());
        RectOffset* lastMargin = aot::Checked(m_Children->get_Item(count - 1)->get_margin());
        const float leadPad = static_cast<float>(std::max(Lead(padding, horizontal), Lead(firstMargin, horizontal)));
        const float trailPad = static_cast<float>(std::max(Trail(padding, horizontal), Trail(lastMargin, horizontal)));
        position += leadPad;
        size -= leadPad + trailPad;
    }
    // The spacing is taken out before the remainder is shared and is added back child by child in
    // the loop.
    size -= m_Gap * static_cast<float>(count - 1);
    const float childMin = horizontal ? m_ChildrenMinWidth : m_ChildrenMinHeight;
    const float childMax = horizontal ? m_ChildrenMaxWidth : m_ChildrenMaxHeight;
    const int32_t weight = horizontal ? m_StretchWeightX : m_StretchWeightY;
    // t says how far all children move together from minimum to maximum. With totals of 100 and
    // 200 and a size of 150 it is 0.5, so a child ranging from 40 to 80 gets 60. Equal totals skip
    // the division by zero and leave t at 0.
    float t = 0.0f;
    if (childMin != childMax)
        t = Clamp01((size - childMin) / (childMax - childMin));
    // Space beyond all maxima goes to stretching children by weight. A size of 300 against a
    // maximum total of 200 and a weight of 4 gives 25 per unit, so a child with stretch 2 grows by
    // 50. With a weight of 0 the rest stays empty at the end.
    float extra = 0.0f;
    if (size > childMax && weight > 0)
        extra = (size - childMax) / static_cast<float>(weight);
    int32_t lastTrail = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutElement* c = m_Children->get_Item(i);
        float s = horizontal ? Lerp(c->minWidth, c->maxWidth, t) : Lerp(c->minHeight, c->maxHeight, t);
        if (!IsSpacer(c))
        {
            RectOffset* margin = aot::Checked(c->get_margin());
            // The leading margin of the first ordinary child was already dealt with at the
            // container's edge, so counting it here would shift the whole row.
            const int32_t lead = first ? 0 : Lead(margin, horizontal);
            first = false;
            position += static_cast<float>(std::max(lastTrail, lead));
            lastTrail = Trail(margin, horizontal);
        }
        s += extra * static_cast<float>(horizontal ? c->stretchWidth : c->stretchHeight);
        // The rects are rounded, but the running position is not, so rounding errors don't build
        // up. Children of 33.4 without margins or spacing start at 0, 33.4 and 66.8 and are stored
        // at 0, 33 and 67.
        if (horizontal)
            c->PlaceHorizontally(Nearest(position), Nearest(s));
        else
            c->PlaceVertically(Nearest(position), Nearest(s));
        position += s + m_Gap;
    }
}

// Makes the same axis choice as MeasureWidth, so that placement uses the totals which the matching
// measurement stored.
void GUILayoutContainer::PlaceHorizontally(float x, float width)
{
    if (m_Vertical)
        PlaceAcross(true, x, width);
    else
        PlaceAlong(true, x, width);
}

void GUILayoutContainer::PlaceVertically(float y, float height)
{
    if (m_Vertical)
        PlaceAlong(false, y, height);
    else
        PlaceAcross(false, y, height);
}

System::String* GUILayoutContainer::ToString()
{
    std::string text = Utf8(DescribeLine()) + " children min height " + std::to_string(m_ChildrenMinHeight) + "\n";
    // The indent is shared by all elements and has to be lowered by the same amount afterwards, or
    // later dumps would drift to the right. The container's own line was built before the
    // increase.
    s_Indent += 4;
    for (int32_t i = 0; i < m_Children->get_Count(); ++i)
        text += Utf8(m_Children->get_Item(i)->ToString()) + "\n";
    s_Indent -= 4;
    text += std::string(static_cast<size_t>(std::max(s_Indent, 0)), ' ') + "end";
    return Text(text);
}

// ---- scrolling container ------------------------------------------------------------------------

GUILayoutScrollContainer::GUILayoutScrollContainer()
    : m_MeasuredMinWidth(0.0f), m_MeasuredMaxWidth(0.0f), m_MeasuredMinHeight(0.0f), m_MeasuredMaxHeight(0.0f),
      m_ViewWidth(0.0f), m_ViewHeight(0.0f), m_ScrollAcross(true), m_ScrollDown(true), m_ShowsHorizontalBar(false),
      m_ShowsVerticalBar(false), m_HorizontalBarStyle(nullptr), m_VerticalBarStyle(nullptr)
{
}

void GUILayoutScrollContainer::MeasureWidth()
{
    // Sets aside the requested limits and measures with zeros, because a leftover maximum would be
    // taken as a limit and hide the content's natural width.
    const float wantedMin = minWidth;
    const float wantedMax = maxWidth;
    if (m_ScrollAcross)
        minWidth = maxWidth = 0.0f;
    GUILayoutContainer::MeasureWidth();
    m_MeasuredMinWidth = minWidth;
    m_MeasuredMaxWidth = maxWidth;
    if (m_ScrollAcross)
    {
        // Since the content can scroll, the view may be smaller than it. Without a requested
        // minimum the view asks for at most 32: content needing 250 reports 32, content needing 20
        // reports 20.
        if (wantedMin != 0.0f)
            minWidth = wantedMin;
        else if (m_MeasuredMinWidth > 32.0f)
            minWidth = 32.0f;
        if (wantedMax != 0.0f)
        {
            maxWidth = wantedMax;
            stretchWidth = 0;
        }
    }
}

// Decides whether the content fits across and records it in m_ShowsHorizontalBar. MeasureHeight
// reads that flag to make room for the bar, another reason why widths must be placed first.
void GUILayoutScrollContainer::PlaceHorizontally(float x, float width)
{
    float viewWidth = width;
    if (m_ShowsVerticalBar)
    {
        GUIStyle* bar = aot::Checked(m_VerticalBarStyle);
        // Room for the vertical bar comes off first: a width of 200 with a bar of 15 and a left
        // margin of 3 leaves 182.
        viewWidth = width - bar->get_fixedWidth() - static_cast<float>(bar->get_margin()->get_left());
    }
    if (m_ScrollAcross && viewWidth < m_MeasuredMinWidth)
    {
        m_ShowsHorizontalBar = true;
        minWidth = m_MeasuredMinWidth;
        maxWidth = m_MeasuredMaxWidth;
        // Content that does not fit is laid out at its full minimum width. That call also stores
        // this width in rect, so the outer width is put back right after.
        GUILayoutContainer::PlaceHorizontally(x, m_MeasuredMinWidth);
        rect.set_width(width);
        m_ViewWidth = m_MeasuredMinWidth;
    }
    else
    {
        m_ShowsHorizontalBar = false;
        if (m_ScrollAcross)
        {
            minWidth = m_MeasuredMinWidth;
            maxWidth = m_MeasuredMaxWidth;
        }
        GUILayoutContainer::PlaceHorizontally(x, viewWidth);
        rect.set_width(width);
        m_ViewWidth = viewWidth;
    }
}

void GUILayoutScrollContainer::MeasureHeight()
{
    const float wantedMin = minHeight;
    const float wantedMax = maxHeight;
    if (m_ScrollDown)
        minHeight = maxHeight = 0.0f;
    GUILayoutContainer::MeasureHeight();
    // The measured heights are saved before the bar is added, so they describe the content alone.
    // PlaceVertically compares them with a view height that has the bar already removed.
    m_MeasuredMinHeight = minHeight;
    m_MeasuredMaxHeight = maxHeight;
    if (m_ShowsHorizontalBar)
    {
        GUIStyle* bar = aot::Checked(m_HorizontalBarStyle);
        // The bar takes its height plus its top margin: 15 and 1 add 16 to both limits.
        const float room = bar->get_fixedHeight() + static_cast<float>(bar->get_margin()->get_top());
        minHeight += room;
        maxHeight += room;
    }
    if (m_ScrollDown)
    {
        // The same limit of 32 as for the width, applied after the bar has been added.
        if (wantedMin != 0.0f)
            minHeight = wantedMin;
        else if (minHeight > 32.0f)
            minHeight = 32.0f;
        if (wantedMax != 0.0f)
        {
            maxHeight = wantedMax;
            stretchHeight = 0;
        }
    }
}

void GUILayoutScrollContainer::PlaceVertically(float y, float height)
{
    float viewHeight = height;
    if (m_ShowsHorizontalBar)
    {
        GUIStyle* bar = aot::Checked(m_HorizontalBarStyle);
        viewHeight = height - (bar->get_fixedHeight() + static_cast<float>(bar->get_margin()->get_top()));
    }
    if (m_ScrollDown && viewHeight < m_MeasuredMinHeight)
    {
        // The content is too tall and no bar has claimed space yet, so the columns are placed
        // again with room for a vertical bar. Heights are measured anew because narrower text may
        // wrap onto more lines, which updates m_MeasuredMinHeight for the placement below.
        if (!m_ShowsHorizontalBar && !m_ShowsVerticalBar)
        {
            GUIStyle* bar = aot::Checked(m_VerticalBarStyle);
            m_ViewWidth = rect.get_width() - bar->get_fixedWidth() - static_cast<float>(bar->get_margin()->get_left());
            // The content never gets less than its minimum width here. With a rect of 200, a bar
            // of 15 and a margin of 3 there are 182 left, but a content minimum of 190 keeps it at
            // 190.
            if (m_ViewWidth < m_MeasuredMinWidth)
                m_ViewWidth = m_MeasuredMinWidth;
            // PlaceHorizontally writes the narrower width into rect, so the outer width is saved
            // and restored around the second pass.
            const float keptWidth = rect.get_width();
            PlaceHorizontally(rect.get_x(), m_ViewWidth);
            MeasureHeight();
            rect.set_width(keptWidth);
        }
        // The limits are swapped to the content's measured heights just for the placement and then
        // put back, leaving the view's own limits as MeasureHeight set them.
        const float keptMin = minHeight;
        const float keptMax = maxHeight;
        minHeight = m_MeasuredMinHeight;
        maxHeight = m_MeasuredMaxHeight;
        GUILayoutContainer::PlaceVertically(y, m_MeasuredMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.set_height(height);
        m_ViewHeight = m_MeasuredMinHeight;
    }
    else
    {
        if (m_ScrollDown)
        {
            minHeight = m_MeasuredMinHeight;
            maxHeight = m_MeasuredMaxHeight;
        }
        GUILayoutContainer::PlaceVertically(y, viewHeight);
        rect.set_height(height);
        m_ViewHeight = viewHeight;
    }
}

// ---- the layout driver ------------------------------------------------------------------------

GUILayoutRecord::GUILayoutRecord()
    : m_Active(aot::New<GUILayoutContainer>()),
      m_Stack(aot::New<System::Collections::Generic::Stack<GUILayoutContainer*>>()),
      m_Floating(aot::New<GUILayoutContainer>())
{
    // The root container sits at the bottom of the stack from the start. Code that replaces
    // m_Active with a new root must rebuild the stack too, as the Begin methods do.
    m_Stack->Push(m_Active);
}

// Two maps keep a window id and an instance id with the same number from sharing a tree.
System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>* GUILayoutUtility::s_Records = nullptr;
System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>* GUILayoutUtility::s_WindowRecords = nullptr;
// A separate record object that gets pointed at the containers of the selected record. It is not
// itself an entry in either map.
GUILayoutRecord* GUILayoutUtility::current = nullptr;
// The 1 by 1 rect that controls receive while no real position can be given.
Rect GUILayoutUtility::placeholderRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
GUIStyle* GUILayoutUtility::s_SpacerStyle = nullptr;

// Finds or creates the record for an id and makes current refer to its three objects. A null entry
// is treated like a missing one. Since current is a separate object, a caller that swaps in a new
// container must store it in the returned record as well, or it is lost at the next selection.
GUILayoutRecord* GUILayoutUtility::SelectRecord(int32_t id, bool isWindow)
{
    using Map = System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>;
    Map*& map = isWindow ? s_WindowRecords : s_Records;
    if (map == nullptr)
        map = aot::New<Map>();
    GUILayoutRecord* record = nullptr;
    if (!map->TryGetValue(id, record) || record == nullptr)
    {
        record = aot::New<GUILayoutRecord>();
        map->set_Item(id, record);
    }
    if (current == nullptr)
        current = aot::New<GUILayoutRecord>();
    current->m_Active = record->m_Active;
    current->m_Stack = record->m_Stack;
    current->m_Floating = record->m_Floating;
    return record;
}

void GUILayoutUtility::BeginFrame(int32_t instanceID)
{
    GUILayoutRecord* record = SelectRecord(instanceID, false);
    if (IsLayoutEvent())
    {
        // A Layout event starts from an empty tree, so controls that are no longer issued
        // disappear. Clearing the stack also drops groups left open by the previous pass.
        GUILayoutContainer* root = aot::New<GUILayoutContainer>();
        current->m_Active = record->m_Active = root;
        record->m_Stack->Clear();
        record->m_Stack->Push(root);
        current->m_Stack = record->m_Stack;
        current->m_Floating = record->m_Floating = aot::New<GUILayoutContainer>();
    }
    else
    {
        current->m_Active = record->m_Active;
        current->m_Stack = record->m_Stack;
        current->m_Floating = record->m_Floating;
    }
}

// Like BeginFrame, but with the window map and a root that carries its id, style and constraints.
// Outside a Layout event the style and constraints are ignored, because the existing root already
// has them.
void GUILayoutUtility::BeginWindowFrame(int32_t windowID, GUIStyle* style, GUILayoutConstraints* constraints)
{
    GUILayoutRecord* record = SelectRecord(windowID, true);
    if (IsLayoutEvent())
    {
        GUILayoutContainer* root = aot::New<GUILayoutContainer>();
        root->set_style(style != nullptr ? style : GUIStyle::get_none());
        // An id other than the default -1 makes LayoutScreen hand this root to LayoutOne instead
        // of fitting it to the screen.
        root->m_WindowId = windowID;
        if (constraints != nullptr)
            root->ApplyConstraints(constraints);
        current->m_Active = record->m_Active = root;
        record->m_Stack->Clear();
        record->m_Stack->Push(root);
        current->m_Stack = record->m_Stack;
        current->m_Floating = record->m_Floating = aot::New<GUILayoutContainer>();
    }
    else
    {
        current->m_Active = record->m_Active;
        current->m_Stack = record->m_Stack;
        current->m_Floating = record->m_Floating;
    }
}

// Lays out the active tree and then the floating containers. Pixels are divided by the scale to
// get points: 1920 pixels at a scale of 2 give 960, and a root whose maximum width is 400 is
// placed at 400.
void GUILayoutUtility::LayoutScreen()
{
    if (current == nullptr)
        return;
    GUILayoutContainer* root = aot::Checked(current->m_Active);
    if (root->m_WindowId == -1)
    {
        const float ppp = GUIUtility::get_pixelsPerPoint();
        root->MeasureWidth();
        root->PlaceHorizontally(0.0f, std::min(static_cast<float>(Screen::get_width()) / ppp, root->maxWidth));
        root->MeasureHeight();
        root->PlaceVertically(0.0f, std::min(static_cast<float>(Screen::get_height()) / ppp, root->maxHeight));
    }
    else
        LayoutOne(root);
    LayoutFloating(current->m_Floating);
}

// Differs from LayoutScreen in that the root always gets the whole screen, even if its content
// needs less, and a window root gets no separate treatment.
void GUILayoutUtility::LayoutFullScreen()
{
    if (current == nullptr)
        return;
    GUILayoutContainer* root = aot::Checked(current->m_Active);
    const float ppp = GUIUtility::get_pixelsPerPoint();
    root->MeasureWidth();
    root->PlaceHorizontally(0.0f, static_cast<float>(Screen::get_width()) / ppp);
    root->MeasureHeight();
    root->PlaceVertically(0.0f, static_cast<float>(Screen::get_height()) / ppp);
    LayoutFloating(current->m_Floating);
}

// Floating containers are laid out one by one, independent of the main tree and of each other. A
// child that is not a container raises an invalid cast.
void GUILayoutUtility::LayoutFloating(GUILayoutContainer* holder)
{
    if (holder == nullptr)
        return;
    for (int32_t i = 0; i < holder->m_Children->get_Count(); ++i)
    {
        GUILayoutContainer* child = aot::As<GUILayoutContainer*>(holder->m_Children->get_Item(i));
        if (child == nullptr)
            aot::RaiseInvalidCast("Specified cast is not valid.");
        LayoutOne(child);
    }
    holder->ResetCursor();
}

void GUILayoutUtility::LayoutOne(GUILayoutContainer* c)
{
    if (!c->m_IsWindow)
    {
        // The limits are saved because measuring overwrites them. With a maximum of 200 and
        // content that needs 300, the measured maximum rises to 300, yet the container is placed
        // at 200.
        const float wMin = c->minWidth;
        const float wMax = c->maxWidth;
        c->MeasureWidth();
        c->PlaceHorizontally(c->rect.get_x(), ClampLoFirst(c->maxWidth, wMin, wMax));
        const float hMin = c->minHeight;
        const float hMax = c->maxHeight;
        c->MeasureHeight();
        c->PlaceVertically(c->rect.get_y(), ClampLoFirst(c->maxHeight, hMin, hMax));
        return;
    }
    c->MeasureWidth();
    // A window's current rect comes from the native side and is fitted to the content: a window
    // 100 wide whose content needs at least 150 is placed at 150.
    Rect r = Internal_GetWindowRect(c->m_WindowId);
    c->PlaceHorizontally(r.get_x(), ClampLoFirst(r.get_width(), c->minWidth, c->maxWidth));
    c->MeasureHeight();
    c->PlaceVertically(r.get_y(), ClampLoFirst(r.get_height(), c->minHeight, c->maxHeight));
    // Reports the fitted rect back, otherwise the native window would keep its former size.
    Internal_MoveWindow(c->m_WindowId, c->rect);
}

Rect GUILayoutUtility::ReserveRect(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints)
{
    GUIUtility::CheckOnGUI();
    Event* e = Event::get_current();
    // Without an event the type is Ignore, which leads to the lookup at the end and not to adding
    // an element.
    const EventType type = e != nullptr ? e->get_type() : EventType::Ignore;
    if (type == EventType::Layout)
    {
        GUIStyle* s = aot::Checked(style);
        // Controls issued before any frame has begun fall back to the record with id 0.
        if (current == nullptr)
            SelectRecord(0, false);
        GUILayoutContainer* active = aot::Checked(current->m_Active);
        // The height of such content can't be known yet, so a wrapped-text element postpones
        // measuring. Other content has its size taken at once.
        if (s->get_isHeightDependantOnWidth())
            active->Add(aot::New<GUIWrappedTextElement>(s, content, constraints));
        else
        {
            Vector2 limit(0.0f, 0.0f);
            if (constraints != nullptr)
            {
                // The maxima are looked up ahead of the element's own constraint pass because the
                // style needs them to compute the size. An axis without one stays at 0.
                for (int32_t i = 0; i < constraints->Length(); ++i)
                {
                    GUILayoutConstraint* c = aot::Checked((*constraints)[i]);
                    if (c->kind == 3)
                        limit.x = BoxedValue<float>(c->value);
                    else if (c->kind == 5)
                        limit.y = BoxedValue<float>(c->value);
                }
            }
            const Vector2 size = s->CalcSizeWithConstraints(content, limit);
            // The measured size serves as both limits, and the constraints then adjust it: a
            // measured width of 80 with a minimum of 100 becomes 100 to 100.
            active->Add(aot::New<GUILayoutElement>(size.x, size.x, size.y, size.y, s, constraints));
        }
        return placeholderRect;
    }
    // Returns before Next, so an event that has been used up does not move the cursor.
    if (type == EventType::Used)
        return placeholderRect;
    if (current == nullptr)
        SelectRecord(0, false);
    return aot::Checked(current->m_Active)->Next()->rect;
}

// Creates the style on first use and then returns the same object, which IsSpacer depends on.
// Horizontal stretch is switched off again on each call, so a change made to it elsewhere does not
// last.
GUIStyle* GUILayoutUtility::get_spacerStyle()
{
    if (s_SpacerStyle == nullptr)
        s_SpacerStyle = aot::New<GUIStyle>();
    s_SpacerStyle->set_stretchWidth(false);
    return s_SpacerStyle;
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    // The native call returns its result through the pointer instead of as a return value.
    Rect value;
    AOT_ICALL(void (*)(int32_t, Rect*),
              "TalvoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,TalvoEngine.Rect&)")(
        windowID, &value);
    return value;
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect rect)
{
    AOT_ICALL(void (*)(int32_t, Rect*),
              "TalvoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,TalvoEngine.Rect&)")(windowID,
                                                                                                             &rect);
}

// ---- windows under layout -------------------------------------------------------------------------

void LayoutWindowCallback::Run(int32_t windowID)
{
    GUILayoutContainer* c = aot::Checked(aot::Checked(GUILayoutUtility::current)->m_Active);
    if (IsLayoutEvent())
    {
        // Prepares the active root before the user's function adds controls to it. m_IsWindow
        // sends it through the window branch of LayoutOne, and the zero origin makes the controls'
        // positions relative to the window.
        c->m_OriginAtZero = true;
        c->rect = m_Rect;
        if (m_Constraints != nullptr)
            c->ApplyConstraints(m_Constraints);
        c->m_IsWindow = true;
        c->m_WindowId = windowID;
        c->set_style(m_Style);
    }
    else
        c->ResetCursor();
    // Runs in Layout and in the other events alike, since both phases need the same sequence of
    // controls.
    if (m_Function != nullptr)
        m_Function->Invoke(windowID);
}

// ---- the controls -----------------------------------------------------------------------------

void GUILayoutControls::Label(System::String* text, GUILayoutConstraints* constraints)
{
    DoLabel(GUIContent::Temp(text), aot::Checked(GUI::get_skin())->get_label(), constraints);
}

void GUILayoutControls::DoLabel(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints)
{
    // The rect is a placeholder during Layout, yet the control is still called, so its sequence of
    // calls is the same in both phases.
    GUI::Label(GUILayoutUtility::ReserveRect(content, style, constraints), content, style);
}

bool GUILayoutControls::Button(System::String* text, GUILayoutConstraints* constraints)
{
    return DoButton(GUIContent::Temp(text), aot::Checked(GUI::get_skin())->get_button(), constraints);
}

bool GUILayoutControls::DoButton(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints)
{
    return GUI::Button(GUILayoutUtility::ReserveRect(content, style, constraints), content, style);
}

System::String* GUILayoutControls::TextField(System::String* text, GUILayoutConstraints* constraints)
{
    return DoTextField(text, -1, false, aot::Checked(GUI::get_skin())->get_textField(), constraints);
}

System::String* GUILayoutControls::DoTextField(System::String* text, int32_t maxLength, bool multiline,
                                               GUIStyle* style, GUILayoutConstraints* constraints)
{
    // The id is requested first because the focus test compares against it.
    const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard);
    GUIContent* content = GUIContent::Temp(text);
    const bool focused = GUIUtility::get_keyboardControl() == id;
    // Text still being composed by an input method counts towards the size, so the field has room
    // to show it.
    if (focused)
        content = GUIContent::Temp(System::String::Concat(text, Input::get_compositionString()));
    const Rect rect = GUILayoutUtility::ReserveRect(content, style, constraints);
    // Goes back to the plain text before editing, so the unfinished composition does not end up in
    // the returned value.
    if (focused)
        content = GUIContent::Temp(text);
    GUI::TextFieldCore(rect, id, content, multiline, maxLength, style);
    // The result is read back from content, which TextFieldCore received by pointer.
    return content->get_text();
}

GUILayoutConstraint* GUILayoutControls::Width(float width)
{
    // The operand has to be boxed as a float, because ApplyConstraints rejects any other type for
    // kind 0.
    return aot::New<GUILayoutConstraint>(0, aot::Box(aot::ClassOf<float>(), &width));
}

GUILayoutConstraint* GUILayoutControls::Height(float height)
{
    return aot::New<GUILayoutConstraint>(1, aot::Box(aot::ClassOf<float>(), &height));
}

Rect GUILayoutControls::Window(int32_t id, Rect rect, GUI::WindowFunction* function, System::String* text,
                               GUILayoutConstraints* constraints)
{
    return DoWindow(id, rect, function, GUIContent::Temp(text), aot::Checked(GUI::get_skin())->get_window(), constraints);
}

Rect GUILayoutControls::DoWindow(int32_t id, Rect rect, GUI::WindowFunction* function, GUIContent* content,
                                 GUIStyle* style, GUILayoutConstraints* constraints)
{
    GUIUtility::CheckOnGUI();
    // The callback keeps the arguments until the window system invokes Run. GUI::Window therefore
    // receives Run in place of the user's function, which Run calls once the root is prepared.
    LayoutWindowCallback* callback = aot::New<LayoutWindowCallback>(function, rect, constraints, style);
    GUI::WindowFunction* run = aot::BindDelegate<GUI::WindowFunction, &LayoutWindowCallback::Run>(callback);
    return GUI::Window(id, rect, run, content, style);
}

// These numbers are the kind values tested in the two ApplyConstraints methods and used by Width
// and Height, so a change has to be made in all of these places.
AOT_DEFINE_ENUM(GUILayoutConstraintKind, "TalvoEngine", "GUILayoutConstraintKind", {"FixedWidth", 0},
                {"FixedHeight", 1}, {"MinWidth", 2}, {"MaxWidth", 3}, {"MinHeight", 4}, {"MaxHeight", 5},
                {"StretchWidth", 6}, {"StretchHeight", 7}, {"Spacing", 13})
} // namespace TalvoEngine

using namespace TalvoEngine;

// The type of value depends on kind: a boxed float for 0 to 5, a boxed int32 for 6, 7 and 13.
AOT_DEFINE_CLASS(TalvoEngine::GUILayoutConstraint, "TalvoEngine", "GUILayoutConstraint")
{
    AOT_FIELD(kind);
    AOT_FIELD(value);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutElement, "TalvoEngine", "GUILayoutElement")
{
    AOT_FIELD(minWidth);
    AOT_FIELD(maxWidth);
    AOT_FIELD(minHeight);
    AOT_FIELD(maxHeight);
    AOT_FIELD(rect);
    AOT_FIELD(stretchWidth);
    AOT_FIELD(stretchHeight);
    AOT_FIELD(m_Style).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Indent);
}

AOT_DEFINE_CLASS(TalvoEngine::GUIWrappedTextElement, "TalvoEngine", "GUIWrappedTextElement")
{
    AOT_FIELD(m_Content).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ForcedMinHeight).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ForcedMaxHeight).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutContainer, "TalvoEngine", "GUILayoutContainer")
{
    AOT_FIELD(m_Children);
    AOT_FIELD(m_Vertical);
    AOT_FIELD(m_OriginAtZero);
    AOT_FIELD(m_OwnMargin).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutScrollContainer, "TalvoEngine", "GUILayoutScrollContainer")
{
    AOT_FIELD(m_HorizontalBarStyle);
    AOT_FIELD(m_VerticalBarStyle);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutRecord, "TalvoEngine", "GUILayoutRecord")
{
    // These three references are what SelectRecord copies into current, so both records point to
    // the same containers and stack.
    AOT_FIELD(m_Active);
    AOT_FIELD(m_Stack);
    AOT_FIELD(m_Floating);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutUtility, "TalvoEngine", "GUILayoutUtility")
{
    AOT_STATIC_FIELD(s_Records);
    AOT_STATIC_FIELD(s_WindowRecords);
    AOT_STATIC_FIELD(current);
    AOT_STATIC_FIELD(placeholderRect);
    AOT_STATIC_FIELD(s_SpacerStyle);
}

AOT_DEFINE_CLASS(TalvoEngine::LayoutWindowCallback, "TalvoEngine", "LayoutWindowCallback")
{
    // The first four are the arguments DoWindow captured; Run reads them each time it is invoked.
    AOT_FIELD(m_Function);
    AOT_FIELD(m_Rect);
    AOT_FIELD(m_Constraints);
    AOT_FIELD(m_Style);
    AOT_METHOD(Run);
}

AOT_DEFINE_CLASS(TalvoEngine::GUILayoutControls, "TalvoEngine", "GUILayoutControls") {}
