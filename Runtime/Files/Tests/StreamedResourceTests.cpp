/*
 * Checks the byte layout of streamed resource records and the creation of the persistent data
 * folder. The record tests write a resource to memory, inspect chosen bytes, then read it back or
 * feed damaged bytes to the reader. The folder test runs in a file system fixture and drives
 * GetPersistentDataPath through SetDocumentsDirectoryPath, whose setting is global and is
 * therefore reset at the end.
 */
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

TEST(StreamedResource, StreamLayoutRoundTripsInBothByteOrders)
{
    StreamedResource resource;
    resource.m_Source = "archive:/CAB-1/CAB-1.resource";
    resource.m_Offset = 0x0102030405060708ull;
    resource.m_Size = 4096;

    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes;
        WriteStreamedResource(resource, bytes, swapped);
        // 4 + 29 characters padded to 32 + 16.
        ASSERT_EQ(bytes.size(), 52u);
        // Byte 33 is the first padding byte: 4 length bytes plus 29 characters end at 32.
        EXPECT_EQ(bytes[33], 0);
        EXPECT_EQ(bytes[0], swapped ? 0 : 29);
        // The offset starts at byte 36 (4 + 32), so its lowest byte 0x08 comes first, or its
        // highest, 0x01, when swapped.
        EXPECT_EQ(bytes[36], swapped ? 0x01 : 0x08);

        StreamedResource read;
        size_t consumed = 0;
        ASSERT_TRUE(ReadStreamedResource(bytes.data(), bytes.size(), read, &consumed, swapped));
        EXPECT_EQ(consumed, 52u);
        EXPECT_EQ(read, resource);
    }

    StreamedResource other = resource;
    other.m_Size = 1;
    EXPECT_NE(other, resource);
}

TEST(StreamedResource, MalformedRecordsAreRefused)
{
    StreamedResource resource;
    resource.m_Source = "abc";
    dynamic_array<uint8_t> bytes;
    WriteStreamedResource(resource, bytes);

    StreamedResource out;
    out.m_Source = "untouched";
    // Each prefix shorter than the full record must fail and leave the output as it was.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(ReadStreamedResource(bytes.data(), size, out, nullptr)) << size;
    EXPECT_EQ(out.m_Source.str(), "untouched");

    // A length beyond the data, and a negative length.
    const uint8_t huge[] = {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0};
    EXPECT_FALSE(ReadStreamedResource(huge, sizeof(huge), out, nullptr));
    // Twenty bytes would hold a record with an empty source (4 + 0 + 16), so the size alone cannot
    // cause this refusal; the length of -1 must.
    const uint8_t negative[] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ReadStreamedResource(negative, sizeof(negative), out, nullptr));
    EXPECT_FALSE(ReadStreamedResource(nullptr, 100, out, nullptr));
}

TEST_F(FileSystemTest, PersistentDataPathIsCreatedWithItsParents)
{
    const std::string documents = P("App/Library/Documents");
    SetDocumentsDirectoryPath(documents.c_str());
    EXPECT_EQ(GetPersistentDataPath().str(), documents);
    EXPECT_TRUE(IsExistingDirectory(documents.c_str()));
    // The second call meets a folder that already exists.
    EXPECT_EQ(GetPersistentDataPath().str(), documents);

    // A file in the way: no folder, empty answer, and one error naming the folder and the
    // reason however often it is asked.
    WriteFile(P("blocked"), "x");
    SetDocumentsDirectoryPath(P("blocked/Documents").c_str());
    {
        StderrCapture out;
        EXPECT_EQ(GetPersistentDataPath().str(), "");
        EXPECT_EQ(GetPersistentDataPath().str(), "");
        const std::string said = out.Take();
        const std::string error = "The data folder '" + P("blocked/Documents") + "' cannot be made ('" + P("blocked") +
                                  "': a file is in the way): nothing the game saves will be kept.";
        EXPECT_NE(said.find(error), std::string::npos) << said;
        // The first and last match coincide, so the error was printed exactly once for two calls.
        EXPECT_EQ(said.find(error), said.rfind(error)) << said;
    }
    SetDocumentsDirectoryPath(nullptr);

    EXPECT_EQ(GetSharedFolderName().str(), "Shared");
}
