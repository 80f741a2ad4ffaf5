/*
 * Checks PlayerSettings: its defaults and Reset, range checks, device-dependent getters, the
 * default cursor, and storage. The storage tests write an object to bytes, read them into a second
 * object, either directly or through a type tree, and compare the two. Others feed in an earlier
 * record, damaged lengths or out-of-range values. Graphics calls go to hooks that read and write
 * the globals below, so a test sets the flags first and then looks at what was recorded.
 */
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

using namespace settings_test;

namespace
{
// Adds nothing to the shared fixture, but TEST_F takes the suite name from the class, so the tests
// are listed under this name.
class PlayerSettingsTest : public SettingsFixture
{
};

// A stored record of earlier key names: a few fields only.
struct EarlierPlayerSettings
{
    // The starting values do not matter to the reader; the test overwrites them before storing.
    // What counts are the key names and types given in Transfer.
    int32_t webWidth = 0;
    int32_t webHeight = 0;
    EngineString identifier;
    EngineString version;
    bool statistics = true;
    int32_t renderingPath = 0;
    int32_t colorSpace = 0;

    // One template serves for both the type tree and the bytes, so the two always describe the
    // same layout. The order here is the stored order, which differs from the order of the
    // members.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(webWidth, "defaultWebScreenWidth");
        transfer.Transfer(webHeight, "defaultWebScreenHeight");
        transfer.Transfer(renderingPath, "m_RenderingPath");
        transfer.Transfer(colorSpace, "m_ActiveColorSpace");
        transfer.Transfer(statistics, "enableHWStatistics");
        // Four ints and the bool make 17 bytes, so this pads to 20 before the first string. Each
        // string is padded in the same way, since its length can leave the next field off a 4-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(identifier, "iPhoneBundleIdentifier");
        transfer.Align();
        transfer.Transfer(version, "iPhoneBundleVersion");
        transfer.Align();
    }
};

int g_CursorCalls = 0;
// Starts at -1, which no test uses as a cursor, so an unset value stands out.
int32_t g_CursorTexture = -1;
Vector2f g_CursorHotspot;
// The hooks read these two flags on each call, so a test can change them after InstallHooks. They
// are not reset there and keep their value between tests, so a test sets them itself before
// relying on them.
bool g_HasDevice = false;
bool g_AllowsColorSpace = false;

void RecordCursor(int32_t texture, const Vector2f& hotspot)
{
    ++g_CursorCalls;
    g_CursorTexture = texture;
    g_CursorHotspot = hotspot;
}

// Clears the call count and replaces the whole set of hooks, so counting starts from zero at each
// install.
void InstallHooks()
{
    g_CursorCalls = 0;
    PlayerSettingsHooks hooks;
    hooks.hasGraphicsDevice = [] { return g_HasDevice; };
    hooks.allowsColorSpaceChoice = [] { return g_AllowsColorSpace; };
    hooks.setDefaultCursor = &RecordCursor;
    SetPlayerSettingsHooks(hooks);
}
} // namespace

// The first half takes the defaults from a fresh object. The second changes fields of both sorts
// before calling Reset, so that those restored (identifier, sizes, orientations, preloaded assets)
// can be told from those kept (company and product name, cloud project ID, aspect ratios).
TEST_F(PlayerSettingsTest, ResetGivesTheDefaultsButKeepsNamesAndAspectRatios)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    EXPECT_STREQ("com.Company.ProductName", settings->bundleIdentifier.c_str());
    EXPECT_STREQ("1.0", settings->bundleVersion.c_str());
    EXPECT_EQ(1024, settings->defaultScreenWidth);
    EXPECT_EQ(768, settings->defaultScreenHeight);
    EXPECT_EQ(960, settings->defaultScreenWidthWeb);
    EXPECT_EQ(600, settings->defaultScreenHeightWeb);
    EXPECT_EQ(4, settings->defaultScreenOrientation);
    EXPECT_EQ(60, settings->accelerometerFrequency);
    EXPECT_EQ(-1, settings->iosShowActivityIndicatorOnLoading);
    EXPECT_EQ(1, settings->GetMobileRenderingPath());
    EXPECT_TRUE(settings->GetSubmitAnalytics());
    EXPECT_TRUE(settings->useOSAutorotation);
    EXPECT_FALSE(settings->disableDepthAndStencilBuffers);
    EXPECT_TRUE(settings->companyName.empty());
    EXPECT_TRUE(settings->supportedAspectRatios.ratio16x9);
    // Asks by number, which also shows that 0 to 3 are all accepted.
    for (int32_t orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(settings->GetAutorotationAllowed(orientation)) << orientation;

    settings->companyName = "Talvo";
    settings->productName = "Burner";
    settings->cloudProjectId = "cloud";
    settings->supportedAspectRatios.ratio4x3 = false;
    settings->bundleIdentifier = "com.example.burn";
    settings->defaultScreenWidth = 5;
    settings->allowedAutorotateToLandscapeLeft = false;
    settings->preloadedAssets.push_back(PPtr<Object>(8));
    settings->Reset();
    EXPECT_STREQ("Talvo", settings->companyName.c_str());
    EXPECT_STREQ("Burner", settings->productName.c_str());
    EXPECT_STREQ("cloud", settings->cloudProjectId.c_str());
    EXPECT_FALSE(settings->supportedAspectRatios.ratio4x3);
    EXPECT_STREQ("com.Company.ProductName", settings->bundleIdentifier.c_str());
    EXPECT_EQ(1024, settings->defaultScreenWidth);
    EXPECT_TRUE(settings->allowedAutorotateToLandscapeLeft);
    EXPECT_TRUE(settings->preloadedAssets.empty());
}

