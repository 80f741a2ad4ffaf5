// GUI styles stored in script data, checked with the engine's managed GUIStyle and the
// script-data serializer of the running player: a script class holding a style, an array
// and a list of styles, written, read (in this byte order, in the other, against its own
// and an older stored layout), remapped, and read back cut short at every member.
#include "Classes/Tests/GUIStyleStorageScene.h"

#include <cstddef>
#include <string>
#include <vector>

#include "Classes/Tests/ScriptFieldsReadBack.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/TextGenerator.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace gui_style_storage
{
namespace te = TalvoEngine;
using IMGUI::GUIStyleFields;

// The script class under test holds styles in three ways: as a plain field, in an array and in a
// list. The checks rely on the order of its fields: the style comes first in the type tree, and a
// swapped or shortened stream is worked out from style, styles, list, after.
class StyleHolder final : public System::Object
{
    AOT_CLASS(StyleHolder, System::Object)
    StyleHolder() {}

    te::GUIStyle* style;
    aot::Array<te::GUIStyle*>* styles;
    System::Collections::Generic::List<te::GUIStyle*>* list;
    // The tests write 77 here. A style that takes too few or too many bytes shifts the rest of the
    // stream, so another number arrives in this field even when the styles themselves look right.
    int32_t after; // a value after the styles: the stream stayed in step
};

// NativeHolder repeats these names and their order by hand, so a field added or moved here has to
// be added or moved there too, or the swapped stream stops matching the class.
AOT_DEFINE_CLASS(StyleHolder, "", "StyleHolder")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(style);
    AOT_FIELD(styles);
    AOT_FIELD(list);
    AOT_FIELD(after);
}

aot::Class* StyleHolderClass()
{
    return StyleHolder::StaticClass();
}

