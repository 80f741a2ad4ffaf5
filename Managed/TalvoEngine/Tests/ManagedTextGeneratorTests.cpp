// Text generation: the generator's cache (unchanged string and settings skip the engine),
// the settings comparison with its tolerances, the validation of overrides for fonts
// that are not dynamic, results copied on first read, disposal and finalisation, and the
// font's rebuilt-texture notification.
#include <gtest/gtest.h>

#include <thread>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/TextGenerator.h"

using namespace ManagedTests;
using namespace TalvoEngine;
using System::Collections::Generic::List;

namespace
{
using PopulateStub = Stub<"TalvoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(TalvoEngine.TextGenerator,System.String,"
                          "TalvoEngine.Font,TalvoEngine.Color&,System.Int32,System.Single,System.Single,TalvoEngine.FontStyle,"
                          "System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,"
                          "TalvoEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,System."
                          "Boolean)",
                          int32_t(TextGenerator*, System::String*, Font*, Color*, int32_t, float, float, FontStyle, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, TextAnchor, float, float, float, float, int32_t,
                                  int32_t)>;
using InitStub = Stub<"TalvoEngine.TextGenerator::Init()", void(TextGenerator*)>;
using TextGeneratorDisposeStub = Stub<"TalvoEngine.TextGenerator::Dispose_cpp()", void(TextGenerator*)>;
using VerticesStub = Stub<"TalvoEngine.TextGenerator::GetVerticesInternal(System.Object)", void(TextGenerator*, System::Object*)>;
using VertexCountStub = Stub<"TalvoEngine.TextGenerator::get_vertexCount()", int32_t(TextGenerator*)>;
using DynamicStub = Stub<"TalvoEngine.Font::get_dynamic()", int32_t(Font*)>;
using TextLogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                         void(LogType, System::String*, TalvoEngine::Object*)>;

// What the engine's populate call received: "fontSize style bestFit".
std::vector<std::string>& Populated()
{
    // A function-local static lets the captureless populate stub reach the record. It survives
    // from test to test, so SetUp clears it.
    static std::vector<std::string> populated;
    return populated;
}
int g_Warnings = 0;

// The baseline request. Braces zero the members not set here, so font size and best fit start at 0
// and a font that is not dynamic has no such override to drop. The colour holds both a nonzero and
// a zero channel, which the tolerance cases rely on.
TextGenerationSettings PlainSettings(Font* font)
{
    TextGenerationSettings s{};
    s.font = font;
    s.color = Color(0.5f, 0.0f, 1.0f, 1.0f);
    s.scaleFactor = 1.0f;
    s.lineSpacing = 1.0f;
    s.generationExtents = Vector2(100, 20);
    s.pivot = Vector2(0.5f, 0.5f);
    return s;
}

class ManagedTextGenerator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Populated().clear();
        g_Warnings = 0;
        // Init has to be stubbed before the generator is made below, because construction calls
        // it. The made-up address is stored as the native part and later compared, never read
        // through.
        InitStub::Set([](TextGenerator* self) { self->m_Ptr = reinterpret_cast<void*>(0x5000); });
        TextGeneratorDisposeStub::Set();
        // Records the three values that validation may change, in the order size, style, best fit,
        // and answers 1 for success.
        PopulateStub::Set([](TextGenerator*, System::String*, Font*, Color*, int32_t size, float, float, FontStyle style, int32_t,
                             int32_t bestFit, int32_t, int32_t, int32_t, int32_t, int32_t, TextAnchor, float, float, float, float,
                             int32_t, int32_t) {
            Populated().push_back(std::to_string(size) + " " + std::to_string(static_cast<int>(style)) + " " + std::to_string(bestFit));
            return 1;
        });
        // The lambda reads m_Dynamic when it is called, so a test can switch the font's kind later
        // without setting the stub again.
        DynamicStub::Set([this](Font*) { return m_Dynamic ? 1 : 0; });
        TextLogStub::Set([](LogType type, System::String*, TalvoEngine::Object*) { g_Warnings += type == LogType::Warning; });
        m_Font = BoundWrapper<Font>(-2);
        m_Generator = aot::New<TextGenerator>();
    }

    Font* m_Font = nullptr;
    TextGenerator* m_Generator = nullptr;
    bool m_Dynamic = true;
};
} // namespace

