/*
 * Tests directory creation, the yes/no flags, the preference store and the copy buffer through
 * their public functions. Tests that touch the disk work inside a ScratchDirectory, which
 * disappears with its scope. Process-wide state is put back after use: the flag fixture empties
 * the shared store after each test, and the test with fake directory operations restores the
 * previous ones itself. Warnings are checked through a LogCapture that must exist before the calls
 * that log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Core/Startup/LocalPreferenceStore.h"
#include "Runtime/Core/Startup/PreferenceFlags.h"
#include "Runtime/Core/Startup/SystemCopyBuffer.h"

namespace fs = std::filesystem;

namespace
{
class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "talvo-util-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer.
        m_Path = mkdtemp(pattern.data());
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        // The error_code overload reports file errors without throwing; an exception leaving a
        // destructor would end the whole test run.
        fs::remove_all(m_Path, ignored);
    }
    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
};

TEST(CreateDirectoryRecursive, CreatesMissingLevelsAndRefusesFiles)
{
    ScratchDirectory scratch;
    // An empty path and a folder that already exists both count as success, so callers need no
    // check beforehand.
    EXPECT_TRUE(CreateDirectoryRecursive(""));
    EXPECT_TRUE(CreateDirectoryRecursive(scratch.path().c_str()));

    const std::string deep = scratch.path() + "/one/two";
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(scratch.path() + "/one"));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryRecursive(deep.c_str()));

    const std::string file = scratch.path() + "/file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(CreateDirectoryRecursive(file.c_str()));
    // A regular file in the middle of the path stops the creation as well, and must not be
    // replaced by a folder.
    EXPECT_FALSE(CreateDirectoryRecursive((file + "/below/deeper").c_str()));
    EXPECT_TRUE(fs::is_regular_file(file));
}

// Directory operations that see every path as taken or failing, to reach the warnings.
struct FakeDirectories
{
    static inline int existsCalls = 0;
    static inline bool pathsExist = false;
    static bool IsDirectory(const char*) { return ++existsCalls, pathsExist; }
    static bool IsFile(const char*) { return false; }
    // Creation fails every time, so with pathsExist false an attempt finds a free name and then
    // fails at this step.
    static bool CreateDirectory(const char*) { return false; }
};

TEST(CreateUniqueTemporaryDirectory, CreatesFreshNamesUnderBase)
{
    ScratchDirectory scratch;
    // The base is a name prefix, not a folder: the new directories are siblings called "cache_"
    // plus 32 generated characters.
    const std::string base = scratch.path() + "/cache_";
    std::set<std::string> made;
    for (int i = 0; i < 3; ++i)
    {
        const EngineString path = CreateUniqueTemporaryDirectory(base.c_str(), 5);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(std::string(path.c_str()).rfind(base, 0), 0u);
        EXPECT_EQ(path.size(), base.size() + 32);
        EXPECT_TRUE(fs::is_directory(path.c_str()));
        made.insert(path.c_str());
    }
    EXPECT_EQ(made.size(), 3u);
    // With no attempts allowed nothing is created, and the empty result is the failure value.
    EXPECT_TRUE(CreateUniqueTemporaryDirectory(base.c_str(), 0).empty());
}

TEST(CreateUniqueTemporaryDirectory, WarnsForEachFailedAttempt)
{
    LogCapture capture;
    const DirectoryOperations fake = {&FakeDirectories::IsDirectory, &FakeDirectories::IsFile,
                                      &FakeDirectories::CreateDirectory};
    // The returned previous operations are put back before the first ASSERT below, so a failing
    // check cannot leave the fakes in place for later tests.
    const DirectoryOperations previous = SetDirectoryOperations(&fake);

    FakeDirectories::pathsExist = true;
    EXPECT_TRUE(CreateUniqueTemporaryDirectory("base/", 2).empty());
    FakeDirectories::pathsExist = false;
    EXPECT_TRUE(CreateUniqueTemporaryDirectory("base/", 1).empty());
    SetDirectoryOperations(&previous);

    const auto messages = capture.messages();
    // Two attempts on taken names give one warning each and the single failed creation gives the
    // third: 2 + 1 = 3.
    ASSERT_EQ(messages.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string prefix =
            i < 2 ? "Temporary cache directory 'base/" : "Failed to create temporary cache directory 'base/";
        const std::string suffix = i < 2 ? "' exists" : "'";
        EXPECT_EQ(messages[i].text.rfind(prefix, 0), 0u) << messages[i].text;
        // The 32 generated characters are unknown to the test, so the text is checked by its start
        // and its total length.
        EXPECT_EQ(messages[i].text.size(), prefix.size() + 32 + suffix.size()) << messages[i].text;
        EXPECT_EQ(messages[i].type, kLogTypeWarning);
    }
}

class PreferenceFlagsTest : public ::testing::Test
{
protected:
    // The store is shared by the whole process, so a flag left here would change what the next
    // test reads.
    void TearDown() override { GetLocalPreferenceStore().DeleteAll(); }
};

TEST_F(PreferenceFlagsTest, StoresYesAndNo)
{
    // Asking with both defaults shows that the key is absent: a stored value would give the same
    // answer twice.
    EXPECT_TRUE(GetPreferenceBool("StatsDone", true));
    EXPECT_FALSE(GetPreferenceBool("StatsDone", false));

    SetPreferenceBool("StatsDone", true);
    EngineString stored;
    ASSERT_TRUE(GetLocalPreferenceStore().GetString("StatsDone", stored));
    EXPECT_EQ(std::string(stored.c_str()), "yes");
    // The default is the opposite of the stored flag, so only the stored string can produce this
    // result.
    EXPECT_TRUE(GetPreferenceBool("StatsDone", false));

    SetPreferenceBool("StatsDone", false);
    ASSERT_TRUE(GetLocalPreferenceStore().GetString("StatsDone", stored));
    EXPECT_EQ(std::string(stored.c_str()), "no");
    EXPECT_FALSE(GetPreferenceBool("StatsDone", true));
}

TEST_F(PreferenceFlagsTest, OtherValuesGiveTheDefault)
{
    LocalPreferenceStore& store = GetLocalPreferenceStore();
    // Near misses: other letter case, empty text, a trailing space and a number must all be
    // treated as unrecognised, not as false.
    const char* values[] = {"YES", "No", "", "yes ", "1"};
    for (const char* value : values)
    {
        store.SetString("Flag", value);
        EXPECT_TRUE(GetPreferenceBool("Flag", true)) << value;
        EXPECT_FALSE(GetPreferenceBool("Flag", false)) << value;
    }
    // A value of another type is not a string.
    store.SetInt("Flag", 1);
    EXPECT_TRUE(GetPreferenceBool("Flag", true));
}

TEST(LocalPreferenceStore, TypedValuesSurviveTheFile)
{
    ScratchDirectory scratch;
    const std::string path = scratch.path() + "/prefs";
    {
        // The first store is gone before the second one opens, so the values read below can only
        // come from the file.
        LocalPreferenceStore store;
        ASSERT_TRUE(store.Open(path.c_str()));
        // A line break in a value and an empty key survive because the format goes by lengths, not
        // separators: this entry's header is "s 4 21".
        store.SetString("name", "line\nbreak and spaces");
        store.SetString("", "empty key");
        store.SetInt("count", -42);
        store.SetFloat("volume", 0.1f);
        ASSERT_TRUE(store.Save());
    }
    LocalPreferenceStore store;
    ASSERT_TRUE(store.Open(path.c_str()));
    EngineString text;
    int32_t count = 0;
    float volume = 0.0f;
    ASSERT_TRUE(store.GetString("name", text));
    EXPECT_EQ(std::string(text.c_str()), "line\nbreak and spaces");
    ASSERT_TRUE(store.GetString("", text));
    EXPECT_EQ(std::string(text.c_str()), "empty key");
    ASSERT_TRUE(store.GetInt("count", count));
    EXPECT_EQ(count, -42);
    ASSERT_TRUE(store.GetFloat("volume", volume));
    // Exact equality is intended: the decimal text must carry enough digits to give back the same
    // float.
    EXPECT_EQ(volume, 0.1f);
    EXPECT_FALSE(store.GetInt("name", count));
    EXPECT_FALSE(store.GetString("missing", text));
}

TEST(LocalPreferenceStore, MalformedDataIsRefused)
{
    LogCapture capture;
    // In the second case the header promises 1 + 5 bytes and a terminator, but only the three
    // bytes "ab\n" follow it.
    const std::string cases[] = {
        "x 1 1\nab\n",                    // unknown type
        "s 1 5\nab\n",                    // value runs past the end
        "s 1 1\nabX",                     // missing terminator
        "s 99999999999999999999 1\nab\n", // size overflow
        "s -1 1\nab\n",                   // no digits
        "s 1 1\n",                        // truncated
    };
    for (const std::string& data : cases)
    {
        LocalPreferenceStore store;
        EXPECT_FALSE(store.LoadFromText(data.data(), data.size())) << data;
    }
    // Each refused text logs exactly one message, so six cases give six.
    EXPECT_EQ(capture.messages().size(), std::size(cases));

    // Entries before the fault are kept.
    LocalPreferenceStore store;
    // The first entry is key "a" with value "b". The second promises a 9-byte value with only
    // "d\n" left after its key, so it is dropped alone.
    const std::string partly = "s 1 1\nab\ns 1 9\ncd\n";
    EXPECT_FALSE(store.LoadFromText(partly.data(), partly.size()));
    EngineString value;
    EXPECT_TRUE(store.GetString("a", value));
    EXPECT_EQ(std::string(value.c_str()), "b");
}

TEST(SystemCopyBuffer, HoldsTheLastText)
{
    SetSystemCopyBuffer("copied text");
    EXPECT_EQ(std::string(GetSystemCopyBuffer().c_str()), "copied text");
    // Null clears the buffer instead of leaving the earlier text.
    SetSystemCopyBuffer(nullptr);
    EXPECT_TRUE(GetSystemCopyBuffer().empty());
}
} // namespace
