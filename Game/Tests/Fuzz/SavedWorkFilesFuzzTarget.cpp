/*
 * Lays out a save and its backup on disk as one fuzz input describes them and checks how
 * Game::SavedWorkFiles starts from the pair and saves over it. Each input first reads both names
 * on their own to work out the expected record count, then runs Load, then Save, then reads the
 * result back. Whatever breaks a rule goes to SavedWorkFilesFinding, which ends the process.
 * SavedWorkFilesFuzzInitialize has to run once before the first input, because it starts the
 * runtime if needed and makes the folder that every input empties and fills again.
 */
#include "Game/Tests/Fuzz/SavedWorkFilesFuzzTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/GameImage.h"
#include "Game/SavedWorkFiles.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
namespace fs = std::filesystem;

std::string gSavedWorkFilesFolder;

// Aborting makes a broken rule look like a crash, which is what a fuzzer reports and keeps the
// input for.
[[noreturn]] void SavedWorkFilesFinding(const char* what)
{
    std::fprintf(stderr, "SavedWorkFiles fuzz finding: %s\n", what);
    std::abort();
}

std::string SavedWorkFilesBytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks under every name, because a start may move a damaged file aside and only the bytes have to
// survive. The regular-file test must come before the read: opening a FIFO that has no writer
// would block.
bool SavedWorkFilesHeld(const std::string& bytes)
{
    for (const auto& entry : fs::directory_iterator(gSavedWorkFilesFolder))
        if (entry.is_regular_file() && SavedWorkFilesBytesOf(entry.path()) == bytes)
            return true;
    return false;
}

// The missing shape matches no branch and leaves the name empty, so the folder must have been
// cleared beforehand.
void SavedWorkFilesPlace(const std::string& path, int shape, const std::string& bytes)
{
    if (shape == kSavedWorkFilesFuzzFile)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    else if (shape == kSavedWorkFilesFuzzFifo)
        ::mkfifo(path.c_str(), 0600);
    else if (shape == kSavedWorkFilesFuzzFolder)
        fs::create_directory(path);
}
} // namespace

void SavedWorkFilesFuzzInitialize()
{
    // The game's tests have started the runtime already when they run the seeds.
    if (!aot::IsInitialized())
    {
        RegisterGameImage();
        aot::InitOptions options;
        if (!aot::Initialize(options))
            SavedWorkFilesFinding("the runtime did not start");
    }
    RegisterGameImage();
    gSavedWorkFilesFolder = MakeFuzzFolder("talvo-saved-work-fuzz");
    if (gSavedWorkFilesFolder.empty())
        SavedWorkFilesFinding("no folder of its own");
}