TEST_F(ManagedTextGenerator, NewGeneratorsReserveTheirListsAndMakeTheirNativePart)
{
    // The reserved sizes belong together: 51 characters times four vertices for each quad make
    // 204.
    EXPECT_EQ(204, m_Generator->m_Verts->get_Capacity());
    EXPECT_EQ(51, m_Generator->m_Characters->get_Capacity());
    EXPECT_EQ(20, m_Generator->m_Lines->get_Capacity());
    EXPECT_EQ(reinterpret_cast<void*>(0x5000), m_Generator->m_Ptr);
    // Pins the position of the native pointer, so adding or moving a field ahead of it fails here.
    EXPECT_EQ(16u, AOT_OFFSETOF(TextGenerator, m_Ptr));
}

TEST_F(ManagedTextGenerator, UnchangedTextAndSettingsSkipTheEngine)
{
    System::String* text = System::String::New("Burn");
    TextGenerationSettings settings = PlainSettings(m_Font);
    EXPECT_TRUE(m_Generator->Populate(text, settings));
    // The text is compared by content. Comparing object identity would generate a second time
    // here.
    EXPECT_TRUE(m_Generator->Populate(System::String::New("Burn"), settings)) << "an equal string, another object";
    EXPECT_EQ(1, PopulateStub::Calls());

    struct Case
    {
        const char* what;
        void (*change)(TextGenerationSettings&);
        bool generates;
    };
    // Each case changes one member of the plain settings. The two colour cases show that the
    // tolerance depends on the channel's size: about 1e-7 is ignored next to 0.5 but counts as a
    // change next to 0. A change to generateOutOfBounds alone is ignored by the comparison, so the
    // cached result stands.
    const Case cases[] = {
        {"only generateOutOfBounds", [](TextGenerationSettings& s) { s.generateOutOfBounds = true; }, false},
        {"1e-7 on a channel of 0.5 (within its tolerance)", [](TextGenerationSettings& s) { s.color.r = 0.5000001f; }, false},
        {"1e-7 on a channel of 0", [](TextGenerationSettings& s) { s.color.g = 1e-7f; }, true},
        {"font size by one", [](TextGenerationSettings& s) { s.fontSize += 1; }, true},
        {"pivot", [](TextGenerationSettings& s) { s.pivot.y = 0.6f; }, true},
        {"overflow", [](TextGenerationSettings& s) { s.horizontalOverflow = 1; }, true},
        {"font", [](TextGenerationSettings& s) { s.font = nullptr; }, true},
    };
    for (const Case& c : cases)
    {
        // Back to the plain settings first (one generation when the last case changed them).
        m_Generator->Populate(text, settings);
        // Taken after the return to the plain settings, so a generation caused by that step is not
        // charged to the current case.
        const int before = PopulateStub::Calls();
        TextGenerationSettings changed = settings;
        c.change(changed);
        m_Generator->Populate(text, changed);
        EXPECT_EQ(c.generates ? 1 : 0, PopulateStub::Calls() - before) << c.what;
        // Equals has to agree with the cache: settings that compare equal are exactly those that
        // skipped the engine.
        EXPECT_EQ(!c.generates, changed.Equals(settings)) << c.what;
    }

    // Invalidate, another string, and PopulateAlways each generate.
    const int before = PopulateStub::Calls();
    // The last case left a null font in the cache, so this call generates. The call after
    // Invalidate is the second, the change from "Burn" to null the third. The repeated null is
    // answered from the cache, and PopulateAlways makes the fourth.
    m_Generator->Populate(text, settings);
    m_Generator->Invalidate();
    m_Generator->Populate(text, settings);
    m_Generator->Populate(nullptr, settings);
    m_Generator->Populate(nullptr, settings);
    m_Generator->PopulateAlways(nullptr, settings);
    EXPECT_EQ(before + 4, PopulateStub::Calls()) << "back to the first font, after Invalidate, a new string, PopulateAlways";

    // The last answer comes back from the cache.
    PopulateStub::Set([](auto...) { return 0; });
    // The text differs from the cached null, so this reaches the new stub and gets 0. The next
    // call must return the same false without asking again. Setting a stub restarts its count,
    // which is why the total below is 1.
    EXPECT_FALSE(m_Generator->Populate(text, settings));
    EXPECT_FALSE(m_Generator->Populate(text, settings));
    EXPECT_EQ(1, PopulateStub::Calls());
}