// Each of the two pairs, portrait and landscape, has one orientation allowed and one not, so a
// mix-up within a pair would show.
TEST_F(PlayerSettingsTest, AutorotationOutsideTheFourOrientationsIsAnErrorAndNotAllowed)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = false;
    settings->allowedAutorotateToLandscapeLeft = true;
    EXPECT_TRUE(settings->GetAutorotationAllowed(kAutorotatePortrait));
    EXPECT_FALSE(settings->GetAutorotationAllowed(kAutorotatePortraitUpsideDown));
    EXPECT_FALSE(settings->GetAutorotationAllowed(kAutorotateLandscapeRight));
    EXPECT_TRUE(settings->GetAutorotationAllowed(kAutorotateLandscapeLeft));
    EXPECT_TRUE(Logged().empty());
    // -1 and 4 are the nearest values on either side of the valid range 0 to 3.
    for (int32_t outside : {-1, 4, 5, 1000})
    {
        // Cleared on each pass, so the count of 1 below belongs to this value alone.
        Logged().clear();
        EXPECT_FALSE(settings->GetAutorotationAllowed(outside)) << outside;
        ASSERT_EQ(1u, Logged().size());
        EXPECT_EQ("orientation out of range", Logged()[0]);
    }
}

// Rendering paths are held to 0 to 3 and the colour space to 0 or 1: path 7 becomes 3 and -2
// becomes 0, while colour space 5 becomes 1. The INT32 extremes would expose a clamp that
// overflows in its arithmetic. Clamping is silent, so nothing may be logged.
TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathsAndColorSpace)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    const struct
    {
        int32_t path, expectedPath, colorSpace, expectedColorSpace;
    } cases[] = {{7, 3, 5, 1}, {-2, 0, -1, 0}, {2, 2, 1, 1}, {INT32_MAX, 3, INT32_MIN, 0}};
    for (const auto& c : cases)
    {
        settings->renderingPath = c.path;
        settings->mobileRenderingPath = c.path;
        settings->activeColorSpace = c.colorSpace;
        settings->CheckConsistency();
        EXPECT_EQ(c.expectedPath, settings->renderingPath);
        EXPECT_EQ(c.expectedPath, settings->GetMobileRenderingPath());
        EXPECT_EQ(c.expectedColorSpace, settings->activeColorSpace);
    }
    EXPECT_TRUE(Logged().empty());
}

// GetColorSpace answers 0 until the hook allows a choice. The stored field stays at 1 throughout,
// which is why the last call returns 1 without setting it again.
TEST_F(PlayerSettingsTest, ColorSpaceNeedsTheDeviceCapability)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    settings->activeColorSpace = 1;
    // No graphics hooks installed: no choice.
    EXPECT_EQ(0, settings->GetColorSpace());
    InstallHooks();
    // Set explicitly, because the flag may still hold a value from an earlier test.
    g_AllowsColorSpace = false;
    EXPECT_EQ(0, settings->GetColorSpace());
    g_AllowsColorSpace = true;
    EXPECT_EQ(1, settings->GetColorSpace());
}

