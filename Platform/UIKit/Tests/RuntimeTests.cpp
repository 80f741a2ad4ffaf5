/*
 * Checks the object runtime: reference counts and autorelease scopes, classes looked up by name,
 * selectors sent and replaced at run time, notifications, and frameworks that can be switched on
 * and off. Two small classes, a parent and a child, are registered through StaticClass and then
 * reached by their registered names and selectors. Class registrations, the default notification
 * center and framework switches are shared by the process, so the tests remove their observers and
 * switch the frameworks off again.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/ObjectRuntime.h"

using namespace uikit;

namespace
{
// Counts destructor runs. Each section sets it to 0 first, so the expected numbers cover that
// section alone.
int gDestroyed = 0;

// Parent class with a plain answer, a notification method and a destructor that reports itself,
// which shows exactly when the last reference goes.
class Counted : public Object
{
    UIKIT_OBJECT_CLASS(Counted)
public:
    ~Counted() override { ++gDestroyed; }
    int Value() const { return 1; }
    void Take(Notification* note) { received.push_back(note->Name()); }
    std::vector<std::string> received;
};

class CountedChild : public Counted
{
    UIKIT_OBJECT_CLASS(CountedChild)
public:
    void OptionalHook() {}
};

// Registers the class under a name of its own with a factory, which CreateInstance needs when the
// class is found by that name. The colon in "take:" marks the one argument.
Class& Counted::StaticClass()
{
    static Class& cls = Class::Define("TestCounted", &Object::StaticClass(), FactoryFor<Counted>(), [](Class::Definition& d) {
        d.Method("value", &Counted::Value);
        d.Method("take:", &Counted::Take);
        d.Adopts("TestProtocol");
    });
    return cls;
}

// Names the parent class, and so inherits its selectors and protocol; just the extra hook is
// registered here.
Class& CountedChild::StaticClass()
{
    static Class& cls = Class::Define("TestCountedChild", &Counted::StaticClass(), FactoryFor<CountedChild>(),
                                      [](Class::Definition& d) { d.Method("optionalHook", &CountedChild::OptionalHook); });
    return cls;
}
} // namespace

TEST(ObjectRuntime, ReferencesAndAutoreleaseScopes)
{
    gDestroyed = 0;
    {
        Ref<Counted> a = New<Counted>();
        Ref<Counted> b = a;
        // New hands over one reference and the copy adds the second.
        EXPECT_EQ(a->RetainCount(), 2);
    }
    EXPECT_EQ(gDestroyed, 1);

    gDestroyed = 0;
    {
        AutoreleasePool outer;
        Counted* kept = nullptr;
        {
            AutoreleasePool inner;
            Ref<Counted> object = New<Counted>();
            // The count goes to 2. Autorelease below passes this extra reference to the innermost
            // open scope without changing the count, and clearing the Ref leaves 1, the one the
            // scope owes a release for.
            object->Retain();
            kept = static_cast<Counted*>(object->Autorelease()); // the retain goes to the inner scope
            object = nullptr;
            EXPECT_EQ(gDestroyed, 0);
            EXPECT_EQ(kept->RetainCount(), 1);
        }
        EXPECT_EQ(gDestroyed, 1); // released when the inner scope ended

        // A scope releases exactly what was handed to it.
        Ref<Counted> survivor = New<Counted>();
        survivor->Retain();
        survivor->Autorelease();
        EXPECT_EQ(survivor->RetainCount(), 2);
        // Draining early does the release now instead of at the closing brace: 2 becomes 1, and
        // the local reference keeps the object alive.
        outer.Drain();
        EXPECT_EQ(survivor->RetainCount(), 1);
    }
    // The object of the inner scope and the survivor, whose last reference ended with the block.
    EXPECT_EQ(gDestroyed, 2);

    // Autoreleased with no scope open: released when the thread ends.
    gDestroyed = 0;
    // Autorelease promises away the reference the temporary holds, and Retain adds one in its
    // place. When the temporary goes, 1 is left, and the end of the thread releases it.
    std::thread([] { Ref<Counted>(New<Counted>())->Autorelease()->Retain(); }).join();
    EXPECT_EQ(gDestroyed, 1);
}

TEST(ObjectRuntime, ClassesByNameSubclassesProtocolsAndSelectors)
{
    // Calling StaticClass runs the registration, so the lookups by name that follow do not depend
    // on which test ran before.
    Counted::StaticClass();
    CountedChild::StaticClass();
    Class* child = ClassFromString("TestCountedChild");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ClassFromString("NoSuchClass"), nullptr);
    EXPECT_TRUE(child->IsSubclassOfClass(Counted::StaticClass()));
    EXPECT_TRUE(child->IsSubclassOfClass(Object::StaticClass()));
    EXPECT_FALSE(Counted::StaticClass().IsSubclassOfClass(*child));
    EXPECT_TRUE(child->ConformsToProtocol("TestProtocol")); // inherited
    EXPECT_FALSE(child->ConformsToProtocol("Other"));

    // The instance comes back typed as the base class, yet its runtime class is the child, so
    // selectors are looked up from there and then in the parent.
    Ref<Object> instance = child->CreateInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(&instance->GetClass(), child);
    EXPECT_TRUE(instance->RespondsToSelector("value"));        // inherited
    EXPECT_TRUE(instance->RespondsToSelector("optionalHook")); // own
    Ref<Counted> parent = New<Counted>();
    EXPECT_FALSE(parent->RespondsToSelector("optionalHook"));
    EXPECT_EQ(Send<int()>(instance.Get(), "value"), 1);
    EXPECT_EQ(Send<int()>(nullptr, "value"), 0); // messages to nil answer zero
}

TEST(ObjectRuntime, MethodsReplacedAtRunTimeOnlyChangeThatClass)
{
    Class& child = CountedChild::StaticClass();
    Ref<Counted> parent = New<Counted>();
    Ref<CountedChild> object = New<CountedChild>();
    // The child can answer the selector already, but through its parent. The question is about its
    // own table, which the replacement fills.
    EXPECT_FALSE(child.HasOwnInstanceMethod("value"));
    child.ReplaceInstanceMethod<int>("value", std::function<int(Object&)>([](Object&) { return 7; }));
    EXPECT_TRUE(child.HasOwnInstanceMethod("value"));
    EXPECT_EQ(Send<int()>(object.Get(), "value"), 7);
    // The parent's table is untouched, so its instances still answer 1.
    EXPECT_EQ(Send<int()>(parent.Get(), "value"), 1);

    std::vector<std::string> failures;
    // The observer refers to the local vector, so it is removed again before the vector goes out
    // of scope.
    SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    // The method was registered as returning int, and calling it as double is caught by comparing
    // signatures. The caller gets zero and one report.
    EXPECT_EQ(Send<double()>(object.Get(), "value"), 0.0); // wrong signature: reported, nothing called
    SetAssertionObserver(nullptr);
    EXPECT_EQ(failures.size(), 1u);

    EXPECT_THROW(Send<void()>(object.Get(), "noSuchSelector"), RaisedException);
    // Sent a second time to look inside the exception, which EXPECT_THROW does not hand over. The
    // reason text is built from the class of the receiver and the selector.
    try
    {
        Send<void()>(object.Get(), "noSuchSelector");
    }
    catch (const RaisedException& raised)
    {
        EXPECT_EQ(raised.exception->Name(), "NSInvalidArgumentException");
        EXPECT_EQ(raised.exception->Reason(), "-[TestCountedChild noSuchSelector]: unrecognized selector sent to instance");
    }
}

TEST(NotificationCenter, DeliversByNameAndSenderAndStopsAfterRemoval)
{
    NotificationCenter& center = NotificationCenter::Default();
    Ref<Counted> observer = New<Counted>();
    Ref<Counted> sender = New<Counted>();
    Ref<Counted> other = New<Counted>();
    // With a null sender the registration takes "A" from anyone. The next one takes "B" from a
    // single sender.
    center.AddObserver(observer.Get(), "take:", "A", nullptr);
    center.AddObserver(observer.Get(), "take:", "B", sender.Get());
    std::vector<std::string> blockSeen;
    // The block sees posts whatever their name or sender, and the token returned here is what
    // removes it later.
    Ref<Object> token = center.AddObserverForName("", nullptr, [&](Notification* n) {
        blockSeen.push_back(n->Name());
        // A block removing the selector observer mid-post: it is not called afterwards.
        if (n->Name() == "C")
            center.RemoveObserver(observer.Get());
    });
    center.Post("A", other.Get());
    center.Post("B", other.Get()); // wrong sender
    center.Post("B", sender.Get());
    center.Post("C", nullptr);
    center.Post("A", nullptr);
    center.RemoveObserver(token.Get());
    center.Post("D", nullptr);
    // The post of "B" from the wrong object is missing, and so is the second "A", because the
    // block removed this observer while "C" was being delivered.
    EXPECT_EQ(observer->received, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(blockSeen, (std::vector<std::string>{"A", "B", "B", "C", "A"}));
    EXPECT_EQ(center.RegistrationCount(observer.Get()), 0u);
}

TEST(Frameworks, AbsentByDefaultAndFoundWhenSwitchedOn)
{
    // Registering first proves the point of the checks below: the lookup fails because the
    // framework is switched off, not because its class was not set up yet.
    EnsureBuiltInClassesRegistered();
    EXPECT_FALSE(IsFrameworkAvailable(Framework::kAdSupport));
    EXPECT_EQ(ClassFromString("ASIdentifierManager"), nullptr);
    EXPECT_FALSE(Bundle::WithPath(kAdSupportFrameworkPath));
    EXPECT_FALSE(Bundle::WithPath(kMetalFrameworkPath));
    ASSERT_TRUE(Bundle::WithPath(kQuartzCoreFrameworkPath));
    EXPECT_EQ(Bundle::WithPath(kQuartzCoreFrameworkPath)->ClassNamed("CALayer"), ClassFromString("CALayer"));

    // Static, so the address handed to the registry stays valid after the test. The address is all
    // that is compared.
    static int marker;
    RegisterFrameworkFunction(Framework::kMetal, "MTLCreateSystemDefaultDevice", &marker);
    // A function can be registered while its framework is off. It stays hidden until the switch,
    // and the same registration is then found without a second call.
    EXPECT_EQ(LookUpFrameworkFunction("MTLCreateSystemDefaultDevice"), nullptr);

    SetFrameworkAvailable(Framework::kAdSupport, true);
    SetFrameworkAvailable(Framework::kMetal, true);
    Ref<Bundle> adSupport = Bundle::WithPath(kAdSupportFrameworkPath);
    ASSERT_TRUE(adSupport);
    EXPECT_TRUE(adSupport->Load());
    Class* manager = adSupport->ClassNamed("ASIdentifierManager");
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->RespondsToClassSelector("sharedManager"));
    Object* shared = SendClass<Object*()>(manager, "sharedManager");
    EXPECT_EQ(Send<UUID*()>(shared, "advertisingIdentifier")->UUIDString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(Send<bool()>(shared, "isAdvertisingTrackingEnabled"));
    EXPECT_EQ(LookUpFrameworkFunction("MTLCreateSystemDefaultDevice"), &marker);
    // The default state comes back for later tests. The bundle object obtained before stops
    // finding the class too, so the switch is consulted at each lookup.
    SetFrameworkAvailable(Framework::kAdSupport, false);
    SetFrameworkAvailable(Framework::kMetal, false);
    EXPECT_EQ(adSupport->ClassNamed("ASIdentifierManager"), nullptr);
}

TEST(Values, UUIDTextsAndURLs)
{
    // Either case is read and upper case is written, so a UUID does not come back in the spelling
    // it had.
    Ref<UUID> uuid = UUID::FromString("01234567-89ab-CDEF-0123-456789abcdef");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->UUIDString(), "01234567-89AB-CDEF-0123-456789ABCDEF");
    // Among the refusals are one digit too few, a wrong separator and a letter beyond f.
    for (const char* bad : {"", "01234567-89ab-cdef-0123-456789abcde", "01234567x89ab-cdef-0123-456789abcdef",
                            "0123456g-89ab-cdef-0123-456789abcdef"})
        EXPECT_FALSE(UUID::FromString(bad)) << bad;
    EXPECT_EQ(URL::FromString("talvo://open?x=1")->Scheme(), "talvo");
    // Refused here are texts without a colon, with nothing before it or with a scheme that starts
    // with a digit, and addresses holding a space or a control character.
    for (const char* bad : {"", "no scheme", ":x", "1a:b", "http://a b", "http://\x7f"})
        EXPECT_FALSE(URL::FromString(bad)) << bad;
}