TEST_F(ManagedTextGenerator, OverridesOfAFontThatIsNotDynamicAreDroppedWithWarnings)
{
    TextGenerationSettings settings = PlainSettings(m_Font);
    settings.fontSize = 14;
    settings.resizeTextForBestFit = true;
    m_Dynamic = false;
    // Size 14 and best fit are two overrides, so both reach the engine as 0 and each gives one
    // warning.
    m_Generator->Populate(System::String::New("a"), settings);
    EXPECT_EQ(std::vector<std::string>{"0 0 0"}, Populated()) << "generated at the font's own size, without best fit";
    EXPECT_EQ(2, g_Warnings);
    // If the corrected copy were stored instead, its size 0 would differ from the requested 14,
    // and each repeat would generate and warn again.
    EXPECT_EQ(14, m_Generator->m_LastSettings.fontSize) << "the caller's settings are kept for the cache";

    // The same request is cached: no second warning.
    m_Generator->Populate(System::String::New("a"), settings);
    EXPECT_EQ(2, g_Warnings);

    // A dynamic font keeps them; a style override alone warns once.
    m_Dynamic = true;
    // PopulateAlways is needed because text and settings are unchanged. Whether the font is
    // dynamic is not part of the settings, so Populate would answer from the cache.
    m_Generator->PopulateAlways(System::String::New("a"), settings);
    EXPECT_EQ("14 0 1", Populated().back());
    settings.fontSize = 0;
    settings.resizeTextForBestFit = false;
    settings.fontStyle = FontStyle::Bold;
    // A missing font is treated like one that is not dynamic. Bold is dropped, which brings the
    // warnings from 2 to 3.
    settings.font = nullptr;
    m_Generator->PopulateAlways(System::String::New("a"), settings);
    EXPECT_EQ("0 0 0", Populated().back());
    EXPECT_EQ(3, g_Warnings);
}

TEST_F(ManagedTextGenerator, ResultsAreCopiedOnlyOnFirstReadAfterAGeneration)
{
    List<UIVertex>* filled = nullptr;
    // Remembers which list was handed over and adds nothing to it, so the checks below are about
    // identity and the number of calls.
    VerticesStub::Set([&](TextGenerator*, System::Object* list) { filled = aot::CastClass<List<UIVertex>*>(list); });
    m_Generator->Populate(System::String::New("ab"), PlainSettings(m_Font));
    EXPECT_EQ(0, VerticesStub::Calls()) << "not before they are read";
    EXPECT_EQ(m_Generator->m_Verts, m_Generator->get_verts());
    EXPECT_EQ(m_Generator->m_Verts, filled) << "into the generator's own list";
    m_Generator->get_verts();
    EXPECT_EQ(1, VerticesStub::Calls());
    // Even with equal text and settings, a new generation makes the earlier copy stale, so the
    // next read has to fetch again.
    m_Generator->PopulateAlways(System::String::New("ab"), PlainSettings(m_Font));
    m_Generator->get_verts();
    EXPECT_EQ(2, VerticesStub::Calls());

    // Visible characters: the last quad is not a character.
    struct Case
    {
        int32_t vertices;
        const char* text;
        int32_t visible;
    };
    // The expected count is the number of quads less one, held between 0 and the text length. 12
    // vertices are 3 quads, so 2 characters; 40 vertices would give 9, but "abc" limits it to 3; 0
    // vertices would give -1 and become 0.
    const Case cases[] = {{4, "abcde", 0}, {12, "abcde", 2}, {40, "abc", 3}, {0, "abc", 0}, {40, "", 0}};
    for (const Case& c : cases)
    {
        VertexCountStub::Set([&](TextGenerator*) { return c.vertices; });
        // Generating again makes c.text the generator's current string, whose length limits the
        // count.
        m_Generator->PopulateAlways(System::String::New(c.text), PlainSettings(m_Font));
        EXPECT_EQ(c.visible, m_Generator->get_characterCountVisible()) << c.vertices << " " << c.text;
    }
}

