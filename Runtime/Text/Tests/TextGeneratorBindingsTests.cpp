// The text generator and font bindings called as managed code calls them: a handle object
// holding the native generator, managed lists of the engine's records filled in place.
#include <string>

#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Managed/TalvoEngine/TextGenerator.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/SceneBindings/CanvasTextBindings.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/Tests/TextLayoutFixture.h"

namespace font_test
{
namespace
{
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::FakeHandleObject;
using ScriptingTests::RaisedMessage;
template <class T>
using List = System::Collections::Generic::List<T>;

// Each test gets a fresh fixture and so an empty handle object. A test that needs a native
// generator attaches one with TextGenerator_CUSTOM_Init, and the bindings then find it through
// that handle.
class TextGeneratorBindingsTest : public TextLayoutTest
{
protected:
    void SetUp() override
    {
        // The function-local static registers the image during the first SetUp and keeps the
        // result, so later tests in the same process don't register it again.
        static aot::Image* const image = RegisterTalvoEngineImage();
        (void)image;
        TextLayoutTest::SetUp();
    }

    void TearDown() override
    {
        // This runs after every test, including the font test that never calls Init and the misuse
        // test that has already disposed twice. Dispose therefore has to accept a handle without a
        // native generator.
        TextGenerator_CUSTOM_Dispose_cpp(generator.Ref());
        TextLayoutTest::TearDown();
    }

    // Returns the binding's integer result, 1 when text was generated and 0 when the font is null.
    // The default 100 by 100 box leaves room for the one short line these tests use.
    int32_t Populate(ScriptingObjectRef font, const char* text, float width = 100.0f, float height = 100.0f)
    {
        const ColorRGBAf color(1.0f, 0.5f, 0.0f, 1.0f);
        // The arguments are positional and mostly bare numbers that convert into one another, so a
        // reordered binding signature could still compile here with values in the wrong places.
        return TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
            generator.Ref(), ScriptingStringNew(text), font, &color, 0, 1.0f, 1.0f, 0, 1, 0, 10, 40, 0, 0, 0, 0, width,
            height, 0.0f, 1.0f, 0, 0);
    }

