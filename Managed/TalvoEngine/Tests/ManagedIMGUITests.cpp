// The immediate-mode GUI's managed half: scratch contents, the exit request the GUI module
// hands to EndGUIFromException, the display mask of an OnGUI's target attribute, skin
// lookups, and what controls do outside OnGUI.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/IMGUILayout.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// The managed half of the immediate-mode GUI is run here without an engine: stubs supply the GUI
// depth, the event type and control IDs, and count the draws, logs and exits that result. Three
// small classes exist only to be looked up through metadata, which is defined after the namespace
// closes. Key events are backed by g_Records, where the stubbed setters store values and the
// stubbed getters read them back. Stubs and the current event are shared by the whole program, so
// each test installs the ones it depends on before calling the GUI.
class OnGUIOnDisplay2 final : public System::Object
{
    AOT_CLASS(OnGUIOnDisplay2, System::Object)
    OnGUIOnDisplay2() {}
    void OnGUI() {}
};

// The lookup finds this OnGUI but no target attribute on it, and must answer -1 just as if the
// method were absent.
class OnGUIWithoutTarget final : public System::Object
{
    AOT_CLASS(OnGUIWithoutTarget, System::Object)
    OnGUIWithoutTarget() {}
    void OnGUI() {}
};

// Its only registered method is Update, which covers the case where the type is known but has no
// method of the requested name.
class WithoutOnGUI final : public System::Object
{
    AOT_CLASS(WithoutOnGUI, System::Object)
    WithoutOnGUI() {}
    void Update() {}
};

using ExitStub = Stub<"TalvoEngine.GUIUtility::Internal_ExitGUI()", void()>;
using DepthStub = Stub<"TalvoEngine.GUIUtility::Internal_GetGUIDepth()", int32_t()>;

TEST(ManagedIMGUITest, ScratchContentsAreSharedAndCleared)
{
    GUIContent* first = GUIContent::Temp(AOT_STRING("one"));
    // Overwrites the text that first still points to. A scratch content is therefore valid only
    // until the next Temp call, and code that needs it longer must copy it.
    GUIContent* second = GUIContent::Temp(AOT_STRING("two"));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->get_text()->EqualsUTF8("two"));

    GUIContent* copy = aot::New<GUIContent>(second);
    EXPECT_EQ(second->m_Text, copy->m_Text) << "a copy shares the text object";

    // Text goes back to null but the tooltip to an empty string, so the tooltip can be read
    // afterwards without a null check.
    GUIContent::ClearStaticCache();
    EXPECT_EQ(nullptr, second->m_Text);
    ASSERT_NE(nullptr, second->m_Tooltip);
    EXPECT_EQ(0, second->m_Tooltip->Length());
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { aot::New<GUIContent>(static_cast<GUIContent*>(nullptr)); }));
}

TEST(ManagedIMGUITest, OnlyAnExitRequestOrOneWrappingItEndsTheGUIQuietly)
{
    ExitStub::Set();
    auto* exit = aot::New<ExitGUIException>();
    auto* other = aot::New<System::Exception>(AOT_STRING("boom"));
    auto* wrapped = aot::New<System::Exception>(AOT_STRING("outer"), exit);
    // Two levels deep: its inner exception is wrapped, and only that one holds the exit. The check
    // looks at the exception and its direct inner exception and goes no further, so this row is
    // not handled.
    auto* twice = aot::New<System::Exception>(AOT_STRING("outer"), wrapped);
    const struct
    {
        const char* what;
        System::Exception* exception;
        bool handled;
    } rows[] = {{"null", nullptr, false},
                {"exit", exit, true},
                {"other", other, false},
                {"exit inside", wrapped, true},
                {"exit two levels down", twice, false}};
    // Two rows are handled, so the engine's exit must be called exactly twice. An extra call for a
    // refused row would show up as a mismatch.
    int exits = 0;
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.handled, GUIUtility::EndGUIFromException(row.exception)) << row.what;
        exits += row.handled ? 1 : 0;
    }
    EXPECT_EQ(exits, ExitStub::Calls()) << "each handled exit leaves the GUI";
}

