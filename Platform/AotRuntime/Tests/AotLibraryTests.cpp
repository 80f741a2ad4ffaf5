#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/Tests/AotTestClasses.h"
#include "Runtime/Core/Logging/LogAssert.h"

using namespace AotTests;
using System::Collections::Generic::List;

namespace
{
std::string Numbered(const char* prefix, int32_t i)
{
    std::string text(prefix);
    text.append(std::to_string(i));
    return text;
}

aot::Enumerator CountWithText(int32_t limit)
{
    // Managed locals live in the collected frame across the yields.
    System::String* text = System::String::New("frame-held text");
    auto* numbers = aot::New<List<int32_t>>();
    for (int32_t i = 0; i < limit; ++i)
    {
        numbers->Add(i);
        co_yield text;
    }
    if (!text->EqualsUTF8("frame-held text") || numbers->get_Count() != limit)
        co_yield System::String::New("corrupted");
}

aot::Enumerator ThrowsAfterOne()
{
    co_yield nullptr;
    aot::RaiseInvalidOperation("from the iterator");
}

[[gnu::noinline]] void Churn()
{
    for (int i = 0; i < 3000; ++i)
        System::String::New("another bit of garbage for the collector");
}
} // namespace

TEST(AotLibrary, CoroutineResumesAcrossCollections)
{
    aot::Iterator* iterator = CountWithText(4);
    EXPECT_EQ(iterator->GetClass(), aot::Iterator::StaticClass());
    EXPECT_TRUE(aot::ClassIsSubclassOf(iterator->GetClass(), System::Collections::IEnumerator::StaticClass()));
    EXPECT_EQ(iterator->get_Current(), nullptr); // nothing runs before the first MoveNext
    int steps = 0;
    while (iterator->MoveNext())
    {
        ++steps;
        auto* current = static_cast<System::String*>(iterator->get_Current());
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(current->EqualsUTF8("frame-held text"));
        Churn();
        aot::CollectGarbage();
        Churn();
    }
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(iterator->MoveNext());
    EXPECT_EQ(iterator->get_Current(), nullptr);

    // Driven through metadata, as the engine does.
    aot::Iterator* other = CountWithText(1);
    aot::Method* moveNext = aot::ClassFindMethod(System::Collections::IEnumerator::StaticClass(), "MoveNext", 0, 0);
    aot::Method* current = aot::ObjectGetVirtualMethod(other, aot::ClassFindMethod(System::Collections::IEnumerator::StaticClass(), "get_Current", 0, 0));
    System::Object* more = aot::MethodInvoke(aot::ObjectGetVirtualMethod(other, moveNext), other, nullptr, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(aot::Unbox(more)));
    EXPECT_TRUE(static_cast<System::String*>(aot::MethodInvoke(current, other, nullptr, nullptr))->EqualsUTF8("frame-held text"));
}

TEST(AotLibrary, CoroutineExceptionsLeaveMoveNext)
{
    aot::Iterator* iterator = ThrowsAfterOne();
    EXPECT_TRUE(iterator->MoveNext());
    EXPECT_THROW(iterator->MoveNext(), aot::ManagedException);
    EXPECT_FALSE(iterator->MoveNext());
    EXPECT_THROW(iterator->Reset(), aot::ManagedException);
}

TEST(AotLibrary, DelegatesCombineAndRemoveInOrder)
{
    auto* seen = aot::New<List<int32_t>>();
    auto* first = aot::New<Listener>();
    first->m_Seen = seen;
    first->m_Id = 1;
    auto* second = aot::New<Listener>();
    second->m_Seen = seen;
    second->m_Id = 2;

    Handler* a = aot::BindDelegate<Handler, &Listener::OnValue>(first);
    Handler* b = aot::BindDelegate<Handler, &Listener::OnValue>(second);
    Handler* closure = aot::MakeDelegate<Handler>([seen](int32_t v) { seen->Add(900 + v); });
    EXPECT_EQ(a->get_Target(), first);
    EXPECT_TRUE(a->Equals(aot::BindDelegate<Handler, &Listener::OnValue>(first)));
    EXPECT_FALSE(a->Equals(b));

    Handler* all = aot::CombineDelegates(aot::CombineDelegates(a, b), closure);
    all = aot::CombineDelegates(all, a);
    aot::CollectGarbage();
    all->Invoke(5);
    std::vector<int32_t> got(seen->begin(), seen->end());
    EXPECT_EQ(got, (std::vector<int32_t>{105, 205, 905, 105}));

    // Removing takes out the last occurrence.
    seen->Clear();
    Handler* fewer = aot::RemoveDelegate(all, a);
    fewer->Invoke(1);
    got.assign(seen->begin(), seen->end());
    EXPECT_EQ(got, (std::vector<int32_t>{101, 201, 901}));

    // A removed sub-list, a missing entry, everything.
    seen->Clear();
    Handler* pair = aot::CombineDelegates(a, b);
    aot::RemoveDelegate(fewer, pair)->Invoke(2);
    got.assign(seen->begin(), seen->end());
    EXPECT_EQ(got, (std::vector<int32_t>{902}));
    EXPECT_EQ(aot::RemoveDelegate(a, b), a);
    EXPECT_EQ(aot::RemoveDelegate(a, a), nullptr);
    EXPECT_EQ(aot::CombineDelegates<Handler>(nullptr, b), b);
    EXPECT_TRUE(aot::CombineDelegates(a, b)->Equals(pair));
    EXPECT_STREQ(aot::ClassGetName(aot::ClassGetParent(Handler::StaticClass())), "Action`1");

    // Bound through metadata: target and method are the delegate's.
    seen->Clear();
    aot::Method* onValue = aot::ClassFindMethod(Listener::StaticClass(), "OnValue", 1, 0);
    Handler* reflected = aot::MethodDelegate<Handler>(second, onValue);
    EXPECT_EQ(reflected->get_Method(), onValue);
    EXPECT_EQ(reflected->get_Target(), second);
    EXPECT_TRUE(reflected->Equals(aot::MethodDelegate<Handler>(second, onValue)));
    aot::CombineDelegates(a, reflected)->Invoke(4);
    got.assign(seen->begin(), seen->end());
    EXPECT_EQ(got, (std::vector<int32_t>{104, 204}));
}