namespace
{
// Collects failed checks as one line of text each, so an empty string means that all passed. A
// failed check does not end the run: a caller has to test for null itself before it goes on to use
// the object it has just checked.
struct Checks
{
    std::string failures;
    void True(const std::string& what, bool value)
    {
        if (!value)
            failures += what + "\n";
    }
};

ScriptingObjectRef Ref(System::Object* object)
{
    return reinterpret_cast<ScriptingObjectRef>(object);
}

// Gives the native record behind a managed style by reference, not a copy. Writing through it
// changes the style itself, which is how FilledStyle sets its values and how the remap test sees
// its results.
GUIStyleFields& FieldsOf(te::GUIStyle* style)
{
    return *static_cast<GUIStyleFields*>(aot::Checked(style)->m_Ptr);
}

// The records hold fonts and textures as instance IDs, not pointers, with 0 for none, so the tests
// turn a wrapper into its ID before they compare it with a stored field.
int32_t IDOf(System::Object* object)
{
    return ScriptingObjectGetInstanceID(Ref(object));
}

struct Assets
{
    te::Texture2D* textures[3];
    System::Object* font;
};

// Makes the objects that the styles refer to. Three textures are enough for neighbouring states of
// a style to differ, so two states that change places are noticed.
Assets MakeAssets()
{
    Assets assets;
    for (te::Texture2D*& texture : assets.textures)
        texture = aot::New<te::Texture2D>(2, 2);
    assets.font = reinterpret_cast<System::Object*>(GetOrCreateScriptingObject(TextRendering::GetDefaultFont()));
    return assets;
}

// Every field of a style away from its default, told apart by seed.
te::GUIStyle* FilledStyle(const Assets& assets, int32_t seed)
{
    // The flags set below are the opposite of a new style's: rich text and stretch width start
    // true, stretch height starts false. A flag the serializer skips therefore shows up as a
    // difference.
    te::GUIStyle* style = aot::New<te::GUIStyle>();
    GUIStyleFields& f = FieldsOf(style);
    f.m_Name = ("stored " + std::to_string(seed)).c_str();
    for (int32_t i = 0; i < GUIStyleFields::kStateCount; ++i)
    {
        f.GetState(i)->m_Background = IDOf(assets.textures[(i + seed) % 3]);
        f.GetState(i)->m_TextColor = ColorRGBAf(0.1f * i, 0.05f * seed, 0.5f, 0.25f);
    }
    for (int32_t i = 0; i < GUIStyleFields::kOffsetCount; ++i)
        *f.GetOffset(i) = RectOffset{i + seed, i + 10, -i, 100 + i};
    f.m_Font = IDOf(assets.font);
    // Seeds 1 to 4 give alignments 5 to 8, so the four styles of a holder all differ and none goes
    // past 8, the lower right anchor.
    f.m_Alignment = 4 + seed % 5;
    f.m_WordWrap = true;
    f.m_RichText = false;
    f.m_TextClipping = 1;
    f.m_ImagePosition = 2;
    f.m_ContentOffset = Vector2f(1.5f, -2.5f * seed);
    // Set to a value other than zero on purpose: reading back (0, 0) then proves that the clip
    // offset did not travel through the stream.
    f.m_ClipOffset = Vector2f(5.0f, 6.0f);
    f.m_FixedWidth = 33.0f + seed;
    f.m_FixedHeight = 44.0f;
    f.m_FontSize = 17 + seed;
    f.m_FontStyle = 3;
    f.m_StretchWidth = false;
    f.m_StretchHeight = true;
    return style;
}

bool SameState(const IMGUI::GUIStyleState& a, const IMGUI::GUIStyleState& b)
{
    return a.m_Background == b.m_Background && a.m_TextColor == b.m_TextColor;
}

bool SameOffset(const RectOffset& a, const RectOffset& b)
{
    return a.m_Left == b.m_Left && a.m_Right == b.m_Right && a.m_Top == b.m_Top && a.m_Bottom == b.m_Bottom;
}

// Every stored field equal (the clip offset is never stored).
std::string StoredDifferences(GUIStyleFields& a, GUIStyleFields& b)
{
    // Builds a list of the names that differ, each followed by a space, and stays empty when the
    // records match. States and offsets share one name each, so three differing states give
    // "state" three times without telling which they are.
    std::string out;
    auto differ = [&out](const char* what, bool same) { out += same ? "" : std::string(what) + " "; };
    differ("name", a.m_Name == b.m_Name);
    for (int32_t i = 0; i < GUIStyleFields::kStateCount; ++i)
        differ("state", SameState(*a.GetState(i), *b.GetState(i)));
    for (int32_t i = 0; i < GUIStyleFields::kOffsetCount; ++i)
        differ("offset", SameOffset(*a.GetOffset(i), *b.GetOffset(i)));
    differ("font", a.m_Font == b.m_Font);
    differ("alignment", a.m_Alignment == b.m_Alignment);
    differ("word wrap", a.m_WordWrap == b.m_WordWrap);
    differ("rich text", a.m_RichText == b.m_RichText);
    differ("clipping", a.m_TextClipping == b.m_TextClipping);
    differ("image position", a.m_ImagePosition == b.m_ImagePosition);
    differ("content offset", a.m_ContentOffset == b.m_ContentOffset);
    differ("fixed width", a.m_FixedWidth == b.m_FixedWidth);
    differ("fixed height", a.m_FixedHeight == b.m_FixedHeight);
    differ("font size", a.m_FontSize == b.m_FontSize);
    differ("font style", a.m_FontStyle == b.m_FontStyle);
    differ("stretch width", a.m_StretchWidth == b.m_StretchWidth);
    differ("stretch height", a.m_StretchHeight == b.m_StretchHeight);
    return out;
}

// Uses seeds 1 to 4, one for each style, so that a style read into the wrong place differs from
// the one it is compared with. ExpectReadBack and WriteSwapped count on exactly two array elements
// and one list element.
StyleHolder* FilledHolder(const Assets& assets)
{
    StyleHolder* holder = aot::New<StyleHolder>();
    holder->style = FilledStyle(assets, 1);
    holder->styles = aot::Array<te::GUIStyle*>::New(2);
    (*holder->styles)[0] = FilledStyle(assets, 2);
    (*holder->styles)[1] = FilledStyle(assets, 3);
    holder->list = aot::New<System::Collections::Generic::List<te::GUIStyle*>>();
    holder->list->Add(FilledStyle(assets, 4));
    holder->after = 77;
    return holder;
}

// Runs the holder through the script serializer into a memory cache and returns the bytes. It
// passes no transfer flags, so the result is in this machine's byte order.
std::vector<uint8_t> Write(StyleHolder* holder)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer transfer;
    transfer.SetFlagsAndTarget(0);
    transfer.GetCachedWriter().InitWrite(writer);
    TransferScriptInstance(transfer, Ref(holder), ScriptingObjectGetClass(Ref(holder)), nullptr);
    // Writing has to be completed before the copy below, since the cached writer may still hold
    // bytes that have not reached the memory cache.
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads into a new holder, so a field that the stream does not reach keeps the null or 0 it
// started with. The cut-record test depends on that. The transfer type and the flags are chosen
// together: the swapping reader is used with kTransferSwapByteOrder.
template <class Transfer = StreamReadTransfer>
StyleHolder* Read(const std::vector<uint8_t>& bytes, int32_t flags = 0)
{
    StyleHolder* holder = aot::New<StyleHolder>();
    MemoryCacheReader reader(bytes.data(), bytes.size());
    Transfer transfer;
    transfer.SetFlagsAndLabel(flags, kMemBaseObject);
    // The range ends exactly at the last byte given, which is what lets a shortened vector stand
    // for a damaged record.
    transfer.GetCachedReader().InitRead(reader, 0, bytes.size());
    TransferScriptInstance(transfer, Ref(holder), ScriptingObjectGetClass(Ref(holder)), nullptr);
    transfer.GetCachedReader().End();
    return holder;
}

// The holder's stream as a native record: the same fields in the same order, so that the
// test's swapping writer can write it in the other byte order.
struct NativeHolder
{
    GUIStyleFields style;
    std::vector<GUIStyleFields> styles;
    std::vector<GUIStyleFields> list;
    int32_t after = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(style, "style");
        transfer.Transfer(styles, "styles");
        transfer.Transfer(list, "list");
        transfer.Transfer(after, "after");
    }
};

