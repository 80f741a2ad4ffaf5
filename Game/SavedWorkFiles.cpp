/*
 * Reads, chooses, moves aside and replaces the saved work's files, turning file and format
 * failures into states and sentences instead of letting the caught exceptions out. Load reads the
 * save first and its backup only when the save is not whole, then hands back records together with
 * a warning, a refusal and a backup flag. Those last two matter to later saves: Save does not look
 * them up, so its caller has to honour the refusal and pass the flag on as mayReplaceBackup. No
 * state is kept between calls; everything travels in the returned objects.
 */
#include "Game/SavedWorkFiles.h"

#include <ctime>
#include <string>

using System::Collections::Generic::List;
using System::IO::File;

AOT_DEFINE_CLASS(Game::SavedWorkRead, "", "SavedWorkRead")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(path);
    AOT_FIELD(state);
    AOT_FIELD(records);
    AOT_FIELD(total);
    AOT_FIELD(trailingBytes);
    AOT_FIELD(why);
}

AOT_DEFINE_CLASS(Game::SavedWorkLoad, "", "SavedWorkLoad")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(records);
    AOT_FIELD(warning);
    AOT_FIELD(refusal);
    AOT_FIELD(keepBackup);
}

AOT_DEFINE_CLASS(Game::SavedWorkFiles, "", "SavedWorkFiles")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(MakeSerializer);
    AOT_METHOD(Read);
    AOT_METHOD(Load);
    AOT_METHOD(Save);
}

namespace Game
{
namespace
{
std::string Utf8OfSaved(System::String* text)
{
    return text != nullptr ? aot::StringToUTF8(text) : std::string();
}

System::String* SavedWorkText(const std::string& text)
{
    return System::String::New(text.c_str());
}

std::string QuotedSavePath(System::String* path)
{
    return "\"" + Utf8OfSaved(path) + "\"";
}

// The message of what went wrong, to stand inside a sentence (without its full stop).
std::string SaveFailureText(const aot::ManagedException& failure)
{
    System::String* message = failure.Get() != nullptr ? failure.Get()->get_Message() : nullptr;
    std::string text = Utf8OfSaved(message);
    // The callers add their own punctuation, so trailing stops and spaces go: "Access denied. "
    // becomes "Access denied". A message made of nothing else falls back to the general wording
    // below.
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? std::string("it could not be read") : text;
}

bool IsSavedWorkIOFailure(const aot::ManagedException& failure)
{
    return failure.Get() != nullptr &&
           aot::ClassIsAssignableFrom(System::IO::IOException::StaticClass(), aot::ObjectGetClass(failure.Get()));
}

bool IsSavedWorkMissing(const aot::ManagedException& failure)
{
    return failure.Get() != nullptr &&
           aot::ClassIsAssignableFrom(System::IO::FileNotFoundException::StaticClass(), aot::ObjectGetClass(failure.Get()));
}

// What is wrong with a file, as the end of "The saved work "..." ...".
std::string DescribeSavedRead(SavedWorkRead* read)
{
    // Load calls this only for a file that did not read whole, so the default case stands for
    // kDamaged; a whole file would be described wrongly.
    switch (read->state)
    {
    case SavedWorkRead::kMissing: return "is missing";
    case SavedWorkRead::kFolder: return "is a folder, not a file";
    case SavedWorkRead::kUnreadable: return "cannot be read (" + Utf8OfSaved(read->why) + ")";
    default: return "is damaged (" + Utf8OfSaved(read->why) + ")";
    }
}

std::string SavedMarkCount(int32_t count)
{
    return std::to_string(count) + " marks";
}
} // namespace

// Every class that can occur in the saved graph has to be allowed here. Reading and writing both
// go through this serializer, so a new record class must be added before it is used in the work.
System::Runtime::Serialization::ObjectGraphSerializer* SavedWorkFiles::MakeSerializer()
{
    auto* serializer = aot::New<System::Runtime::Serialization::ObjectGraphSerializer>();
    serializer->AllowType(aot::TypeObjectOf<SavedWork>());
    serializer->AllowType(aot::TypeObjectOf<BurnMarkRecord>());
    serializer->AllowType(aot::TypeObjectOf<MarkPoint>());
    return serializer;
}

SavedWorkRead* SavedWorkFiles::Read(System::String* path, int32_t colourCount)
{
    auto* read = aot::New<SavedWorkRead>();
    read->path = path;
    // Damaged is the starting assumption: the returns below for a wrong root, a missing list or an
    // unusable record rely on it and set just the reason. The state becomes whole at the very end.
    read->state = SavedWorkRead::kDamaged;
    // Asked before opening, because a folder that failed to open would count as unreadable, and
    // Load would then try to move it aside.
    if (System::IO::Directory::Exists(path))
    {
        read->state = SavedWorkRead::kFolder;
        return read;
    }
    System::IO::FileStream* stream = nullptr;
    try
    {
        stream = File::OpenRead(path);
    }
    catch (const aot::ManagedException& failure)
    {
        read->state = IsSavedWorkMissing(failure) ? SavedWorkRead::kMissing : SavedWorkRead::kUnreadable;
        read->why = SavedWorkText(SaveFailureText(failure));
        return read;
    }
    System::Object* root = nullptr;
    int32_t trailing = 0;
    try
    {
        root = MakeSerializer()->DeserializeFollowedBy(stream, &trailing);
        stream->Close();
    }
    catch (const aot::ManagedException& failure)
    {
        // Closed on this path as well, so that the file is no longer held open when Load goes on
        // to rename it.
        stream->Close();
        // A failure of the file itself makes it unreadable; any other managed failure comes from
        // the content and makes it damaged. Load treats both as bad, but the warning words them
        // differently.
        read->state = IsSavedWorkIOFailure(failure) ? SavedWorkRead::kUnreadable : SavedWorkRead::kDamaged;
        read->why = SavedWorkText(SaveFailureText(failure));
        return read;
    }
    auto* work = aot::As<SavedWork*>(root);
    if (work == nullptr || work->records == nullptr)
    {
        read->why = SavedWorkText(work == nullptr ? "it holds no saved work" : "it holds no list of records");
        return read;
    }
    read->total = work->records->get_Count();
    read->trailingBytes = trailing;
    for (BurnMarkRecord* record : *work->records)
    {
        // A record no mark can be made of ends the reading, as a missing one does: a mark
        // made from it would fail on every frame it is drawn.
        if (!BurnMarkRecord::IsUsable(record, colourCount))
            break;
        read->records->Add(record);
    }
    int32_t usable = read->records->get_Count();
    // Reading stops at the first unusable record, even if good ones follow. With five records and
    // the third unusable, records holds two, total is 5 and the reason reads "record 3 of 5 cannot
    // make a mark".
    if (usable < read->total)
    {
        read->why = SavedWorkText("record " + std::to_string(usable + 1) + " of " + std::to_string(read->total) + " cannot make a mark");
        return read;
    }
    // Bytes after whole records are damage where no work is: the records are all there.
    read->state = SavedWorkRead::kWhole;
    return read;
}

System::String* SavedWorkFiles::MoveAside(System::String* path, System::String*& why)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    System::String* aside = nullptr;
    // The first candidate carries the stamp alone, the next ones "-2" up to "-99". Folders count
    // as taken too. If all 99 names are in use, aside stays null.
    for (int32_t n = 1; n < 100 && aside == nullptr; ++n)
    {
        std::string name = std::string(kDamagedSuffix) + stamp + (n > 1 ? "-" + std::to_string(n) : std::string());
        System::String* candidate = System::String::Concat(path, SavedWorkText(name));
        if (!File::Exists(candidate) && !System::IO::Directory::Exists(candidate))
            aside = candidate;
    }
    try
    {
        // Raised inside the try so that running out of names ends like a failed move: null, with
        // the reason in why.
        if (aside == nullptr)
            aot::RaiseByName("System.IO", "IOException", "every name for it is taken");
        // Passing false forbids overwriting, so an earlier damaged file is not lost if the name
        // gets taken after the check above.
        File::Move(path, aside, false);
    }
    catch (const aot::ManagedException& failure)
    {
        why = SavedWorkText(SaveFailureText(failure));
        return nullptr;
    }
    return aside;
}