TEST(AotLibrary, CollectionsBehaveAsTheCoreLibrary)
{
    auto* list = aot::New<List<int32_t>>();
    for (int32_t i = 0; i < 10; ++i)
        list->Add(i);
    list->Insert(0, -1);
    list->RemoveAt(5);
    EXPECT_TRUE(list->Remove(9));
    EXPECT_FALSE(list->Remove(42));
    EXPECT_EQ(list->get_Count(), 9);
    EXPECT_EQ(list->get_Item(0), -1);
    EXPECT_EQ(list->IndexOf(5), 5);
    EXPECT_THROW(list->get_Item(9), aot::ManagedException);
    EXPECT_EQ(list->ToArray()->Length(), 9);

    auto* arrayList = aot::New<System::Collections::ArrayList>();
    System::String* key = System::String::New("k");
    arrayList->Add(key);
    arrayList->Add(nullptr);
    EXPECT_EQ(arrayList->IndexOf(System::String::New("k")), 0); // equality, not identity
    EXPECT_TRUE(arrayList->Contains(nullptr));
    arrayList->Remove(key);
    EXPECT_EQ(arrayList->get_Count(), 1);

    auto* table = aot::New<System::Collections::Hashtable>();
    for (int32_t i = 0; i < 100; ++i)
    {
        std::string name = Numbered("key", i);
        int32_t value = i;
        table->Add(System::String::New(name.c_str()), aot::Box(aot::ClassOf<int32_t>(), &value));
    }
    for (int32_t i = 0; i < 100; i += 2)
        table->Remove(System::String::New(Numbered("key", i).c_str()));
    aot::CollectGarbage();
    EXPECT_EQ(table->get_Count(), 50);
    EXPECT_EQ(table->get_Item(System::String::New("key4")), nullptr);
    System::Object* found = table->get_Item(System::String::New("key7"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(found)), 7);
    EXPECT_THROW(table->Add(System::String::New("key7"), nullptr), aot::ManagedException);
    EXPECT_THROW(table->get_Item(nullptr), aot::ManagedException);
    table->set_Item(System::String::New("key7"), nullptr);
    EXPECT_TRUE(table->ContainsKey(System::String::New("key7")));
    EXPECT_EQ(table->GetKeys()->Length(), 50);

    using System::Collections::Generic::Dictionary;
    auto* names = aot::New<Dictionary<System::String*, int32_t>>();
    for (int32_t i = 0; i < 200; ++i)
        names->Add(System::String::New(Numbered("n", i).c_str()), i);
    for (int32_t i = 0; i < 200; i += 3)
        EXPECT_TRUE(names->Remove(System::String::New(Numbered("n", i).c_str())));
    aot::CollectGarbage();
    EXPECT_EQ(names->get_Count(), 133);
    EXPECT_EQ(names->get_Item(System::String::New("n100")), 100);
    int32_t value = -1;
    EXPECT_FALSE(names->TryGetValue(System::String::New("n99"), value));
    EXPECT_EQ(value, 0);
    EXPECT_THROW(names->get_Item(System::String::New("n99")), aot::ManagedException);
    EXPECT_THROW(names->Add(System::String::New("n1"), 5), aot::ManagedException);
    EXPECT_THROW(names->ContainsKey(nullptr), aot::ManagedException);
    names->set_Item(System::String::New("n1"), 5);
    EXPECT_EQ(names->get_Item(System::String::New("n1")), 5);
    aot::Class* dictionaryClass = names->GetClass();
    EXPECT_STREQ(aot::ClassGetName(dictionaryClass), "Dictionary`2");
    EXPECT_STREQ(aot::ClassGetImageName(dictionaryClass), "mscorlib.dll");
    EXPECT_EQ(aot::ClassGetGenericDefinition(dictionaryClass), aot::ClassFromName(aot::GetCorlib(), "System.Collections.Generic", "Dictionary`2"));

    auto* stack = aot::New<System::Collections::Generic::Stack<System::Object*>>();
    stack->Push(key);
    stack->Push(nullptr);
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->Peek(), key);
    EXPECT_EQ(stack->get_Count(), 1);
    stack->Pop();
    EXPECT_THROW(stack->Pop(), aot::ManagedException);

    EXPECT_EQ(System::Math::Round(2.5), 2.0);
    EXPECT_EQ(System::Math::Max(3, 9), 9);
    EXPECT_THROW(System::Math::Abs(INT32_MIN), aot::ManagedException);
}