// Copies the managed holder into the native record and lets the test writer swap it. It needs a
// style, an array and a list with at least one element, and takes only the first element of the
// list, which is all that FilledHolder puts there.
std::vector<uint8_t> WriteSwapped(StyleHolder* holder)
{
    NativeHolder native;
    native.style = FieldsOf(holder->style);
    for (int32_t i = 0; i < holder->styles->Length(); ++i)
        native.styles.push_back(FieldsOf((*holder->styles)[i]));
    native.list.push_back(FieldsOf(holder->list->get_Item(0)));
    native.after = holder->after;
    return serialize_test::WriteSwappedBytes(native);
}

// Compares a holder read back with the one written. The written one must come from FilledHolder
// with the same assets, because 77, the element counts and textures[1] are fixed here. The text in
// how names the reading path in each failure.
void ExpectReadBack(Checks& c, const std::string& how, StyleHolder* written, StyleHolder* read, const Assets& assets)
{
    c.True(how + ": the style field holds a style", read->style != nullptr);
    c.True(how + ": two styles in the array", read->styles != nullptr && read->styles->Length() == 2);
    c.True(how + ": one style in the list", read->list != nullptr && read->list->get_Count() == 1);
    c.True(how + ": the value after the styles", read->after == 77);
    // The pairs below index the array and the list, so a wrong shape, already recorded above, has
    // to end the comparison here.
    if (read->style == nullptr || read->styles == nullptr || read->styles->Length() != 2 || read->list == nullptr ||
        read->list->get_Count() != 1)
        return;
    // Pairs each style with its counterpart at the same place: field, two array elements, list
    // element. As their seeds differ, a swapped pair shows as differing fields.
    const std::pair<te::GUIStyle*, te::GUIStyle*> pairs[] = {{written->style, read->style},
                                                             {(*written->styles)[0], (*read->styles)[0]},
                                                             {(*written->styles)[1], (*read->styles)[1]},
                                                             {written->list->get_Item(0), read->list->get_Item(0)}};
    for (const auto& [before, after] : pairs)
    {
        const std::string differences = StoredDifferences(FieldsOf(before), FieldsOf(after));
        c.True(how + ": stored fields differ: " + differences, differences.empty());
        c.True(how + ": the clip offset is never stored", FieldsOf(after).m_ClipOffset == Vector2f(0.0f, 0.0f));
    }
    // The after-load hook gave the wrappers the font and state backgrounds just read.
    c.True(how + ": the font wrapper follows the record", reinterpret_cast<System::Object*>(read->style->m_FontInternal) == assets.font);
    // The written style has seed 1, so its normal state, index 0, takes texture (0 + 1) % 3 = 1
    // and its focused state, index 3, takes (3 + 1) % 3 = 1. These compare wrapper pointers, not
    // IDs, so they fail if the record was read but the wrappers were not brought up to date.
    c.True(how + ": the normal state's background follows the record",
           read->style->get_normal()->get_background() == assets.textures[1]);
    c.True(how + ": the focused state's background follows the record",
           read->style->get_focused()->get_background() == assets.textures[1]);
}
} // namespace