TEST_F(PlayerSettingsTest, AudioModeAndDefaultCursor)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    EXPECT_EQ(1, settings->GetIOSAudioMode());
    settings->overrideIPodMusic = true;
    EXPECT_EQ(2, settings->GetIOSAudioMode());
    settings->prepareIOSForRecording = true;
    // Both flags are on at this point, so 4 shows that recording takes precedence over the music
    // override, which alone gives 2.
    EXPECT_EQ(4, settings->GetIOSAudioMode());

    InstallHooks();
    settings->defaultCursor.object = PPtr<Object>(42);
    settings->cursorHotspot = Vector2f(3.0f, 4.0f);
    // With no device the cursor must not be set, whatever the settings hold.
    g_HasDevice = false;
    settings->AwakeAfterLoad(1);
    EXPECT_EQ(0, g_CursorCalls);
    g_HasDevice = true;
    // A device alone is not enough: with 3 the call leaves the cursor alone, while with 2 below it
    // is applied.
    settings->AwakeAfterLoad(3);
    EXPECT_EQ(0, g_CursorCalls);
    settings->AwakeAfterLoad(2);
    EXPECT_EQ(1, g_CursorCalls);
    EXPECT_EQ(42, g_CursorTexture);
    EXPECT_EQ(3.0f, g_CursorHotspot.x);
    EXPECT_EQ(4.0f, g_CursorHotspot.y);

    // The post-initialise callback applies the cursor only when the settings are loaded.
    PlayerSettings::PostInitializeClass();
    // The manager slot has not been filled here, so there are no settings to take a cursor from
    // and the count stays at 1.
    EXPECT_EQ(1, g_CursorCalls);
    SetGameManager(kPlayerSettingsManagerSlot, settings);
    EXPECT_EQ(settings, FindPlayerSettings());
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(2, g_CursorCalls);
}

// Most values set here differ from the defaults, so a field that is not carried over would come
// back as its default and fail.
TEST_F(PlayerSettingsTest, StreamRoundTripCarriesEveryField)
{
    PlayerSettings* source = Make<PlayerSettings>();
    source->companyName = "Talvo";
    source->productName = "Burner";
    source->bundleIdentifier = "com.example.burn";
    source->defaultScreenOrientation = 2;
    source->accelerometerFrequency = 30;
    source->cursorHotspot = Vector2f(1.5f, 2.5f);
    source->defaultCursor.object = PPtr<Object>(12);
    source->ps3SplashScreen.object = PPtr<Object>(14);
    source->renderingPath = 2;
    source->activeColorSpace = 1;
    source->iosAppInBackgroundBehavior = 2;
    source->submitAnalytics = false;
    source->gpuSkinning = true;
    // The top bit is set, so a value passed through a signed or narrower type would show.
    source->xboxSpeechDB = 0xDEADBEEF;
    source->wiiUControllerCount = 3;
    source->supportedAspectRatios.others = false;
    source->preloadedAssets = {PPtr<Object>(20), PPtr<Object>(22)};
    source->virtualRealitySupported = true;
    source->organizationId = "org";
    source->cloudEnabled = true;
    source->reserved[0] = true;
    source->reserved[1] = true;

    dynamic_array<uint8_t> bytes = WriteFields(*source);
    PlayerSettings* copy = Make<PlayerSettings>();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_STREQ("Talvo", copy->companyName.c_str());
    EXPECT_STREQ("Burner", copy->productName.c_str());
    EXPECT_STREQ("com.example.burn", copy->bundleIdentifier.c_str());
    EXPECT_EQ(2, copy->defaultScreenOrientation);
    EXPECT_EQ(30, copy->accelerometerFrequency);
    EXPECT_EQ(1.5f, copy->cursorHotspot.x);
    EXPECT_EQ(2.5f, copy->cursorHotspot.y);
    EXPECT_EQ(12, copy->defaultCursor.object.GetInstanceID());
    EXPECT_EQ(14, copy->ps3SplashScreen.object.GetInstanceID());
    EXPECT_EQ(2, copy->renderingPath);
    EXPECT_EQ(1, copy->activeColorSpace);
    EXPECT_EQ(2, copy->iosAppInBackgroundBehavior);
    EXPECT_FALSE(copy->GetSubmitAnalytics());
    EXPECT_TRUE(copy->gpuSkinning);
    EXPECT_EQ(0xDEADBEEFu, copy->xboxSpeechDB);
    EXPECT_EQ(3, copy->wiiUControllerCount);
    EXPECT_FALSE(copy->supportedAspectRatios.others);
    ASSERT_EQ(2u, copy->preloadedAssets.size());
    EXPECT_EQ(22, copy->preloadedAssets[1].GetInstanceID());
    EXPECT_TRUE(copy->virtualRealitySupported);
    EXPECT_STREQ("org", copy->organizationId.c_str());
    EXPECT_TRUE(copy->cloudEnabled);
    EXPECT_TRUE(copy->reserved[0]);
    EXPECT_TRUE(copy->reserved[1]);

    // Written again, the record is the same bytes.
    dynamic_array<uint8_t> again = WriteFields(*copy);
    // Equal sizes are required first, so that memcmp does not read past the shorter buffer. The
    // comparison also covers fields not checked one by one: one that was read back wrongly would
    // be written differently.
    ASSERT_EQ(bytes.size(), again.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), again.data(), bytes.size()));

    // The record starts: AndroidProfiler + 3 padding, orientation, target device.
    int32_t orientation = 0;
    // The bool at byte 0 is padded to 4 bytes, so the orientation starts at 4.
    std::memcpy(&orientation, bytes.data() + 4, 4);
    EXPECT_EQ(2, orientation);
}