int SavedWorkFilesFuzzOneInput(const uint8_t* data, size_t size)
{
    // Three bytes are the header; inputs above 1 MiB are skipped.
    if (size < 3 || size > (1u << 20))
        return 0;
    // Two bits per name: a first byte of 6 (binary 0110) puts a FIFO (2) at the save and nothing
    // (1) at the backup.
    const int saveShape = data[0] & 3;
    const int backupShape = (data[0] >> 2) & 3;
    // The length is little-endian and cut to what is there. Bytes 0x10 0x01 ask for 16 + 256 =
    // 272; if only 100 bytes follow the header, the save takes all 100 and the backup is empty.
    const size_t saveLength = std::min<size_t>(size - 3, static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8);
    const std::string saveBytes(reinterpret_cast<const char*>(data) + 3, saveLength);
    const std::string backupBytes(reinterpret_cast<const char*>(data) + 3 + saveLength, size - 3 - saveLength);

    std::error_code ignored;
    // Files left by the last input could pass for kept bytes in SavedWorkFilesHeld.
    for (const auto& entry : fs::directory_iterator(gSavedWorkFilesFolder))
        fs::remove_all(entry.path(), ignored);
    const std::string savePath = gSavedWorkFilesFolder + "/savedwork.dat";
    const std::string backupPath = savePath + Game::SavedWorkFiles::kBackupSuffix;
    SavedWorkFilesPlace(savePath, saveShape, saveBytes);
    SavedWorkFilesPlace(backupPath, backupShape, backupBytes);
    System::String* path = System::String::New(savePath.c_str());

    // Each file as a reader finds it, before the start moves anything.
    Game::SavedWorkRead* save = Game::SavedWorkFiles::Read(path, kSavedWorkFilesFuzzColours);
    Game::SavedWorkRead* backup = Game::SavedWorkFiles::Read(System::String::New(backupPath.c_str()), kSavedWorkFilesFuzzColours);
    const int32_t saveCount = save->records->get_Count();
    const int32_t backupCount = backup->records->get_Count();
    int32_t expected = saveCount;
    // A whole backup beats a torn save even when it is shorter: 1 record against 3 gives 1. If
    // both are torn the longer wins, so 3 against 5 gives 5, and a tie stays with the save.
    if (!save->IsWhole())
        expected = backup->IsWhole() || backupCount > saveCount ? backupCount : saveCount;

    Game::SavedWorkLoad* load = Game::SavedWorkFiles::Load(path, kSavedWorkFilesFuzzColours);
    if (load->records->get_Count() != expected)
        SavedWorkFilesFinding("the start goes on with other records than the files hold");
    // No warning is due in two cases: the save is whole with nothing after it, or neither name
    // holds anything but a folder. A missing save beside a backup file therefore has to warn.
    const bool quiet = (save->IsWhole() && save->trailingBytes == 0) ||
                       ((save->state == Game::SavedWorkRead::kMissing || save->state == Game::SavedWorkRead::kFolder) &&
                        (backup->state == Game::SavedWorkRead::kMissing || backup->state == Game::SavedWorkRead::kFolder));
    if ((load->warning == nullptr) != quiet)
        SavedWorkFilesFinding(quiet ? "a start as it should be warns" : "a start from a damaged file says nothing");
    if (saveShape == kSavedWorkFilesFuzzFile && !SavedWorkFilesHeld(saveBytes))
        SavedWorkFilesFinding("the save's bytes are gone after the start");
    if (backupShape == kSavedWorkFilesFuzzFile && !SavedWorkFilesHeld(backupBytes))
        SavedWorkFilesFinding("the backup's bytes are gone after the start");
    if (load->refusal != nullptr)
        return 0;

    auto* work = aot::New<Game::SavedWork>();
    for (Game::BurnMarkRecord* record : *load->records)
        work->records->Add(record);
    // When the load asks to keep the backup, the save being replaced must not take its place,
    // hence the negation.
    System::String* warning = Game::SavedWorkFiles::Save(work, path, !load->keepBackup);
    // A file can't replace the folder at this name, so a warning is the right result and there is
    // nothing to read back.
    if (saveShape == kSavedWorkFilesFuzzFolder)
    {
        if (warning == nullptr)
            SavedWorkFilesFinding("a save over a folder says nothing");
        return 0;
    }
    Game::SavedWorkRead* saved = Game::SavedWorkFiles::Read(path, kSavedWorkFilesFuzzColours);
    if (!saved->IsWhole() || saved->records->get_Count() != expected || saved->trailingBytes != 0)
        SavedWorkFilesFinding("the save does not read back whole");
    // A save that read whole lives on as the backup (unless a folder stands in its way);
    // a backup that did not give way to it is never written over.
    if (save->IsWhole() && backupShape != kSavedWorkFilesFuzzFolder && !SavedWorkFilesHeld(saveBytes))
        SavedWorkFilesFinding("the save replaced is not the backup");
    if (!save->IsWhole() && backupShape == kSavedWorkFilesFuzzFile && !SavedWorkFilesHeld(backupBytes))
        SavedWorkFilesFinding("the backup is gone after a start that did not read the save whole");
    if (backupShape != kSavedWorkFilesFuzzFolder && warning != nullptr)
        SavedWorkFilesFinding("a save with its way clear warns");
    return 0;
}