// Sends one filled holder through three reading paths: plain, byte-swapped, and matched against a
// type tree built from the class itself. The swapped bytes come from the native record, so that
// path also checks that the script and native layouts agree.
std::string CheckStyleRoundTrip()
{
    Checks c;
    const Assets assets = MakeAssets();
    StyleHolder* written = FilledHolder(assets);
    const std::vector<uint8_t> bytes = Write(written);
    ExpectReadBack(c, "this byte order", written, Read(bytes), assets);
    ExpectReadBack(c, "the other byte order", written, Read<SwappedStreamReadTransfer>(WriteSwapped(written), kTransferSwapByteOrder),
                   assets);

    // Against its own stored layout: the type tree describes every member of the style.
    TypeTree tree(kMemTypeTree);
    {
        // The builder lives in its own block, so it is finished and destroyed before the tree is
        // walked. The outer Begin and End pair makes the root node under which the holder's fields
        // become children.
        TypeTreeBuildTransfer build(tree, 0);
        build.BeginTransfer("Base", "Script", nullptr, 0);
        TransferScriptInstance(build, Ref(written), ScriptingObjectGetClass(Ref(written)), nullptr);
        build.EndTransfer();
    }
    // The first child of the root is the holder's first field, so this check fails if another
    // field is placed before style.
    TypeTreeIterator style = tree.Root().Children();
    c.True("the style's node", !style.IsNull() && std::string(style.Name()) == "style" &&
                                   std::string(style.Type()) == "GUIStyle");
    std::vector<std::string> members;
    for (TypeTreeIterator member = style.Children(); !member.IsNull(); member = member.Next())
        members.push_back(std::string(member.Name()) + ":" + member.Type());
    // The full layout of a stored style, 26 members with their type names. The clip offset is
    // absent because it is not stored. MemberEnds adds up byte sizes in this same order, so a
    // change to the layout has to be made in both places.
    const std::vector<std::string> expected = {
        "m_Name:string",           "m_Normal:GUIStyleState",  "m_Hover:GUIStyleState",   "m_Active:GUIStyleState",
        "m_Focused:GUIStyleState", "m_OnNormal:GUIStyleState", "m_OnHover:GUIStyleState", "m_OnActive:GUIStyleState",
        "m_OnFocused:GUIStyleState", "m_Border:RectOffset",   "m_Margin:RectOffset",     "m_Padding:RectOffset",
        "m_Overflow:RectOffset",   "m_Font:PPtr<Font>",       "m_FontSize:int",          "m_FontStyle:int",
        "m_Alignment:int",         "m_WordWrap:bool",         "m_RichText:bool",         "m_TextClipping:int",
        "m_ImagePosition:int",     "m_ContentOffset:Vector2f", "m_FixedWidth:float",     "m_FixedHeight:float",
        "m_StretchWidth:bool",     "m_StretchHeight:bool"};
    c.True("the style's members in their order", members == expected);
    // The name comes first, so the second child is the normal state. Its background comes before
    // its colour, which gives the 28 bytes counted in MemberEnds: 12 for the reference and 16 for
    // four floats.
    TypeTreeIterator normal = style.Children().Next();
    c.True("a state's members", !normal.IsNull() && std::string(normal.Children().Name()) == "m_Background" &&
                                    std::string(normal.Children().Type()) == "PPtr<Texture2D>" &&
                                    std::string(normal.Children().Next().Type()) == "ColorRGBA");
    // The same bytes are read once more, now guided by the tree, so a member whose tree node
    // disagrees with what was written shows up here even though the plain read passed.
    StyleHolder* byName = aot::New<StyleHolder>();
    c.True("read against its own layout", script_fields_read_back::ReadWithLayout(tree, bytes, Ref(byName)));
    ExpectReadBack(c, "its own stored layout", written, byName, assets);
    return c.failures;
}