SavedWorkLoad* SavedWorkFiles::Load(System::String* path, int32_t colourCount)
{
    auto* load = aot::New<SavedWorkLoad>();
    SavedWorkRead* save = Read(path, colourCount);
    if (save->IsWhole())
    {
        load->records = save->records;
        // Extra bytes do not make the save bad: it stays where it is and the backup is not even
        // read.
        if (save->trailingBytes > 0)
            load->warning = SavedWorkText("The saved work " + QuotedSavePath(path) + " has " + std::to_string(save->trailingBytes) +
                                    " bytes after its " + SavedMarkCount(save->records->get_Count()) +
                                    "; the marks are loaded, and the next save leaves the extra bytes out.");
        return load;
    }
    System::String* backupPath = System::String::Concat(path, AOT_STRING(kBackupSuffix));
    SavedWorkRead* backup = Read(backupPath, colourCount);
    const bool backupThere = backup->state != SavedWorkRead::kMissing && backup->state != SavedWorkRead::kFolder;
    // Nothing saved yet: the empty list from the constructor is returned without a warning, as on
    // a first start.
    if (save->state == SavedWorkRead::kMissing && !backupThere)
        return load;
    if (save->state == SavedWorkRead::kFolder && !backupThere)
        return load; // nothing to start from; each save says why it fails

    std::string warning = "The saved work " + QuotedSavePath(path) + " " + DescribeSavedRead(save);
    // A missing save or a folder skips the move, since neither is a damaged file to preserve.
    if (save->IsBad())
    {
        System::String* why = nullptr;
        System::String* aside = MoveAside(path, why);
        if (aside != nullptr)
            warning += "; it was moved to " + QuotedSavePath(aside);
        else
        {
            // The damaged file still stands at path, where a later save would replace it. The
            // refusal lets the caller prevent that, while the records found below are still
            // loaded.
            load->refusal = SavedWorkText("the damaged saved work " + QuotedSavePath(path) + " could not be moved aside (" + Utf8OfSaved(why) + ")");
            warning += " and could not be moved aside (" + Utf8OfSaved(why) + "), so nothing is saved over it in this run";
        }
    }
    // A whole backup wins over a damaged save regardless of counts: if the save gave 7 of 9
    // records and the backup is whole with 5, the game goes on with 5.
    if (backup->IsWhole())
    {
        load->records = backup->records;
        warning += ", and the game goes on with the " + SavedMarkCount(backup->records->get_Count()) + " of its backup " +
                   QuotedSavePath(backupPath) + ".";
        load->warning = SavedWorkText(warning);
        return load;
    }
    SavedWorkRead* source = save;
    if (backupThere)
    {
        warning += ". Its backup " + QuotedSavePath(backupPath) + " " + DescribeSavedRead(backup);
        System::String* why = nullptr;
        System::String* aside = MoveAside(backupPath, why);
        if (aside != nullptr)
            warning += "; it was moved to " + QuotedSavePath(aside);
        else
        {
            // The backup may hold the last copy of some work: no save of this run replaces it.
            load->keepBackup = true;
            warning += " and could not be moved aside (" + Utf8OfSaved(why) + "), so it is kept as it is";
        }
        // Neither file is whole, so the longer readable part is used: 3 from the save and 5 from
        // the backup gives the backup's 5. A tie stays with the save; a missing or unreadable file
        // counts as zero.
        if (backup->records->get_Count() > save->records->get_Count())
            source = backup;
        warning += ". The game goes on with the " + SavedMarkCount(source->records->get_Count()) + " read before the damage of " +
                   QuotedSavePath(source->path) + ".";
    }
    else
        warning += ", and the game goes on with the " + SavedMarkCount(source->records->get_Count()) + " read before the damage.";
    load->records = source->records;
    load->warning = SavedWorkText(warning);
    return load;
}

