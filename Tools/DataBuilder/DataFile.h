#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

class Object;
class DataFile;

// Where every object of a build is stored: its file and its path ID there, by instance
// ID. References between objects are written through it, so every reference in the
// written data names the object's real place; a reference to an object placed nowhere
// fails the build instead of becoming a silent null.
class ObjectPlacement
{
public:
    struct Place
    {
        const DataFile* file = nullptr;
        int64_t pathID = 0;
    };
    // False when the object already has a place.
    bool Put(const Object& object, const DataFile& file, int64_t pathID);
    const Place* Find(int32_t instanceID) const;

private:
    std::map<int32_t, Place> m_Places;
};

// The stored fields of a script component, in the order its class declares them, as the
// engine's script data stores them: native byte order, 4-byte counts and lengths, padding
// to 4 after 1- and 2-byte values and texts; references are resolved when the file is
// written.
class ScriptFields
{
public:
    ScriptFields& Int(int32_t value) { return Raw(&value, 4); }
    ScriptFields& Float(float value) { return Raw(&value, 4); }
    ScriptFields& Bool(bool value);
    ScriptFields& Text(const std::string& text);
    ScriptFields& Reference(const Object* object);
    // A reference to the object of that instance ID (0 for none).
    ScriptFields& ReferenceID(int32_t instanceID);
    ScriptFields& Vector(const Vector3f& value);
    ScriptFields& Colour(const ColorRGBAf& value);
    ScriptFields& Floats(const std::vector<float>& values);
    ScriptFields& Colours(const std::vector<ColorRGBAf>& values);
    ScriptFields& References(const std::vector<const Object*>& objects);
    ScriptFields& Align();
    ScriptFields& Raw(const void* data, size_t size);

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // (offset of a 12-byte reference, instance ID of what it names).
    const std::vector<std::pair<size_t, int32_t>>& ReferenceSlots() const { return m_Slots; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<std::pair<size_t, int32_t>> m_Slots;
};

// One serialized file of the player data, filled with objects made in memory through the
// engine's own classes and written with the engine's serialized-file writer. Objects are
// placed when added and written only by Write, once every file of the build has placed
// its objects, so that references across files resolve.
class DataFile
{
public:
    // name: the file's name in the Data folder; referenceName: how other files name it
    // (the engine's paths for its built-in resource files), empty for the same as name.
    DataFile(std::string name, ObjectPlacement& placement, std::string referenceName = std::string());

    const std::string& Name() const { return m_Name; }
    const std::string& ReferenceName() const { return m_ReferenceName; }

    // A native object at pathID. False when it already has a place or the path ID is used.
    bool Add(Object& object, int64_t pathID);
    // A script component (class 114) at pathID, stored as its game object (none for a
    // scriptable object), enabled, its script (a script asset of this build) and its
    // name, then fields. A file with a script component is written without type trees, as
    // a player build writes it: the script's layout comes from its class.
    bool AddScriptComponent(Object& component, int64_t pathID, const Object& script, bool enabled,
                            const ScriptFields& fields, const std::string& name = std::string());
    bool HoldsScriptComponents() const { return m_HoldsScripts; }
    // Replaces the stored fields of a script component placed here (for scripts and the
    // objects they name that refer to each other); false when it is not one.
    bool SetScriptFields(const Object& component, const ScriptFields& fields);
    // The file's objects in path ID order.
    std::vector<Object*> Objects() const;
    // The next free path ID for an object: above every one used and never below
    // kFirstObjectPathID, which keeps the IDs below it for the file's scripts.
    int64_t NextPathID() const;
    // The next free path ID for a script asset. Scripts come before every object of the
    // file, so that a script component read in file order finds its script loaded.
    int64_t NextScriptPathID() const;
    static constexpr int64_t kFirstObjectPathID = 1000;

    // Writes the file into folder; false with error set when a reference names an object
    // placed nowhere or the file cannot be written.
    bool Write(const std::string& folder, std::string& error) const;

private:
    struct Entry
    {
        Object* object = nullptr;
        bool script = false;
        int32_t scriptInstanceID = 0;
        bool enabled = true;
        std::string name;
        ScriptFields fields;
    };

    std::string m_Name;
    std::string m_ReferenceName;
    ObjectPlacement& m_Placement;
    std::map<int64_t, Entry> m_Entries;
    bool m_HoldsScripts = false;
};

// Rewrites every reference of an object's bytes, written with references as (instance ID,
// 0), into (file ID, path ID) by walking the bytes along the object's type tree. resolve
// answers false for a reference it cannot place. False when the bytes do not follow the
// tree or a reference cannot be placed (error names it).
class TypeTree;
struct LocalReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};
using ReferenceResolver = bool (*)(void* context, int32_t instanceID, LocalReference& out);
bool RewriteReferences(const TypeTree& tree, uint8_t* bytes, size_t size, ReferenceResolver resolve, void* context,
                       std::string& error);