namespace
{
// A style as an older build stored it: fewer members, in another order, one since dropped,
// a state without its background, an offset of two edges.
struct OldState
{
    // The type name matches the present one, so the stored member differs from today's only in its
    // contents and not in its type.
    static const char* GetTypeName() { return "GUIStyleState"; }
    ColorRGBAf m_TextColor{0.2f, 0.4f, 0.6f, 0.8f};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TextColor, "m_TextColor");
    }
};
struct OldOffset
{
    static const char* GetTypeName() { return "RectOffset"; }
    int32_t m_Left = 7;
    int32_t m_Top = 9;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Top, "m_Top");
    }
};
// Gives its members in an order unlike today's, so reading works only if they are found by name.
// The values are picked to differ from those of a new style where the test looks for a stored
// value.
struct OldStyle
{
    static const char* GetTypeName() { return "GUIStyle"; }
    int32_t m_FontSize = 21;
    // Today's style has no such member, so the reader has to step over it. A reader going by
    // position would take this 5 for the length of the name that follows.
    int32_t m_Legacy = 5;
    EngineString m_Name = "older";
    OldState m_Normal;
    OldOffset m_Border;
    bool m_WordWrap = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Name, "m_Name");
        // Pads after the text, whose length varies, so that the next member starts on a multiple
        // of four; the lone flag at the end is padded likewise, which keeps the following style in
        // the array aligned.
        transfer.Align();
        transfer.Transfer(m_Normal, "m_Normal");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Align();
    }
};
// Has no list, so the test can tell a field absent from the stored layout, which stays null, from
// an empty one.
struct OldHolder
{
    OldStyle style;
    std::vector<OldStyle> styles{OldStyle(), OldStyle()};
    int32_t after = 77;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(style, "style");
        transfer.Transfer(styles, "styles");
        transfer.Transfer(after, "after");
    }
};
} // namespace