namespace
{
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "aot_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Recomputes the trailing checksum so that a change reaches the later checks.
void Reseal(std::vector<uint8_t>& bytes)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(hash >> (8 * i));
}
} // namespace

TEST(AotLibrary, MetadataFileIsWrittenCheckedAndRefusedWhenBad)
{
    std::string path = TempPath("global-metadata.dat");
    ASSERT_TRUE(aot::WriteMetadataFile(path.c_str()));
    std::string error;
    EXPECT_TRUE(aot::CheckMetadataFile(path.c_str(), error)) << error;
    const std::vector<uint8_t> good = ReadAll(path);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* expected; // a part of the error text
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "corrupt (truncated)"});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), "corrupt"});
    std::vector<uint8_t> bytes = good;
    bytes[0] = 'X';
    cases.push_back({"bad magic", bytes, "corrupt (not a metadata file)"});
    bytes = good;
    bytes[25] ^= 0x20;
    cases.push_back({"flipped byte", bytes, "corrupt (checksum mismatch)"});
    bytes = good;
    bytes[8] ^= 1;
    Reseal(bytes);
    cases.push_back({"other fingerprint", bytes, "stale (the compiled-in metadata differs)"});
    bytes = good;
    bytes[16] = 0xFF;
    bytes[17] = 0xFF;
    bytes[18] = 0xFF;
    bytes[19] = 0x7F;
    Reseal(bytes);
    cases.push_back({"huge image count", bytes, "corrupt (image count out of range)"});
    bytes = good;
    bytes[20] = 0xFF;
    bytes[21] = 0xFF;
    Reseal(bytes);
    cases.push_back({"huge name length", bytes, "corrupt (image name length out of range)"});
    bytes = good;
    bytes.insert(bytes.end() - 4, {1, 2, 3});
    Reseal(bytes);
    cases.push_back({"trailing bytes", bytes, "corrupt (unexpected bytes after the image list)"});
    bytes = good;
    bytes[4] = 9;
    Reseal(bytes);
    cases.push_back({"other version", bytes, "another version"});
    bytes = good;
    bytes[22] = 'Q'; // first letter of the first image name
    Reseal(bytes);
    cases.push_back({"unknown image", bytes, "stale (Qscorlib.dll is missing from this build, mscorlib.dll is not named by the file)"});

    for (const Case& c : cases)
    {
        WriteAll(path, c.bytes);
        error.clear();
        EXPECT_FALSE(aot::CheckMetadataFile(path.c_str(), error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << c.what;
    }
    std::remove(path.c_str());
    error.clear();
    EXPECT_FALSE(aot::CheckMetadataFile(path.c_str(), error));
    EXPECT_EQ(error, "Could not open the managed metadata file '" + path + "': the player data is incomplete.");
}

namespace
{
std::vector<std::string>* s_Logged = nullptr;
void CaptureLog(const char* message, const char*, LogType type, bool)
{
    if (s_Logged != nullptr && type == kLogTypeError)
        s_Logged->push_back(message);
}
} // namespace

TEST(AotLibrary, RuntimeErrorsReachTheEngineLog)
{
    std::vector<std::string> logged;
    s_Logged = &logged;
    RegisterLogHandler(&CaptureLog);
    std::string path = TempPath("missing-folder") + "/nothing";
    aot::WriteMetadataFile(path.c_str());
    UnregisterLogHandler(&CaptureLog);
    s_Logged = nullptr;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Cannot write the managed metadata file '" + path + "'.");
}

TEST(AotLibrary, StartUpRefusesABadMetadataFolderAndAcceptsAGoodOne)
{
    std::string folder = TempPath("managed");
    std::string file = folder + "/global-metadata.dat";
    ::mkdir(folder.c_str(), 0755);
    std::remove(file.c_str());

    std::vector<std::string> logged;
    s_Logged = &logged;
    RegisterLogHandler(&CaptureLog);
    aot::Shutdown();
    aot::InitOptions options;
    options.managedDirectory = folder.c_str();
    bool refused = !aot::Initialize(options);
    bool running = aot::IsInitialized();
    aot::WriteMetadataFile(file.c_str());
    bool accepted = aot::Initialize(options);
    UnregisterLogHandler(&CaptureLog);
    s_Logged = nullptr;

    EXPECT_TRUE(refused);
    EXPECT_FALSE(running);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(aot::IsInitialized());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Could not open the managed metadata file '" + file + "': the player data is incomplete.");
    std::remove(file.c_str());
    std::remove(folder.c_str());
}