TEST(ManagedIMGUITest, TargetAttributeGivesTheDisplayMask)
{
    // The attribute stores the mask 1 << 2, which is 4. The remaining cases have no attribute, no
    // such method and no type at all; each gives -1 and raises nothing.
    EXPECT_EQ(4, GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<OnGUIOnDisplay2>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1,
              GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<OnGUIWithoutTarget>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<WithoutOnGUI>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(nullptr, AOT_STRING("OnGUI")));
}

TEST(ManagedIMGUITest, ControlsOutsideOnGUIThrowBeforeTouchingState)
{
    // A depth of 0 means no OnGUI is running. The controls must refuse on that alone.
    DepthStub::Set([] { return 0; });
    using ControlIDStub = Stub<"TalvoEngine.GUIUtility::GetControlID(System.Int32,TalvoEngine.FocusType)",
                               int32_t(int32_t, int32_t)>;
    ControlIDStub::Set();
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([] { GUI::Box(Rect(0.0f, 0.0f, 10.0f, 10.0f), GUIContent::get_none(), nullptr); }));
    EXPECT_EQ("System.ArgumentException", RaisedClass([] { GUI::get_skin(); }));
    // The depth check has to come before a control ID is requested, or a refused control would
    // still use one up.
    EXPECT_EQ(0, ControlIDStub::Calls());
}
TEST(ManagedIMGUITest, TextureScaleModesPlaceTheTexture)
{
    // The area is 200 by 100, an aspect of 2, and the texture's aspect is 1. Crop fills the area
    // and shows 1 / 2 = 0.5 of the texture's height, starting at (1 - 0.5) / 2 = 0.25. Fit keeps
    // the full texture at 100 by 100 and centres it: x = 10 + (200 - 100) / 2 = 60.
    const struct
    {
        TextureScaleMode mode;
        Rect screen;
        Rect source;
    } rows[] = {
        {TextureScaleMode::Stretch, Rect(10.0f, 20.0f, 200.0f, 100.0f), Rect(0.0f, 0.0f, 1.0f, 1.0f)},
        {TextureScaleMode::Crop, Rect(10.0f, 20.0f, 200.0f, 100.0f), Rect(0.0f, 0.25f, 1.0f, 0.5f)},
        {TextureScaleMode::Fit, Rect(60.0f, 20.0f, 100.0f, 100.0f), Rect(0.0f, 0.0f, 1.0f, 1.0f)},
    };
    for (const auto& row : rows)
    {
        Rect screen;
        Rect source;
        ASSERT_TRUE(GUI::CalculateScaledTextureRects(Rect(10.0f, 20.0f, 200.0f, 100.0f), row.mode, 1.0f, screen, source));
        EXPECT_TRUE(Rect::op_Equality(row.screen, screen)) << static_cast<int>(row.mode);
        EXPECT_TRUE(Rect::op_Equality(row.source, source)) << static_cast<int>(row.mode);
    }
    Rect screen;
    Rect source;
    // A mode outside the known ones returns false, so callers must not draw with the two
    // rectangles then.
    EXPECT_FALSE(GUI::CalculateScaledTextureRects(Rect(0.0f, 0.0f, 10.0f, 10.0f), static_cast<TextureScaleMode>(3),
                                                  1.0f, screen, source));
}