// Reads the older record into today's class and checks three outcomes: stored members arrive, the
// dropped one leaves no trace, and members that were not stored keep the values of a new style.
std::string CheckStyleOlderLayout()
{
    Checks c;
    OldHolder old;
    // Only the second array element gets its own name, which proves that the elements are read one
    // by one and not filled from a single record.
    old.styles[1].m_Name = "second";
    StyleHolder* holder = aot::New<StyleHolder>();
    c.True("read against the older layout", script_fields_read_back::ReadStoredInto(old, Ref(holder)));
    c.True("the value after the styles", holder->after == 77);
    c.True("two styles", holder->styles != nullptr && holder->styles->Length() == 2);
    c.True("the list, not stored, stays null", holder->list == nullptr);
    if (holder->style == nullptr || holder->styles == nullptr || holder->styles->Length() != 2)
        return c.failures + "no styles\n";
    // A style record straight from its constructor, used as the reference for members that the old
    // layout does not hold.
    const GUIStyleFields fresh;
    for (te::GUIStyle* style : {holder->style, (*holder->styles)[0], (*holder->styles)[1]})
    {
        GUIStyleFields& f = FieldsOf(style);
        c.True("font size", f.m_FontSize == 21);
        c.True("word wrap", f.m_WordWrap);
        c.True("normal text colour", f.m_Normal.m_TextColor == ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
        c.True("normal background, not stored, is none", f.m_Normal.m_Background == 0);
        c.True("the stored edges", f.m_Border.m_Left == 7 && f.m_Border.m_Top == 9);
        c.True("the edges not stored", f.m_Border.m_Right == 0 && f.m_Border.m_Bottom == 0);
        c.True("a state not stored keeps a new style's", SameState(f.m_Hover, fresh.m_Hover));
        c.True("rich text and stretching keep a new style's",
               f.m_RichText && f.m_StretchWidth && !f.m_StretchHeight && f.m_FixedWidth == 0.0f);
        c.True("no clip offset", f.m_ClipOffset == Vector2f(0.0f, 0.0f));
    }
    c.True("names", FieldsOf(holder->style).m_Name == "older" && FieldsOf((*holder->styles)[1]).m_Name == "second");
    return c.failures;
}

namespace
{
// Records every reference a remap hands over and answers a replacement for one of them.
class RecordingRemap : public GenerateIDFunctor
{
public:
    RecordingRemap(int32_t from, int32_t to) : m_From(from), m_To(to) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        // The IDs are kept in the order of the calls, so the test can compare the order of the
        // visit as well as the set of references.
        seen.push_back(instanceID);
        // A single reference without the bit turns this false for good; clearing seen does not set
        // it back.
        allFlagged = allFlagged && (metaFlags & 0x800) != 0;
        return instanceID == m_From ? m_To : instanceID;
    }
    std::vector<int32_t> seen;
    bool allFlagged = true;

private:
    int32_t m_From;
    int32_t m_To;
};

// Lists the IDs of one style in the order the record itself visits them: eight backgrounds, then
// the font.
std::vector<int32_t> References(te::GUIStyle* style)
{
    std::vector<int32_t> ids;
    FieldsOf(style).ForEachReference([&ids](int32_t& id) { ids.push_back(id); });
    return ids;
}
} // namespace

// Runs the same remap twice over one holder, first only looking and then writing the answers back.
// The look has to come first, because after the second pass the old texture is gone from the
// holder.
std::string CheckStyleRemap()
{
    Checks c;
    const Assets assets = MakeAssets();
    StyleHolder* holder = FilledHolder(assets);
    // Gathered before any remap: four styles with nine references each make 36 IDs, in the order
    // field, array, list.
    std::vector<int32_t> expected;
    for (te::GUIStyle* style : {holder->style, (*holder->styles)[0], (*holder->styles)[1], holder->list->get_Item(0)})
    {
        const std::vector<int32_t> ids = References(style);
        expected.insert(expected.end(), ids.begin(), ids.end());
    }
    // Of the 32 backgrounds, 11 name this texture: three each for seeds 1, 3 and 4, and two for
    // seed 2. The replacement thus has to reach the field, the array and the list.
    const int32_t from = IDOf(assets.textures[1]);
    te::Texture2D* replacement = aot::New<te::Texture2D>(2, 2);
    RecordingRemap remap(from, IDOf(replacement));

    // The last argument decides whether answers are stored. With false the functor is asked about
    // each reference, yet the record keeps its own ID, as the check on the normal background
    // shows.
    PPtrRemapTransfer look(0, &remap, false);
    TransferScriptInstance(look, Ref(holder), ScriptingObjectGetClass(Ref(holder)), nullptr);
    c.True("nine references per style, backgrounds then the font, in field order", remap.seen == expected);
    c.True("each with the script field's meta flag", remap.allFlagged);
    c.True("a look changes nothing", FieldsOf(holder->style).m_Normal.m_Background == from);

    remap.seen.clear();
    PPtrRemapTransfer clone(0, &remap, true);
    TransferScriptInstance(clone, Ref(holder), ScriptingObjectGetClass(Ref(holder)), nullptr);
    const int32_t to = IDOf(replacement);
    for (te::GUIStyle* style : {holder->style, (*holder->styles)[0], (*holder->styles)[1], holder->list->get_Item(0)})
    {
        for (int32_t id : References(style))
            c.True("no reference to the replaced texture is left", id != from);
    }
    c.True("the field's style took the answer", FieldsOf(holder->style).m_Normal.m_Background == to);
    // The ID in the record and the managed state wrapper are two separate things; this check fails
    // if the remap changes the first without refreshing the second.
    c.True("the state wrapper follows it", holder->style->get_normal()->get_background() == replacement);
    c.True("an array element took the answer", FieldsOf((*holder->styles)[1]).m_Hover.m_Background == to);
    c.True("the font is kept", FieldsOf(holder->style).m_Font == IDOf(assets.font));
    return c.failures;
}