// Key names are matched exactly as stored, including spaces and the colon in 16:10, because
// reading through a tree finds fields by these names.
TEST_F(PlayerSettingsTest, TypeTreeNamesTypesAndFlags)
{
    PlayerSettings* settings = Make<PlayerSettings>();
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, 0);
    EXPECT_EQ(8, tree.Root().GetNode().m_Version);
    const struct
    {
        const char* path;
        const char* type;
        // -1 means that the size is not checked for this row.
        int32_t byteSize;
    } nodes[] = {
        {"AndroidProfiler", "bool", 1},
        {"defaultScreenOrientation", "int", 4},
        {"companyName", "string", -1},
        {"defaultCursor", "PPtr<Texture2D>", -1},
        {"defaultCursor.m_PathID", "SInt64", 8},
        {"cursorHotspot", "Vector2f", -1},
        {"cursorHotspot.x", "float", 4},
        {"m_VirtualRealitySplashScreen", "PPtr<Texture2D>", -1},
        {"Override IPod Music", "bool", 1},
        {"Prepare IOS For Recording", "bool", 1},
        {"xboxSpeechDB", "unsigned int", 4},
        {"m_SupportedAspectRatios", "AspectRatios", -1},
        {"m_SupportedAspectRatios.16:10", "bool", 1},
        {"preloadedAssets.Array.data", "PPtr<Object>", -1},
        {"cloudEnabled", "bool", 1},
    };
    for (const auto& node : nodes)
    {
        TypeTreeIterator found = FindByPath(tree.Root(), node.path);
        ASSERT_FALSE(found.IsNull()) << node.path;
        EXPECT_STREQ(node.type, found.Type()) << node.path;
        if (node.byteSize != -1)
        {
            EXPECT_EQ(node.byteSize, found.GetNode().m_ByteSize) << node.path;
        }
    }
    EXPECT_NE(0u, FindByPath(tree.Root(), "cursorHotspot").GetNode().m_MetaFlag & 0x200000u);
    // The bool carries the align flag because padding follows it, while the 4-byte orientation
    // ends on a boundary and has none.
    EXPECT_NE(0u, FindByPath(tree.Root(), "AndroidProfiler").GetNode().m_MetaFlag & kMetaAlignAfter);
    EXPECT_EQ(0u, FindByPath(tree.Root(), "defaultScreenOrientation").GetNode().m_MetaFlag & kMetaAlignAfter);

    // The stream and the tree agree: the tree read of the written bytes gives them back.
    settings->bundleVersion = "2.0";
    settings->wiiUGamePadMSAA = 4;
    dynamic_array<uint8_t> bytes = WriteFields(*settings);
    PlayerSettings* copy = Make<PlayerSettings>();
    ReadFieldsWithTree(*copy, tree, bytes);
    EXPECT_STREQ("2.0", copy->bundleVersion.c_str());
    EXPECT_EQ(4, copy->wiiUGamePadMSAA);
    // The front() call is safe on an empty log, since gtest evaluates the streamed message only
    // when the check fails.
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// The record uses earlier keys, such as iPhoneBundleIdentifier for what is now bundleIdentifier
// and enableHWStatistics for the analytics flag. Reading goes by name through the record's own
// tree, so neither its order nor its missing fields matter.
TEST_F(PlayerSettingsTest, EarlierKeyNamesReadIntoTheCurrentFields)
{
    PlayerSettings::InitializeClass();
    EarlierPlayerSettings stored;
    stored.webWidth = 800;
    stored.webHeight = 450;
    stored.identifier = "com.example.old";
    stored.version = "0.9";
    stored.statistics = false;
    // Out of range in the file: clamped on read.
    stored.renderingPath = 9;
    stored.colorSpace = 7;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Stored as version 5, whereas the current class writes version 8.
    BuildStored(stored, "PlayerSettings", 5, tree, bytes);

    PlayerSettings* settings = Make<PlayerSettings>();
    ReadFieldsWithTree(*settings, tree, bytes);
    EXPECT_EQ(800, settings->defaultScreenWidthWeb);
    EXPECT_EQ(450, settings->defaultScreenHeightWeb);
    EXPECT_STREQ("com.example.old", settings->bundleIdentifier.c_str());
    EXPECT_STREQ("0.9", settings->bundleVersion.c_str());
    EXPECT_FALSE(settings->GetSubmitAnalytics());
    // 9 was stored and 3 is the highest path; likewise a colour space of 7 becomes 1 below.
    EXPECT_EQ(3, settings->renderingPath);
    EXPECT_EQ(1, settings->activeColorSpace);
    // Fields the old record lacks keep their defaults.
    EXPECT_EQ(1024, settings->defaultScreenWidth);
    EXPECT_EQ(4, settings->defaultScreenOrientation);
}