TEST(ManagedIMGUITest, TexturesAndBoxesDrawOnlyInRepaint)
{
    // A depth of 1 lets the controls past the check that they are inside OnGUI.
    DepthStub::Set([] { return 1; });
    // The get_type stub reads this variable by reference, so assigning it later moves the same
    // current event from layout to repaint.
    int32_t type = static_cast<int32_t>(EventType::Layout);
    Stub<"TalvoEngine.Event::Init(System.Int32)", void(Event*, int32_t)>::Set();
    Stub<"TalvoEngine.Event::set_displayIndex(System.Int32)", void(Event*, int32_t)>::Set();
    Stub<"TalvoEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(void*)>::Set();
    Stub<"TalvoEngine.Event::get_type()", int32_t(Event*)>::Set([&](Event*) { return type; });
    using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                         void(LogType, System::String*, TalvoEngine::Object*)>;
    LogStub::Set();
    using DrawStub = Stub<"TalvoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,TalvoEngine.Rect&,"
                          "TalvoEngine.GUIContent,System.Int32,System.Boolean)",
                          void(void*, Rect*, GUIContent*, int32_t, int32_t)>;
    DrawStub::Set();
    using ControlIDStub = Stub<"TalvoEngine.GUIUtility::GetControlID(System.Int32,TalvoEngine.FocusType)",
                               int32_t(int32_t, int32_t)>;
    // The test looks only at how often an ID is requested; the returned number is not checked.
    ControlIDStub::Set([](int32_t, int32_t focus) { return focus == 2 ? 7 : 0; });
    Stub<"TalvoEngine.GUIStyle::Init()", void(GUIStyle*)>::Set();
    // Has to follow the Event stubs, because making the master event current goes through them.
    // The controls below then read their event type from it.
    Event::Internal_MakeMasterEventCurrent(0);
    GUIStyle* style = aot::New<GUIStyle>();

    // Layout: a box still takes its control ID; nothing draws, a null texture logs nothing.
    GUI::Box(Rect(0.0f, 0.0f, 10.0f, 10.0f), GUIContent::get_none(), style);
    GUI::DrawTexture(Rect(0.0f, 0.0f, 10.0f, 10.0f), nullptr);
    EXPECT_EQ(1, ControlIDStub::Calls());
    EXPECT_EQ(0, DrawStub::Calls());
    EXPECT_EQ(0, LogStub::Calls());

    type = static_cast<int32_t>(EventType::Repaint);
    GUI::Box(Rect(0.0f, 0.0f, 10.0f, 10.0f), GUIContent::get_none(), style);
    // The box takes an ID in both passes. If it skipped one, the controls after it would get
    // different IDs in layout and repaint and lose track of their state.
    EXPECT_EQ(2, ControlIDStub::Calls());
    EXPECT_EQ(1, DrawStub::Calls());
}
// Native event records as the bindings keep them, per managed event.
struct FakeRecord
{
    // Deliberately differs from the 4 that the key test expects, so a key event whose type was
    // never set fails the check.
    int32_t type = 11;
    int32_t modifiers = 0;
    uint16_t character = 0;
    int32_t keyCode = 0;
};
// Keyed by the managed object's address. Looking up an unknown event creates a record with the
// defaults above, so a missing write shows up as a wrong value, not a crash.
std::map<Event*, FakeRecord> g_Records;

// Each setter and getter pair works on the same record, so code that reads a property back and
// combines it, as with modifier bits, sees its own earlier writes.
void InstallFakeEvents()
{
    g_Records.clear();
    Stub<"TalvoEngine.Event::Init(System.Int32)", void(Event*, int32_t)>::Set([](Event* e, int32_t) { g_Records[e]; });
    Stub<"TalvoEngine.Event::set_type(TalvoEngine.EventType)", void(Event*, int32_t)>::Set(
        [](Event* e, int32_t v) { g_Records[e].type = v; });
    Stub<"TalvoEngine.Event::get_type()", int32_t(Event*)>::Set([](Event* e) { return g_Records[e].type; });
    Stub<"TalvoEngine.Event::set_modifiers(TalvoEngine.EventModifiers)", void(Event*, int32_t)>::Set(
        [](Event* e, int32_t v) { g_Records[e].modifiers = v; });
    Stub<"TalvoEngine.Event::get_modifiers()", int32_t(Event*)>::Set([](Event* e) { return g_Records[e].modifiers; });
    Stub<"TalvoEngine.Event::set_character(System.Char)", void(Event*, uint16_t)>::Set(
        [](Event* e, uint16_t v) { g_Records[e].character = v; });
    Stub<"TalvoEngine.Event::get_character()", uint16_t(Event*)>::Set([](Event* e) { return g_Records[e].character; });
    Stub<"TalvoEngine.Event::set_keyCode(TalvoEngine.KeyCode)", void(Event*, int32_t)>::Set(
        [](Event* e, int32_t v) { g_Records[e].keyCode = v; });
    Stub<"TalvoEngine.Event::get_keyCode()", int32_t(Event*)>::Set([](Event* e) { return g_Records[e].keyCode; });
}