namespace
{
// Where each member of a stored style ends, from the style's start (a name of `nameLength`
// bytes). The two pairs of flags end at their second byte; their padding follows.
struct MemberEnd
{
    const char* name;
    size_t end;
};
// Adds up the stored sizes from the start of the style. The cut test uses the entries by index: 0
// is the name, 1 to 8 the states, 9 to 12 the offsets, 13 the font, 17 the text flags, 20 the
// content offset and 23 the stretch flags. A new entry in between moves these indexes.
std::vector<MemberEnd> MemberEnds(size_t nameLength)
{
    std::vector<MemberEnd> ends;
    // Four bytes of length, then the letters rounded up to a multiple of four. "stored 1" has 8
    // letters, so the name ends at 12, the first state at 40 and the last state at 236.
    size_t at = 4 + ((nameLength + 3) & ~size_t(3));
    ends.push_back({"name", at});
    for (int32_t i = 0; i < GUIStyleFields::kStateCount; ++i)
        ends.push_back({"state", at += 28});
    for (int32_t i = 0; i < GUIStyleFields::kOffsetCount; ++i)
        ends.push_back({"offset", at += 16});
    ends.push_back({"font", at += 12});
    ends.push_back({"font size", at += 4});
    ends.push_back({"font style", at += 4});
    ends.push_back({"alignment", at += 4});
    // Records the end of the second flag without moving on; the step of four below then covers
    // both flags and their two bytes of padding. With an 8-letter name the flags end at 326 and
    // the next member starts at 328.
    ends.push_back({"text flags", at + 2});
    at += 4;
    ends.push_back({"clipping", at += 4});
    ends.push_back({"image position", at += 4});
    ends.push_back({"content offset", at += 8});
    ends.push_back({"fixed width", at += 4});
    ends.push_back({"fixed height", at += 4});
    ends.push_back({"stretch flags", at + 2});
    return ends;
}
} // namespace