// Three kinds of bad data: a string length that cannot be right, a record cut in half, and enum
// values out of range. The first two must fail and log; the third is corrected and the read still
// succeeds.
TEST_F(PlayerSettingsTest, BadStoredDataIsRefused)
{
    PlayerSettings* source = Make<PlayerSettings>();
    source->renderingPath = 2;
    source->preloadedAssets = {PPtr<Object>(20)};
    const dynamic_array<uint8_t> good = WriteFields(*source);

    // companyName's length is the first string: after 4 + 4 + 4 + 4 + 4 bytes.
    const size_t companyAt = 20;
    for (int32_t badLength : {-1, 100000, 0x7FFFFFFF})
    {
        dynamic_array<uint8_t> bytes = good;
        // Only the length is overwritten, so the failure comes from this one value in an otherwise
        // good record.
        std::memcpy(bytes.data() + companyAt, &badLength, 4);
        PlayerSettings* copy = Make<PlayerSettings>();
        Logged().clear();
        EXPECT_FALSE(ReadFields(*copy, bytes)) << badLength;
        EXPECT_FALSE(Logged().empty());
        EXPECT_LE(copy->companyName.size(), bytes.size());
        // A stored reference takes 12 bytes, so the record could not hold more entries than this.
        EXPECT_LE(copy->preloadedAssets.size(), bytes.size() / 12);
    }

    // Truncated data reads as far as it goes and reports it.
    dynamic_array<uint8_t> truncated = good;
    truncated.resize(good.size() / 2);
    PlayerSettings* half = Make<PlayerSettings>();
    Logged().clear();
    EXPECT_FALSE(ReadFields(*half, truncated));
    EXPECT_FALSE(Logged().empty());

    // Out-of-range enums in an otherwise sound record are clamped on read.
    PlayerSettings* odd = Make<PlayerSettings>();
    // Both paths are set to 1 so that the search below can recognise the word after the two Web
    // sizes.
    odd->renderingPath = 1;
    odd->mobileRenderingPath = 1;
    odd->activeColorSpace = 0;
    dynamic_array<uint8_t> bytes = WriteFields(*odd);
    int32_t value = 0;
    bool patched = false;
    // Searches for the fields by value because their offset depends on the lengths of the strings
    // before them. Steps of 4 are enough, as these ints lie on 4-byte boundaries.
    for (size_t at = 0; at + 12 <= bytes.size(); at += 4)
    {
        int32_t a = 0, b = 0, c = 0;
        std::memcpy(&a, bytes.data() + at, 4);
        std::memcpy(&b, bytes.data() + at + 4, 4);
        std::memcpy(&c, bytes.data() + at + 8, 4);
        // 960, 600 (the Web sizes), then the rendering paths.
        if (a == 960 && b == 600 && c == 1)
        {
            value = 42;
            // The word at +8 is renderingPath, +12 mobileRenderingPath and +16 activeColorSpace.
            // They get 42, -5 and 99, which the reader must turn into 3, 0 and 1.
            std::memcpy(bytes.data() + at + 8, &value, 4);
            value = -5;
            std::memcpy(bytes.data() + at + 12, &value, 4);
            value = 99;
            std::memcpy(bytes.data() + at + 16, &value, 4);
            patched = true;
            break;
        }
    }
    // If the layout changes and the pattern is not found, the test stops here and points at the
    // search, not at the clamping.
    ASSERT_TRUE(patched);
    PlayerSettings* clamped = Make<PlayerSettings>();
    ASSERT_TRUE(ReadFields(*clamped, bytes));
    EXPECT_EQ(3, clamped->renderingPath);
    EXPECT_EQ(0, clamped->GetMobileRenderingPath());
    EXPECT_EQ(1, clamped->activeColorSpace);
}