    FakeHandleObject generator;
};

TEST_F(TextGeneratorBindingsTest, ResultsFillManagedListsInPlace)
{
    TextGenerator_CUSTOM_Init(generator.Ref());
    TextRendering::Font* font = NewGridFont();
    FakeEngineWrapper fontWrapper(font);
    ASSERT_EQ(Populate(fontWrapper.Ref(), "AB"), 1);
    // Each character position has four vertices and the end of the text counts as one more
    // position: "AB" gives 2 + 1 = 3 characters and 3 * 4 = 12 vertices.
    EXPECT_EQ(TextGenerator_CUSTOM_get_vertexCount(generator.Ref()), 12);
    EXPECT_EQ(TextGenerator_CUSTOM_get_characterCount(generator.Ref()), 3);
    EXPECT_EQ(TextGenerator_CUSTOM_get_lineCount(generator.Ref()), 1);
    Rectf extents;
    TextGenerator_CUSTOM_INTERNAL_get_rectExtents(generator.Ref(), &extents);
    // The extents repeat the box that was passed in, not the 20 that "AB" measures.
    EXPECT_NEAR(extents.width, 100.0f, 1e-3f);
    EXPECT_EQ(extents.x, 0.0f);

    auto* vertices = aot::New<List<TalvoEngine::UIVertex>>();
    TextGenerator_CUSTOM_GetVerticesInternal(generator.Ref(), reinterpret_cast<ScriptingObjectRef>(vertices));
    ASSERT_EQ(vertices->get_Count(), 12);
    // Vertices 0 to 3 belong to "A", so 4 is the first corner of "B", one advance of 10 to the
    // right.
    const TalvoEngine::UIVertex& b = vertices->get_Item(4);
    EXPECT_NEAR(b.position.x, 10.0f, 1e-3f);
    EXPECT_EQ(b.color.r, 255);
    // Green was passed as 0.5, and 0.5 * 255 = 127.5 is expected to round up to 128, not be cut to
    // 127.
    EXPECT_EQ(b.color.g, 128);
    EXPECT_EQ(b.normal.z, -1.0f);

    auto* characters = aot::New<List<TalvoEngine::UICharInfo>>();
    TextGenerator_CUSTOM_GetCharactersInternal(generator.Ref(), reinterpret_cast<ScriptingObjectRef>(characters));
    ASSERT_EQ(characters->get_Count(), 3);
    EXPECT_NEAR(characters->get_Item(1).cursorPos.x, 10.0f, 1e-3f);
    EXPECT_EQ(characters->get_Item(1).charWidth, 10.0f);

    auto* lines = aot::New<List<TalvoEngine::UILineInfo>>();
    TextGenerator_CUSTOM_GetLinesInternal(generator.Ref(), reinterpret_cast<ScriptingObjectRef>(lines));
    ASSERT_EQ(lines->get_Count(), 1);
    EXPECT_EQ(lines->get_Item(0).height, 20);
}

TEST_F(TextGeneratorBindingsTest, ALongEnoughListKeepsItsArrayAndCountsItsChange)
{
    TextGenerator_CUSTOM_Init(generator.Ref());
    FakeEngineWrapper fontWrapper(NewGridFont());
    Populate(fontWrapper.Ref(), "A");
    auto* lines = aot::New<List<TalvoEngine::UILineInfo>>(16);
    ScriptingObjectRef list = reinterpret_cast<ScriptingObjectRef>(lines);
    // The array reference and the version are read before the call, because the list is changed in
    // place and its earlier state can't be recovered afterwards.
    const ScriptingArrayRef before = ScriptingListGetItems(list);
    const int32_t version = ScriptingListGetVersion(list);
    TextGenerator_CUSTOM_GetLinesInternal(generator.Ref(), list);
    EXPECT_EQ(ScriptingListGetItems(list), before);
    EXPECT_EQ(ScriptingListGetSize(list), 1);
    // Filling the list counts as one change however many entries are written. Managed enumerators
    // compare this version to notice that a list changed under them.
    EXPECT_EQ(ScriptingListGetVersion(list), version + 1);
    // A short one gets an array of exactly the results.
    auto* vertices = aot::New<List<TalvoEngine::UIVertex>>(1);
    // Room for one vertex is too little for "A", which needs (1 + 1) * 4 = 8, so the binding has
    // to replace the array.
    TextGenerator_CUSTOM_GetVerticesInternal(generator.Ref(), reinterpret_cast<ScriptingObjectRef>(vertices));
    EXPECT_EQ(ScriptingArrayLength(ScriptingListGetItems(reinterpret_cast<ScriptingObjectRef>(vertices))), 8);
}

TEST_F(TextGeneratorBindingsTest, MisuseRaisesTheGeneratorsErrors)
{
    // This handle never went through Init. A handle without a generator and a null handle object
    // are expected to raise the same message.
    FakeHandleObject disposed;
    EXPECT_EQ(RaisedMessage([&] { TextGenerator_CUSTOM_get_vertexCount(disposed.Ref()); }), "GetRef");
    EXPECT_EQ(RaisedMessage([&] { TextGenerator_CUSTOM_get_lineCount(nullptr); }), "GetRef");
    TextGenerator_CUSTOM_Init(generator.Ref());
    // The generator is initialised first, so the null list is the one thing wrong with this call.
    EXPECT_EQ(RaisedMessage([&] { TextGenerator_CUSTOM_GetLinesInternal(generator.Ref(), nullptr); }),
              "The results list cannot be null");
    // Without a font nothing is generated and nothing is left over.
    FakeEngineWrapper fontWrapper(NewGridFont());
    // Real results are generated first. Otherwise the zero count after the null font would also
    // pass if the old results were simply kept.
    Populate(fontWrapper.Ref(), "AB");
    EXPECT_EQ(Populate(nullptr, "AB"), 0);
    EXPECT_EQ(TextGenerator_CUSTOM_get_vertexCount(generator.Ref()), 0);
    auto* vertices = aot::New<List<TalvoEngine::UIVertex>>();
    TextGenerator_CUSTOM_GetVerticesInternal(generator.Ref(), reinterpret_cast<ScriptingObjectRef>(vertices));
    EXPECT_EQ(vertices->get_Count(), 0);
    TextGenerator_CUSTOM_Dispose_cpp(generator.Ref());
    // The second call finds the handle already cleared and must do nothing. A stale pointer left
    // in the handle would be freed twice.
    TextGenerator_CUSTOM_Dispose_cpp(generator.Ref());
    EXPECT_EQ(generator.Record<void>(), nullptr);
}

TEST_F(TextGeneratorBindingsTest, FontCallsAnswerForTheFont)
{
    TextRendering::Font* grid = NewGridFont();
    FakeEngineWrapper wrapper(grid);
    EXPECT_EQ(Font_CUSTOM_get_fontSize(wrapper.Ref()), 16);
    EXPECT_EQ(Font_CUSTOM_get_dynamic(wrapper.Ref()), 0);
    EXPECT_EQ(Font_CUSTOM_HasCharacter(wrapper.Ref(), 'A'), 1);
    // The grid font holds codes 32 to 126, so 0x4E00 has no glyph. The bindings answer with 0 or 1
    // rather than a C++ bool.
    EXPECT_EQ(Font_CUSTOM_HasCharacter(wrapper.Ref(), 0x4E00), 0);
    EXPECT_EQ(Font_CUSTOM_get_material(wrapper.Ref()), nullptr);
    EXPECT_THROW(Font_CUSTOM_get_fontSize(nullptr), aot::ManagedException);
}
} // namespace
} // namespace font_test