// Shortens a valid record at ten places and checks that members which end before the cut keep
// their stored values, the others have those of a new style, and the damage is logged.
std::string CheckCutStyleRecords()
{
    Checks c;
    const Assets assets = MakeAssets();
    StyleHolder* holder = FilledHolder(assets);
    // Without an array and a list the record is just the style, two empty counts of four bytes and
    // the final value, so its length can be worked out by hand.
    holder->styles = nullptr;
    holder->list = nullptr;
    const std::vector<uint8_t> whole = Write(holder);
    GUIStyleFields& written = FieldsOf(holder->style);
    // For the 8-letter name the stretch flags end at 354; two bytes of padding, two counts and the
    // last value then give a record of 368 bytes.
    const std::vector<MemberEnd> ends = MemberEnds(written.m_Name.size());
    // The style, its padding, two empty arrays and the value after them.
    c.True("the record's length", ends.back().end + 2 + 4 + 4 + 4 == whole.size());
    const GUIStyleFields fresh;
    // Cut inside the name's length, the name, the first and last state, an offset, the font,
    // the text flags, the content offset, between the stretch flags and in their padding.
    for (size_t cut : {size_t(2), size_t(6), ends[1].end - 3, ends[8].end - 1, ends[10].end - 5, ends[13].end - 1,
                       ends[17].end - 1, ends[20].end - 2, ends.back().end - 1, ends.back().end + 1})
    {
        // Opened before the read, so that the message about the damaged record is caught.
        LogCapture log;
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        StyleHolder* read = Read(bytes);
        const std::string at = "cut at " + std::to_string(cut) + ": ";
        bool reported = false;
        for (const std::string& message : LogCapture::Messages())
            reported = reported || message.find("corrupted") != std::string::npos;
        c.True(at + "the damage is reported", reported);
        c.True(at + "the value after it is not read", read->after == 0);
        if (read->style == nullptr)
        {
            c.True(at + "no style", false);
            continue;
        }
        GUIStyleFields& f = FieldsOf(read->style);
        // A member counts as read only if its last byte lies before the cut. With the cut at 37
        // the first state, which ends at 40, is not kept, while the name, which ends at 12, is.
        auto kept = [&](size_t index) { return ends[index].end <= cut; };
        // A name cut short must come back empty, not as its first letters: a cut at 6 leaves the
        // length and two of the eight letters.
        c.True(at + "name", kept(0) ? f.m_Name == written.m_Name : f.m_Name.empty());
        c.True(at + "first state", SameState(f.m_Normal, kept(1) ? written.m_Normal : fresh.m_Normal));
        c.True(at + "last state", SameState(f.m_OnFocused, kept(8) ? written.m_OnFocused : fresh.m_OnFocused));
        c.True(at + "padding", SameOffset(f.m_Padding, kept(11) ? written.m_Padding : fresh.m_Padding));
        c.True(at + "font", f.m_Font == (kept(13) ? written.m_Font : 0));
        // Rich text is the second flag of its pair, so a cut between the two flags leaves it at
        // true, the value of a new style.
        c.True(at + "text flags", f.m_RichText == (kept(17) ? written.m_RichText : true));
        c.True(at + "content offset", f.m_ContentOffset == (kept(20) ? written.m_ContentOffset : fresh.m_ContentOffset));
        // Stretch width is the first flag of the last pair and ends one byte earlier than the
        // entry says. A cut at 353 therefore keeps the stored width flag but leaves the height
        // flag at false; a cut at 355, inside the padding, keeps both.
        c.True(at + "stretch width", f.m_StretchWidth == (ends[23].end - 1 <= cut ? written.m_StretchWidth : true));
        c.True(at + "stretch height", f.m_StretchHeight == (kept(23) ? written.m_StretchHeight : false));
    }
    return c.failures;
}

// Stores references whose IDs exist but belong to objects of the wrong class. Reading has to turn
// them into 0 and log each one, while the correct references beside them stay.
std::string CheckStyleForeignReferences()
{
    Checks c;
    const Assets assets = MakeAssets();
    StyleHolder* holder = FilledHolder(assets);
    // The font names a texture, a background names the font.
    FieldsOf(holder->style).m_Font = IDOf(assets.textures[0]);
    FieldsOf(holder->style).m_Hover.m_Background = IDOf(assets.font);
    LogCapture log;
    StyleHolder* read = Read(Write(holder));
    if (read->style == nullptr)
        return "no style\n";
    GUIStyleFields& f = FieldsOf(read->style);
    c.True("the font naming a texture is dropped", f.m_Font == 0 && read->style->m_FontInternal == nullptr);
    c.True("the background naming a font is dropped", f.m_Hover.m_Background == 0);
    c.True("the right ones stay", f.m_Normal.m_Background == IDOf(assets.textures[1]));
    int32_t reports = 0;
    for (const std::string& message : LogCapture::Messages())
        reports += message.find("refers to an object of class") != std::string::npos ? 1 : 0;
    // Exactly two: one for the font and one for the hover background. A higher count would mean
    // that a correct reference in one of the four styles was reported as well.
    c.True("each is reported", reports == 2);
    return c.failures;
}
} // namespace gui_style_storage
