/*
 * Turns each input into a file and a backup on disk, then checks the preference store against
 * them. The expected entries are first worked out with memory-only stores; a real store then opens
 * the folder, saves and is reopened, with entries and raw file bytes compared after each stage. A
 * mismatch prints its reason and aborts, which is how the fuzzer learns of it.
 * PreferencesFileFuzzInitialize must run before the first input, because it sets the folder that
 * every run empties and fills.
 */
#include "Runtime/Core/Startup/Tests/Fuzz/PreferencesFileFuzzTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/LocalPreferenceStore.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
namespace fs = std::filesystem;

// Everything inside is deleted at the start of each input, so this must never name a folder with
// other content.
std::string gPreferencesFuzzFolder;

[[noreturn]] void PreferencesFinding(const char* what)
{
    std::fprintf(stderr, "PreferencesFile fuzz finding: %s\n", what);
    std::abort();
}

std::string PreferencesFuzzBytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of every regular file in the folder.
std::vector<std::string> PreferencesFuzzFilesNow()
{
    // Only regular files are read, since opening a FIFO for reading would wait for a writer.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(gPreferencesFuzzFolder))
        if (entry.is_regular_file())
            files.push_back(PreferencesFuzzBytesOf(entry.path()));
    return files;
}

// Compares contents and ignores names, because the store may move a file to its backup name or to
// a dated one.
bool PreferencesFuzzHeld(const std::vector<std::string>& files, const std::string& bytes)
{
    for (const std::string& file : files)
        if (file == bytes)
            return true;
    return false;
}

void PreferencesFuzzPlace(const std::string& path, int shape, const std::string& bytes)
{
    switch (shape)
    {
    case kPreferencesFuzzFile:
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        break;
    }
    case kPreferencesFuzzFifo:
        ::mkfifo(path.c_str(), 0600);
        break;
    case kPreferencesFuzzFolder:
        fs::create_directory(path);
        break;
    // The missing shape ends here and leaves nothing at the path.
    default:
        break;
    }
}
} // namespace

void PreferencesFileFuzzInitialize()
{
    PrepareEngineForFuzzing();
    gPreferencesFuzzFolder = MakeFuzzFolder("talvo-prefs-fuzz");
    if (gPreferencesFuzzFolder.empty())
        PreferencesFinding("no folder of its own");
}

int PreferencesFileFuzzOneInput(const uint8_t* data, size_t size)
{
    // Three header bytes are the minimum; larger inputs than 65536 bytes are ignored.
    if (size < 3 || size > (1u << 16))
        return 0;
    // Two bits each give the shapes: 0x04 means a regular file (0) beside a missing backup (1).
    const int fileShape = data[0] & 3;
    const int backupShape = (data[0] >> 2) & 3;
    // The length is little-endian and cut to what is left: bytes 0x02 0x01 ask for 258, so a
    // 13-byte input gives the file all 10 remaining bytes and the backup none.
    const size_t fileLength = std::min<size_t>(size - 3, static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8);
    const std::string fileBytes(reinterpret_cast<const char*>(data) + 3, fileLength);
    const std::string backupBytes(reinterpret_cast<const char*>(data) + 3 + fileLength, size - 3 - fileLength);

    // Leftovers from the previous input, dated files included, could match the bytes searched for
    // below and hide a loss.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(gPreferencesFuzzFolder))
        fs::remove_all(entry.path(), ignored);
    const std::string path = gPreferencesFuzzFolder + "/prefs";
    const std::string backupPath = path + LocalPreferenceStore::kBackupSuffix;
    PreferencesFuzzPlace(path, fileShape, fileBytes);
    PreferencesFuzzPlace(backupPath, backupShape, backupBytes);

    // What a reader of both files keeps: the file's entries when it reads whole, else the
    // backup's whole entries with the file's over them.
    LocalPreferenceStore fileAlone;
    const bool fileWhole = fileShape == kPreferencesFuzzFile && fileAlone.LoadFromText(fileBytes.data(), fileBytes.size());
    LocalPreferenceStore backupAlone;
    if (backupShape == kPreferencesFuzzFile)
        backupAlone.LoadFromText(backupBytes.data(), backupBytes.size());
    // A damaged backup still counts here when whole entries precede its fault, since a failed load
    // keeps them.
    const bool backupHasEntries = !backupAlone.SaveToText().empty();
    // An empty file parses as whole but wins only when the backup has no entries; beside a backup
    // with one entry, the backup's content is expected.
    const bool fromFileAlone = fileWhole && (!fileBytes.empty() || !backupHasEntries);
    LocalPreferenceStore expected;
    // The backup is loaded first so that the file's entries, loaded next, take precedence for keys
    // both hold.
    if (!fromFileAlone)
        expected.LoadFromText(backupAlone.SaveToText().data(), backupAlone.SaveToText().size());
    if (fileShape == kPreferencesFuzzFile)
        expected.LoadFromText(fileBytes.data(), fileBytes.size());

    LocalPreferenceStore store;
    // The result is not checked, because false is a proper answer for damaged input; the entries
    // and the bytes on disk decide.
    store.Open(path.c_str());
    if (store.SaveToText() != expected.SaveToText())
        PreferencesFinding("the store holds other entries than the file and its backup keep");
    // This snapshot is taken before the save, so bytes lost by opening are told apart from bytes
    // lost by saving.
    const std::vector<std::string> afterOpen = PreferencesFuzzFilesNow();
    if (fileShape == kPreferencesFuzzFile && !PreferencesFuzzHeld(afterOpen, fileBytes))
        PreferencesFinding("the file's bytes are gone after the start");
    if (backupShape == kPreferencesFuzzFile && !PreferencesFuzzHeld(afterOpen, backupBytes))
        PreferencesFinding("the backup's bytes are gone after the start");

    // The extra entry makes the store non-empty, so the save always has something to write.
    store.SetString("fuzz", "saved");
    if (store.Save())
    {
        LocalPreferenceStore reopened;
        reopened.Open(path.c_str());
        if (reopened.SaveToText() != store.SaveToText())
            PreferencesFinding("a save does not read back as it was");
        const std::vector<std::string> afterSave = PreferencesFuzzFilesNow();
        // A file that read whole lives on in the new one (its entries are all there, and it
        // is the backup unless something stands in the backup's way); any other is kept.
        if (fileShape == kPreferencesFuzzFile && !fromFileAlone && !PreferencesFuzzHeld(afterSave, fileBytes))
            PreferencesFinding("the file's bytes are gone after a save");
        // A folder at the backup's name may keep the replaced file from becoming the backup, so
        // that shape is exempt.
        if (fromFileAlone && backupShape != kPreferencesFuzzFolder && !PreferencesFuzzHeld(afterSave, fileBytes))
            PreferencesFinding("the file a save replaced is not its backup");
        // The backup goes only for a file that read whole.
        if (backupShape == kPreferencesFuzzFile && !fromFileAlone && !PreferencesFuzzHeld(afterSave, backupBytes))
            PreferencesFinding("a backup that was not superseded is gone after a save");
    }
    else if (fileShape != kPreferencesFuzzFolder)
        PreferencesFinding("a save failed without a folder in its way");
    return 0;
}
