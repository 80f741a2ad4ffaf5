#pragma once

// The files of the saved work: the save, its one backup, and the damaged files moved aside.
// Which of them the game starts from, what it moves aside, and how a save replaces the last
// one. Only files and the serializer are used here (no scene), so the choice can be run over
// any bytes on its own.
//
// A start reads the save; when it cannot be read whole, the backup is read, and the one
// that reads whole gives the marks (the damaged file is moved aside under a dated name
// first, so nothing saved later can reach it). A save writes a file of its own, synced, and
// renames it over the last save, which becomes the backup, unless this run found a backup it
// could neither read whole nor move aside: that backup may be the last copy of some work,
// and stays as it is.

#include "Game/BurnMarks.h"
#include "Platform/AotRuntime/AotObjectGraph.h"

namespace Game
{
// One file of the saved work as a start reads it.
class SavedWorkRead final : public System::Object
{
    AOT_CLASS(SavedWorkRead, System::Object)
    SavedWorkRead() { records = aot::New<System::Collections::Generic::List<BurnMarkRecord*>>(); }

    static constexpr int32_t kMissing = 0;    // no file by that name
    static constexpr int32_t kFolder = 1;     // a folder stands there: nothing to read, nothing to move
    static constexpr int32_t kWhole = 2;      // every record makes a mark (bytes may follow them)
    static constexpr int32_t kDamaged = 3;    // read, but not whole: records holds those before the damage
    static constexpr int32_t kUnreadable = 4; // could not be opened or read (why says so)

    bool IsWhole() { return state == kWhole; }
    // Damaged or unreadable: a file that is in the way of later saves.
    bool IsBad() { return state == kDamaged || state == kUnreadable; }

    System::String* path;
    int32_t state;
    // The records that make marks, in order; for a damaged file, those before the damage.
    System::Collections::Generic::List<BurnMarkRecord*>* records;
    // Records the file holds (when its graph read), and bytes after the graph.
    int32_t total;
    int32_t trailingBytes;
    System::String* why;
};

// What a start goes on with.
class SavedWorkLoad final : public System::Object
{
    AOT_CLASS(SavedWorkLoad, System::Object)
    SavedWorkLoad() { records = aot::New<System::Collections::Generic::List<BurnMarkRecord*>>(); }

    // The records to make marks of (each one usable).
    System::Collections::Generic::List<BurnMarkRecord*>* records;
    // The one warning of the start (null when the save read whole as it was).
    System::String* warning;
    // Why nothing may be saved in this run (null: saving is allowed).
    System::String* refusal;
    // True when saves of this run must leave the backup as it is.
    bool keepBackup;
};

class SavedWorkFiles final : public System::Object
{
    AOT_CLASS(SavedWorkFiles, System::Object)

    static constexpr char kBackupSuffix[] = ".backup";
    static constexpr char kPartSuffix[] = ".part";
    // A damaged file becomes its name followed by this, the local date and time
    // (".damaged-YYYYMMDD-HHMMSS") and, when that name is taken, "-2", "-3", ...
    static constexpr char kDamagedSuffix[] = ".damaged-";

    // The serializer of the saved work: it makes nothing but the work's own classes.
    static System::Runtime::Serialization::ObjectGraphSerializer* MakeSerializer();

    // Reads one file; records hold only those a mark can be made of with colourCount colours.
    static SavedWorkRead* Read(System::String* path, int32_t colourCount);
    // Chooses between the save at path and its backup, moving aside what is damaged.
    static SavedWorkLoad* Load(System::String* path, int32_t colourCount);
    // Writes work as the save at path (the last save kept as the backup when mayReplaceBackup).
    // Null when it is saved as asked; otherwise the warning to log, naming the file and why.
    static System::String* Save(SavedWork* work, System::String* path, bool mayReplaceBackup);
    // Moves a file aside under a dated name; null when it cannot (why says why).
    static System::String* MoveAside(System::String* path, System::String*& why);
};
} // namespace Game