TEST_F(ManagedTextGenerator, PreferredSizesLetTheTextOverflow)
{
    std::vector<std::string> overflows;
    // The engine takes vertical overflow before horizontal, while the record puts horizontal
    // first. Swapping the two parameter names would still compile and quietly reverse the meaning
    // of the strings.
    PopulateStub::Set([&](TextGenerator*, System::String*, Font*, Color*, int32_t, float, float, FontStyle, int32_t, int32_t, int32_t,
                          int32_t, int32_t vertical, int32_t horizontal, int32_t updateBounds, TextAnchor, float, float, float, float,
                          int32_t, int32_t) {
        overflows.push_back(std::to_string(horizontal) + std::to_string(vertical) + std::to_string(updateBounds));
        return 1;
    });
    // Width 30 and height 12 differ, so returning the wrong side of the extents is noticed.
    Stub<"TalvoEngine.TextGenerator::INTERNAL_get_rectExtents(TalvoEngine.Rect&)", void(TextGenerator*, Rect*)>::Set(
        [](TextGenerator*, Rect* out) { *out = Rect(0, 0, 30, 12); });
    EXPECT_EQ(30.0f, m_Generator->GetPreferredWidth(System::String::New("x"), PlainSettings(m_Font)));
    EXPECT_EQ(12.0f, m_Generator->GetPreferredHeight(System::String::New("x"), PlainSettings(m_Font)));
    // The width request forces both overflows on, giving "111", while the height request leaves
    // horizontal at the caller's 0, giving "011". That difference in settings also makes the
    // second call generate although the text is equal.
    EXPECT_EQ((std::vector<std::string>{"111", "011"}), overflows) << "the height keeps the caller's horizontal overflow";
}

TEST_F(ManagedTextGenerator, DroppedGeneratorsAreFreedOnlyInTheMainThreadFinalizerPass)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    // An explicit Dispose releases the native part at once, without waiting for a collection.
    m_Generator->Dispose();
    EXPECT_EQ(1, TextGeneratorDisposeStub::Calls());

    std::thread::id freedOn;
    int freed = 0;
    // Replaces the stub so that only releases from here on are counted, and notes the thread they
    // run on.
    TextGeneratorDisposeStub::Set([&](TextGenerator*) {
        ++freed;
        freedOn = std::this_thread::get_id();
    });
    // The fixture's member would otherwise remain a reference to the first generator.
    m_Generator = nullptr;
    // Made on another frame of the stack, so no reference to them stays behind here.
    [] {
        for (int i = 0; i < 64; ++i)
            aot::New<TextGenerator>(0);
    }();
    aot::CollectGarbage();
    aot::CollectGarbage();
    EXPECT_EQ(0, freed) << "collecting alone frees nothing";
    // The releases happen inside this call, on the thread that makes it, as the thread comparison
    // below checks.
    aot::RunPendingFinalizers();
    // A leftover word on the stack may look like a reference and keep an object alive, so the test
    // asks for more than half of the 64 instead of the exact number.
    EXPECT_GT(freed, 32) << "the scan is conservative: most are freed";
    EXPECT_EQ(std::this_thread::get_id(), freedOn);
}

TEST(ManagedFont, TextureRebuiltReachesTheEventThenTheFontsOwnCallback)
{
    Font* font = BoundWrapper<Font>(-2);
    // Static, so that the captureless delegates can write to it, and cleared because it keeps its
    // contents if the test is repeated in one process.
    static std::string calls;
    calls.clear();
    Font::TextureRebuiltHandler* handler =
        aot::MakeDelegate<Font::TextureRebuiltHandler>([](Font* f) { calls += "event" + std::to_string(f->m_InstanceID) + " "; });
    // Neither the event nor the font's own callback is set yet, so the call must get past two
    // nulls. Text added here would also spoil the exact string compared below.
    Font::InvokeTextureRebuilt_Internal(font); // nobody listens: nothing
    Font::add_textureRebuilt(handler);
    font->m_TextureRebuildCallback = aot::MakeDelegate<Font::FontTextureRebuildCallback>([] { calls += "own"; });
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ("event-2 own", calls);
    // The event is static and would carry the handler into later tests. Removing the only handler
    // has to leave null, not an empty delegate.
    Font::remove_textureRebuilt(handler);
    EXPECT_EQ(nullptr, Font::textureRebuilt);
    // The method must also be found through the runtime's metadata, by name and with one argument.
    EXPECT_NE(nullptr, aot::ClassGetMethodByName(Font::StaticClass(), "InvokeTextureRebuilt_Internal", 1));
}
