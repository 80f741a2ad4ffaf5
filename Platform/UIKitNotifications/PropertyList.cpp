/*
 * Builds property-list nodes, reads them back with conversions, compares them deeply and measures
 * them against limits. Each factory makes one node, sets its kind and fills the fields that kind
 * uses, then hands it out as a pointer to const. Array and Dictionary drop null children, which is
 * why Find and CheckNode follow child pointers without testing them. Children are held by shared
 * pointer, so one node may sit in several trees.
 */
#include "Platform/UIKitNotifications/PropertyList.h"

#include <cstring>

namespace uikit
{
PropertyListRef PropertyList::String(std::string text)
{
    // The constructor is private, so std::make_shared could not reach it; the factories call new
    // themselves.
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kString;
    p->m_Text = std::move(text);
    return p;
}

PropertyListRef PropertyList::Data(std::vector<uint8_t> bytes)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kData;
    p->m_Bytes = std::move(bytes);
    return p;
}

PropertyListRef PropertyList::Date(double secondsSinceReferenceDate)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kDate;
    p->m_Real = secondsSinceReferenceDate;
    return p;
}

PropertyListRef PropertyList::Integer(char encoding, int64_t value)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kNumber;
    p->m_Encoding = encoding;
    p->m_Integer = value;
    // IsRealNumber goes by the encoding alone, so an integer built with 'f' or 'd' is read from
    // m_Real and needs it filled.
    p->m_Real = double(value);
    return p;
}

PropertyListRef PropertyList::Real(char encoding, double value)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kNumber;
    // An encoding other than 'f' or 'd' becomes 'd'. For 'f' the value is rounded to float
    // precision, so 0.1 is kept as about 0.100000001.
    p->m_Encoding = (encoding == 'f' || encoding == 'd') ? encoding : 'd';
    p->m_Real = encoding == 'f' ? double(float(value)) : value;
    p->m_Integer = 0;
    return p;
}

PropertyListRef PropertyList::Array(std::vector<PropertyListRef> elements)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kArray;
    for (auto& element : elements)
    {
        if (element) // the platform's collections cannot hold nil
            p->m_Elements.push_back(std::move(element));
    }
    return p;
}

PropertyListRef PropertyList::Dictionary(std::vector<Entry> entries)
{
    std::shared_ptr<PropertyList> p(new PropertyList());
    p->m_Kind = kDictionary;
    for (auto& entry : entries)
    {
        if (!entry.first || !entry.second)
            continue;
        bool replaced = false;
        if (entry.first->IsKind(kString))
        {
            for (auto& existing : p->m_Entries)
            {
                // The value is swapped in place, so the key keeps its first position: a=1, b=2,
                // a=3 ends as a=3, b=2. Keys that are not texts are appended without this search.
                if (existing.first->IsKind(kString) && existing.first->Text() == entry.first->Text())
                {
                    existing.second = entry.second;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            p->m_Entries.push_back(std::move(entry));
    }
    return p;
}

int64_t PropertyList::IntegerValue() const
{
    if (m_Kind != kNumber)
        return 0;
    if (!IsRealNumber())
        return m_Integer;
    // Out-of-range and NaN conversions are undefined in C++: clamp them.
    if (!(m_Real == m_Real))
        return 0;
    // As a double the constant is 2^63, one more than INT64_MAX, so >= stops the first value that
    // does not fit. Values in range are cut toward zero: -2.9 gives -2.
    if (m_Real >= 9.2233720368547758e18)
        return INT64_MAX;
    if (m_Real <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(m_Real);
}

double PropertyList::RealValue() const
{
    if (m_Kind != kNumber)
        return 0.0;
    return IsRealNumber() ? m_Real : double(m_Integer);
}

PropertyListRef PropertyList::Find(const char* key) const
{
    if (m_Kind != kDictionary || !key)
        return nullptr;
    for (const auto& entry : m_Entries)
    {
        if (entry.first->IsKind(kString) && entry.first->Text() == key)
            return entry.second;
    }
    return nullptr;
}

bool PropertyList::Equal(const PropertyListRef& a, const PropertyListRef& b)
{
    // Covers two nulls as well as a node shared by both trees, which then needs no walk.
    if (a == b)
        return true;
    if (!a || !b || a->m_Kind != b->m_Kind)
        return false;
    switch (a->m_Kind)
    {
    case kString:
        return a->m_Text == b->m_Text;
    case kData:
        return a->m_Bytes == b->m_Bytes;
    case kDate:
        return a->m_Real == b->m_Real;
    case kNumber:
        // The encoding counts: 1 as 'i' differs from 1 as 'q'. Two NaN reals match here, although
        // NaN never equals itself under ==.
        return a->m_Encoding == b->m_Encoding && a->m_Integer == b->m_Integer &&
               (a->m_Real == b->m_Real || (a->m_Real != a->m_Real && b->m_Real != b->m_Real));
    case kArray:
        if (a->m_Elements.size() != b->m_Elements.size())
            return false;
        for (size_t i = 0; i < a->m_Elements.size(); ++i)
        {
            if (!Equal(a->m_Elements[i], b->m_Elements[i]))
                return false;
        }
        return true;
    case kDictionary:
        if (a->m_Entries.size() != b->m_Entries.size())
            return false;
        for (size_t i = 0; i < a->m_Entries.size(); ++i)
        {
            if (!Equal(a->m_Entries[i].first, b->m_Entries[i].first) ||
                !Equal(a->m_Entries[i].second, b->m_Entries[i].second))
                return false;
        }
        return true;
    }
    return false;
}

namespace
{
bool CheckNode(const PropertyList& node, const PropertyListLimits& limits, size_t depth, size_t& nodes)
{
    // Depth is tested before going down, which bounds the recursion. The counter runs across the
    // whole walk, so dictionary keys count as nodes and a shared node counts once for each place
    // it appears.
    if (depth > limits.maxDepth || ++nodes > limits.maxNodes)
        return false;
    switch (node.GetKind())
    {
    case PropertyList::kString:
        return node.Text().size() <= limits.maxTextBytes;
    case PropertyList::kData:
        return node.Bytes().size() <= limits.maxDataBytes;
    case PropertyList::kArray:
        for (const auto& element : node.Elements())
        {
            if (!CheckNode(*element, limits, depth + 1, nodes))
                return false;
        }
        return true;
    case PropertyList::kDictionary:
        for (const auto& entry : node.Entries())
        {
            if (!CheckNode(*entry.first, limits, depth + 1, nodes) || !CheckNode(*entry.second, limits, depth + 1, nodes))
                return false;
        }
        return true;
    default:
        return true;
    }
}
} // namespace

bool IsWithinLimits(const PropertyListRef& root, const PropertyListLimits& limits)
{
    if (!root)
        return true;
    // The root is at depth 1, so a maxDepth of 16 admits sixteen levels.
    size_t nodes = 0;
    return CheckNode(*root, limits, 1, nodes);
}
} // namespace uikit
