#include <gtest/gtest.h>

#include <string>

#include "Classes/Talvo/ObjCRuntime.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/FoundationObjects.h"

TEST(ShellFunctions, CaptureAuthorizationMapsTheSystemsStatus)
{
    using namespace avfoundation;
    ResetCaptureAuthorization();
    struct Case
    {
        int64_t status;
        int32_t answer;
    };
    const Case cases[] = {{kAuthorizationStatusNotDetermined, 0},
                          {kAuthorizationStatusRestricted, 2},
                          {kAuthorizationStatusDenied, 2},
                          {kAuthorizationStatusAuthorized, 1}};
    for (const Case& c : cases)
    {
        SetAuthorizationStatus(kMediaTypeVideo, c.status);
        SetAuthorizationStatus(kMediaTypeAudio, c.status);
        EXPECT_EQ(TalvoCaptureAuthorization(1), c.answer) << c.status;
        EXPECT_EQ(TalvoCaptureAuthorization(2), c.answer) << c.status;
    }
    SetAuthorizationStatus(kMediaTypeVideo, kAuthorizationStatusDenied);
    SetAuthorizationStatus(kMediaTypeAudio, kAuthorizationStatusAuthorized);
    EXPECT_EQ(TalvoCaptureAuthorization(1), 2);
    EXPECT_EQ(TalvoCaptureAuthorization(2), 1);
    EXPECT_EQ(TalvoCaptureAuthorization(3), 2);
    EXPECT_EQ(TalvoCaptureAuthorization(0), 2);
    // A system without the query counts as authorised.
    SetAuthorizationQueryAvailable(false);
    EXPECT_EQ(TalvoCaptureAuthorization(1), 1);
    ResetCaptureAuthorization();
}

// (The engine reads them through the callback table the composition root fills:
// PlayerServicesTests.)
TEST(ShellFunctions, PathsAreComputedOnce)
{
    const char* documents = TalvoDocumentsPath();
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(TalvoDocumentsPath(), documents); // the same pointer
    EXPECT_EQ(std::string(documents), uikit::SearchPathForDirectoriesInDomains(9).front());
    const char* bundle = TalvoBundlePath();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(bundle), uikit::Bundle::Main().BundlePath());
    EXPECT_EQ(TalvoBundlePath(), bundle);
    ASSERT_NE(TalvoLibraryPath(), nullptr);
    ASSERT_NE(TalvoCachesPath(), nullptr);
    EXPECT_EQ(TalvoCachesPath(), TalvoCachesPath());
    EXPECT_NE(std::string(TalvoLibraryPath()), std::string(TalvoCachesPath()));
}

TEST(ShellFunctions, FontFallbackListAndReleasingObjects)
{
    const char** fonts = TalvoFontFallbackList();
    size_t count = 0;
    while (fonts[count] != nullptr)
        ++count;
    EXPECT_EQ(count, 16u);
    EXPECT_STREQ(fonts[0], "Hiragino Kaku Gothic ProN");
    EXPECT_STREQ(fonts[15], ".LastResort");

    uikit::Ref<uikit::Object> object = uikit::New<uikit::Object>();
    object->Retain(); // the reference the engine holds
    EXPECT_EQ(object->RetainCount(), 2);
    TalvoReleaseObject(object.Get());
    EXPECT_EQ(object->RetainCount(), 1);
    TalvoReleaseObjectIfAny(nullptr);
}

namespace
{
class Greeter : public uikit::Object
{
    UIKIT_OBJECT_CLASS(Greeter)
public:
    int Greet(int x) { return x + 1; }
};
class LoudGreeter : public Greeter
{
    UIKIT_OBJECT_CLASS(LoudGreeter)
};

uikit::Class& Greeter::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("ShellFunctionsTestGreeter", &uikit::Object::StaticClass(), uikit::FactoryFor<Greeter>(),
                             [](uikit::Class::Definition& d) { d.Method("greet:", &Greeter::Greet); });
    return cls;
}

uikit::Class& LoudGreeter::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("ShellFunctionsTestLoudGreeter", &Greeter::StaticClass(),
                                                    uikit::FactoryFor<LoudGreeter>(), nullptr);
    return cls;
}
} // namespace

TEST(ShellFunctions, KnownInstanceMethodsAreInstalledWithTheirSignature)
{
    uikit::Ref<Greeter> plain = uikit::New<Greeter>();
    uikit::Ref<LoudGreeter> loud = uikit::New<LoudGreeter>();
    // Inherited: added to the subclass only.
    ObjCSetKnownInstanceMethod(&LoudGreeter::StaticClass(), "greet:",
                               std::function<int(uikit::Object&, int)>([](uikit::Object&, int x) { return x * 10; }));
    EXPECT_EQ((uikit::Send<int(int)>(loud.Get(), "greet:", 4)), 40);
    EXPECT_EQ((uikit::Send<int(int)>(plain.Get(), "greet:", 4)), 5);
    // Own: replaced.
    ObjCSetKnownInstanceMethod(&LoudGreeter::StaticClass(), "greet:",
                               std::function<int(uikit::Object&, int)>([](uikit::Object&, int x) { return x * 100; }));
    EXPECT_EQ((uikit::Send<int(int)>(loud.Get(), "greet:", 4)), 400);

    std::vector<std::string> failures;
    uikit::SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    ObjCSetKnownInstanceMethod(&Greeter::StaticClass(), "wave",
                               std::function<void(uikit::Object&)>([](uikit::Object&) {}));
    // Another shape than the known method's would be called with the wrong arguments.
    ObjCSetKnownInstanceMethod(&Greeter::StaticClass(),
                               "greet:", std::function<void(uikit::Object&)>([](uikit::Object&) {}));
    uikit::SetAssertionObserver(nullptr);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "m");
    EXPECT_FALSE(Greeter::StaticClass().InstancesRespondToSelector("wave"));
    EXPECT_EQ((uikit::Send<int(int)>(plain.Get(), "greet:", 4)), 5);
}