// The result is a message, not a success flag: null means saved as asked, while text may mean
// either that nothing was saved or that the work was saved without renewing the backup.
System::String* SavedWorkFiles::Save(SavedWork* work, System::String* path, bool mayReplaceBackup)
{
    System::String* part = System::String::Concat(path, AOT_STRING(kPartSuffix));
    // A failure to delete is swallowed here so that the message still gives the reason the save
    // itself failed.
    auto failed = [&](const std::string& why) {
        // What a failed save leaves half written goes: the next save writes it anew.
        try
        {
            File::Delete(part);
        }
        catch (const aot::ManagedException&)
        {
        }
        return SavedWorkText("The work could not be saved to " + QuotedSavePath(path) + ": " + why + ". The save before it is left as it is.");
    };
    // The work goes to a file of its own first, synced, and replaces the last save only once
    // it is complete: a save that fails part-way leaves the previous work in place.
    try
    {
        System::IO::FileStream* stream = File::Create(part);
        try
        {
            MakeSerializer()->Serialize(stream, work);
            stream->Flush();
            stream->Close();
        }
        catch (const aot::ManagedException&)
        {
            try
            {
                stream->Close();
            }
            catch (const aot::ManagedException&)
            {
            }
            // The first failure is passed on to the outer catch, which reports it; the extra Close
            // above may fail again on the same stream, and that must not hide the cause.
            throw;
        }
    }
    catch (const aot::ManagedException& failure)
    {
        return failed(SaveFailureText(failure));
    }
    std::string backupTrouble;
    // On a first save there is no file at path to turn into a backup, so the plain move below does
    // the work.
    if (mayReplaceBackup && File::Exists(path))
    {
        try
        {
            // The save it replaces stays beside it as the one backup.
            File::Replace(part, path, System::String::Concat(path, AOT_STRING(kBackupSuffix)));
            return nullptr;
        }
        catch (const aot::ManagedException& failure)
        {
            // The new work is worth more than a backup of the old: it still replaces it.
            backupTrouble = SaveFailureText(failure);
        }
    }
    try
    {
        // Reached on a first save, when the backup must stay untouched, or after a failed Replace.
        // Passing true lets the move overwrite the last save, which then does not become a backup.
        File::Move(part, path, true);
    }
    catch (const aot::ManagedException& failure)
    {
        return failed(SaveFailureText(failure));
    }
    if (backupTrouble.empty())
        return nullptr;
    return SavedWorkText("The work was saved to " + QuotedSavePath(path) + ", but the save before it could not be kept as its backup: " +
                   backupTrouble + ".");
}
} // namespace Game