TEST(ManagedIMGUITest, KeyStringsBecomeKeyDownEvents)
{
    InstallFakeEvents();
    using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                         void(LogType, System::String*, TalvoEngine::Object*)>;
    LogStub::Set();
    // Prefixes add up: "^&%" gives 2 + 4 + 8 = 14, and "#left" gives 1 for the prefix plus 64 for
    // FunctionKey, 65 in all. Enter and return share character 10 but keep separate key codes.
    // Names match in any case, as "ESCAPE" shows.
    const struct
    {
        const char* key;
        int32_t modifiers;
        uint16_t character;
        int32_t keyCode;
    } rows[] = {
        {"a", 0, 'a', 'a'},
        {"#A", 1, 0, 'a'},          // a prefix and one letter: no character, the lower-cased key
        {"^&%", 14, 0, 0},          // only prefixes: modifiers and no key
        {"[enter]", 0, 10, 271},
        {"#left", 65, 0, 276},      // a named non-character key sets FunctionKey
        {"return", 0, 10, 13},
        {"^space", 2, ' ', 32},
        {"ESCAPE", 0, 0, 27},
        {"f12", 64, 0, 293},
        {"mouse0", 0, 0, 323},      // a KeyCode member's name, any case
    };
    for (const auto& row : rows)
    {
        Event* e = Event::KeyboardEvent(System::String::New(row.key));
        const FakeRecord& r = g_Records[e];
        EXPECT_EQ(4, r.type) << row.key;
        EXPECT_EQ(row.modifiers, r.modifiers) << row.key;
        EXPECT_EQ(row.character, r.character) << row.key;
        EXPECT_EQ(row.keyCode, r.keyCode) << row.key;
    }
    EXPECT_EQ(1, LogStub::Calls()) << "only the prefix-only string names no key";

    Event* a = Event::KeyboardEvent(AOT_STRING("x"));
    Event* b = Event::KeyboardEvent(AOT_STRING("x"));
    // Sets the CapsLock bit behind the event's back. Equals masks it out before comparing, while
    // the hash code still includes it.
    g_Records[b].modifiers |= 32;
    EXPECT_TRUE(a->Equals(b)) << "CapsLock is ignored when events are compared";
    EXPECT_NE(a->GetHashCode(), b->GetHashCode());
    // The modifiers match here, so the key alone decides the result.
    EXPECT_FALSE(a->Equals(Event::KeyboardEvent(AOT_STRING("y"))));
    EXPECT_FALSE(a->Equals(nullptr));
}
TEST(ManagedIMGUITest, StateObjectsAreKeptPerControlAndReplacedByType)
{
    // The first request for an ID creates the object, and later ones with the same type return it.
    // The ID is part of the key, so 902 gets an object of its own.
    System::Object* first = GUIUtility::GetStateObject(aot::TypeObjectOf<GUISettings>(), 901);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GUIUtility::GetStateObject(aot::TypeObjectOf<GUISettings>(), 901));
    EXPECT_TRUE(static_cast<GUISettings*>(first)->get_doubleClickSelectsWord()) << "made by its constructor";
    EXPECT_NE(first, GUIUtility::GetStateObject(aot::TypeObjectOf<GUISettings>(), 902));
    // Control 901 holds one object at a time. Asking for another type replaces the stored one, and
    // its state is lost.
    System::Object* other = GUIUtility::GetStateObject(aot::TypeObjectOf<GUIContent>(), 901);
    EXPECT_EQ(aot::ClassOf<GUIContent>(), aot::ObjectGetClass(other));
    // The old object is still referenced by first, so a different pointer really means that a new
    // object was made.
    EXPECT_NE(first, GUIUtility::GetStateObject(aot::TypeObjectOf<GUISettings>(), 901))
        << "an object of another type was stored in between";
}
} // namespace

AOT_DEFINE_CLASS(OnGUIOnDisplay2, "", "OnGUIOnDisplay2")
{
    // Registering the method under its name is what lets the string lookup find it. The
    // initialiser runs on the attribute object and sets the mask of 4 that the test expects.
    AOT_METHOD(OnGUI).Attribute<GUITargetAttribute>([](System::Object* a) {
        static_cast<GUITargetAttribute*>(a)->displayMask = 1 << 2;
    });
}

AOT_DEFINE_CLASS(OnGUIWithoutTarget, "", "OnGUIWithoutTarget")
{
    AOT_METHOD(OnGUI);
}

AOT_DEFINE_CLASS(WithoutOnGUI, "", "WithoutOnGUI")
{
    // OnGUI is left out on purpose. Registering it here would turn the missing-method case into a
    // second missing-attribute case.
    AOT_METHOD(Update);
}

// A later event that asks a group for more rectangles than the layout event reserved in it
// is refused with the count it asked for, the group's count and the event's type.
TEST(ManagedIMGUITest, AskingAGroupForMoreThanItReservedRaises)
{
    // A style with no fixed size and no stretch, whose offsets are all zero.
    static int32_t offsets[4] = {0, 0, 0, 0};
    // Stubs set without a function answer with zero or false, which gives the style its neutral
    // values.
    Stub<"TalvoEngine.GUIStyle::Init()", void(GUIStyle*)>::Set();
    Stub<"TalvoEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*)>::Set();
    Stub<"TalvoEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*)>::Set();
    Stub<"TalvoEngine.GUIStyle::get_stretchWidth()", icall::Bool(GUIStyle*)>::Set();
    Stub<"TalvoEngine.GUIStyle::get_stretchHeight()", icall::Bool(GUIStyle*)>::Set();
    // The array is static so that the pointer stays valid after the stub returns and the lambda
    // needs no capture.
    Stub<"TalvoEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", void*(GUIStyle*, int32_t)>::Set(
        [](GUIStyle*, int32_t) { return static_cast<void*>(offsets); });
    // The pass asking is a repaint (type 7), whatever event another case left current.
    Event* saved = Event::s_Current;
    Event::s_Current = static_cast<Event*>(aot::ObjectNew(aot::ClassOf<Event>()));
    // Answers 7 for whichever event is asked, so the contents of the new event object do not
    // matter.
    Stub<"TalvoEngine.Event::get_rawType()", int32_t(Event*)>::Set([](Event*) { return 7; });
    auto* group = aot::New<GUILayoutContainer>();
    for (int i = 0; i < 2; ++i)
        group->Add(aot::New<GUILayoutElement>(10.0f, 10.0f, 5.0f, 5.0f, group->m_Style));
    // Next hands out entries in the order they were added and moves the cursor on by one.
    // Resetting puts it before the first entry, as at the start of a pass that follows layout.
    group->ResetCursor();
    EXPECT_NE(group->Next(), nullptr);
    EXPECT_NE(group->Next(), nullptr);
    std::string message;
    // Caught by hand because the message is checked along with the class, and RaisedClass gives
    // only the class.
    try
    {
        // Two entries are used up, so the cursor stands at 2. The message counts controls from 0,
        // which is why the third request is called control 2 in a group of 2.
        group->Next();
    }
    catch (const aot::ManagedException& e)
    {
        message = std::string(aot::ObjectGetClass(e.Get())->fullName) + ": " +
                  aot::StringToUTF8(static_cast<System::Exception*>(e.Get())->m_Message);
    }
    EXPECT_EQ(message, "System.ArgumentException: Getting control 2's position in a group with only 2 controls when "
                       "doing 7\nAborting");
    // Back at the start the reserved ones are handed out again.
    group->ResetCursor();
    // The refused request leaves the entries intact, so the group remains usable after a reset.
    EXPECT_NE(group->Next(), nullptr);
    // The current event is static and would otherwise leak into later tests. The checks above use
    // EXPECT, which carries on after a failure; an ASSERT would return early and skip this restore
    // and the stub reset.
    Event::s_Current = saved;
    ResetStubs();
}
