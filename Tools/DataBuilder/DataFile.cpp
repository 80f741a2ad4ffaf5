/*
 * Gathers objects under path IDs and writes them as one serialized file, turning instance IDs in
 * memory into pairs of file ID and path ID. Adding an object also records its place in an
 * ObjectPlacement, where other files using the same one can find it. Write takes two routes:
 * script components are put together from ScriptFields, whose references are listed by offset,
 * while other objects are serialized and walked along their type tree to find the references. Both
 * routes resolve through ResolveInFile at write time, so whatever a file refers to must be placed
 * before that file is written.
 */
#include "Tools/DataBuilder/DataFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

// ObjectPlacement ------------------------------------------------------------------------

bool ObjectPlacement::Put(const Object& object, const DataFile& file, int64_t pathID)
{
    // An object has one place at most: a second Put for the same instance returns false and leaves
    // the first place as it was.
    return m_Places.emplace(object.GetInstanceID(), Place{&file, pathID}).second;
}

const ObjectPlacement::Place* ObjectPlacement::Find(int32_t instanceID) const
{
    auto found = m_Places.find(instanceID);
    return found != m_Places.end() ? &found->second : nullptr;
}

// ScriptFields ---------------------------------------------------------------------------

ScriptFields& ScriptFields::Raw(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    return *this;
}

ScriptFields& ScriptFields::Align()
{
    // Pads by the length so far, so offsets are aligned only if these bytes later start at a
    // multiple of four. With 5 bytes held, three zeros bring it to 8.
    while (m_Bytes.size() % 4 != 0)
        m_Bytes.push_back(0);
    return *this;
}

ScriptFields& ScriptFields::Bool(bool value)
{
    m_Bytes.push_back(value ? 1 : 0);
    return Align();
}

ScriptFields& ScriptFields::Text(const std::string& text)
{
    // The stored count leaves out the padding: "box" takes 4 bytes of count, 3 of text and 1 of
    // zero, 8 in all.
    Int(static_cast<int32_t>(text.size()));
    Raw(text.data(), text.size());
    return Align();
}

ScriptFields& ScriptFields::Reference(const Object* object)
{
    // Null becomes ID 0, which Write does not look up.
    return ReferenceID(object != nullptr ? object->GetInstanceID() : 0);
}

ScriptFields& ScriptFields::ReferenceID(int32_t instanceID)
{
    // The offset must be taken before the bytes are appended, so that it points at the start of
    // the reference. The twelve bytes are room for a 4-byte file ID and an 8-byte path ID.
    m_Slots.emplace_back(m_Bytes.size(), instanceID);
    const uint8_t empty[12] = {};
    return Raw(empty, sizeof(empty));
}

ScriptFields& ScriptFields::Vector(const Vector3f& value)
{
    return Float(value.x).Float(value.y).Float(value.z);
}

ScriptFields& ScriptFields::Colour(const ColorRGBAf& value)
{
    return Float(value.r).Float(value.g).Float(value.b).Float(value.a);
}

ScriptFields& ScriptFields::Floats(const std::vector<float>& values)
{
    Int(static_cast<int32_t>(values.size()));
    for (float value : values)
        Float(value);
    return *this;
}

ScriptFields& ScriptFields::Colours(const std::vector<ColorRGBAf>& values)
{
    Int(static_cast<int32_t>(values.size()));
    for (const ColorRGBAf& value : values)
        Colour(value);
    return *this;
}

ScriptFields& ScriptFields::References(const std::vector<const Object*>& objects)
{
    Int(static_cast<int32_t>(objects.size()));
    for (const Object* object : objects)
        Reference(object);
    return *this;
}

// Reference rewriting ---------------------------------------------------------------------

namespace
{
// What the whole recursion shares. The bytes are changed in place and their number stays the same,
// since a reference takes twelve bytes before and after.
struct ReferenceWalk
{
    uint8_t* bytes;
    size_t size;
    ReferenceResolver resolve;
    void* context;
    std::string& error;
};

bool IsReferenceType(const char* type)
{
    return std::strncmp(type, "PPtr<", 5) == 0;
}

// Looks through the whole subtree, so that the walk skips a block in one step only if no reference
// lies anywhere inside it.
bool HoldsReferences(TypeTreeIterator node)
{
    if (IsReferenceType(node.Type()))
        return true;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        if (HoldsReferences(child))
            return true;
    }
    return false;
}

// Moves `at` over the bytes of one node and patches the references it meets. On success `at` is
// never beyond the size, which keeps the unsigned `size - at` in the next call from wrapping
// round. On failure the error is set, and the bytes may already be partly rewritten.
bool Walk(ReferenceWalk& walk, TypeTreeIterator node, size_t& at, int depth)
{
    if (depth > TypeTree::kMaxStoredDepth)
    {
        walk.error = "type tree too deep";
        return false;
    }
    const TypeTreeNode& n = node.GetNode();
    if (IsReferenceType(node.Type()))
    {
        int32_t instanceID = 0;
        if (walk.size - at < 12)
        {
            walk.error = "a reference runs past the object's bytes";
            return false;
        }
        // Before the rewrite the first four of the twelve bytes hold the instance ID. ID 0 is a
        // null reference: it skips the lookup and is written as a default LocalReference.
        std::memcpy(&instanceID, walk.bytes + at, 4);
        LocalReference local;
        if (instanceID != 0 && !walk.resolve(walk.context, instanceID, local))
        {
            walk.error = std::string("field '") + node.Name() + "' refers to an object (instance " +
                         std::to_string(instanceID) + ") that has no place in the player data";
            return false;
        }
        std::memcpy(walk.bytes + at, &local.fileID, 4);
        std::memcpy(walk.bytes + at + 4, &local.pathID, 8);
        at += 12;
    }
    else if (n.m_IsArray != 0)
    {
        int32_t count = 0;
        if (walk.size - at < 4)
        {
            walk.error = "an array count runs past the object's bytes";
            return false;
        }
        std::memcpy(&count, walk.bytes + at, 4);
        at += 4;
        // An array node's first child describes the count, its second the element. A tree without
        // an element is accepted only for an empty array.
        TypeTreeIterator sizeNode = node.Children();
        TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (count < 0 || (count > 0 && element.IsNull()))
        {
            walk.error = std::string("array '") + node.Name() + "' does not follow its tree";
            return false;
        }
        const TypeTreeNode* e = element.IsNull() ? nullptr : &element.GetNode();
        // Elements of fixed size with no inner alignment and no references are skipped together:
        // 100 elements of 12 bytes move the cursor by 1200.
        if (e != nullptr && e->m_ByteSize >= 0 && (e->m_MetaFlag & kMetaChildAligns) == 0 && !HoldsReferences(element))
        {
            // Worked out in 64 bits: two non-negative 32-bit factors stay below 2^62, so a huge
            // count cannot wrap to a small total and pass the check.
            const uint64_t total = static_cast<uint64_t>(count) * static_cast<uint64_t>(e->m_ByteSize);
            if (total > walk.size - at)
            {
                walk.error = std::string("array '") + node.Name() + "' runs past the object's bytes";
                return false;
            }
            at += static_cast<size_t>(total);
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const size_t before = at;
                if (!Walk(walk, element, at, depth + 1))
                    return false;
                // Elements that take no bytes would otherwise let a huge count run on at the end
                // of the data, with nothing there to stop the loop.
                if (at == before && at >= walk.size)
                {
                    walk.error = std::string("array '") + node.Name() + "' runs past the object's bytes";
                    return false;
                }
            }
        }
    }
    else if (n.m_ByteSize >= 0 && (n.m_MetaFlag & kMetaChildAligns) == 0 && !HoldsReferences(node))
    {
        // The same shortcut for a single field or a whole structure of known size.
        if (static_cast<size_t>(n.m_ByteSize) > walk.size - at)
        {
            walk.error = std::string("field '") + node.Name() + "' runs past the object's bytes";
            return false;
        }
        at += static_cast<size_t>(n.m_ByteSize);
    }
    else
    {
        // Structures of variable size, or with references or alignment inside, are walked child by
        // child in stored order.
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        {
            if (!Walk(walk, child, at, depth + 1))
                return false;
        }
    }
    // Rounds up to a multiple of four from the object's start: 13 becomes 16, and 16 stays 16.
    if ((n.m_MetaFlag & kMetaAlignAfter) != 0)
        at = (at + 3) & ~size_t(3);
    // The rounding can step past the end: 13 bytes in all with alignment after the last field
    // would give 16, so the bound is checked again here.
    if (at > walk.size)
    {
        walk.error = std::string("field '") + node.Name() + "' runs past the object's bytes";
        return false;
    }
    return true;
}
} // namespace

bool RewriteReferences(const TypeTree& tree, uint8_t* bytes, size_t size, ReferenceResolver resolve, void* context,
                       std::string& error)
{
    ReferenceWalk walk{bytes, size, resolve, context, error};
    size_t at = 0;
    if (!Walk(walk, tree.Root(), at, 0))
        return false;
    // Bytes left over mean that tree and data disagree, so references may have been sought at the
    // wrong offsets.
    if (at != size)
    {
        error = "the object's bytes do not follow its type tree (" + std::to_string(at) + " of " +
                std::to_string(size) + " bytes walked)";
        return false;
    }
    return true;
}

// DataFile --------------------------------------------------------------------------------

DataFile::DataFile(std::string name, ObjectPlacement& placement, std::string referenceName)
    : m_Name(std::move(name)), m_ReferenceName(referenceName.empty() ? m_Name : std::move(referenceName)),
      m_Placement(placement)
{
}

bool DataFile::Add(Object& object, int64_t pathID)
{
    // Put comes last because it is the step that records something: a zero or taken path ID is
    // refused before the placement changes.
    if (pathID == 0 || m_Entries.count(pathID) != 0 || !m_Placement.Put(object, *this, pathID))
        return false;
    m_Entries[pathID].object = &object;
    return true;
}

bool DataFile::AddScriptComponent(Object& component, int64_t pathID, const Object& script, bool enabled,
                                  const ScriptFields& fields, const std::string& name)
{
    // Add makes the entry and refuses bad or taken IDs; the script's details are filled in only
    // after it succeeds.
    if (!Add(component, pathID))
        return false;
    Entry& entry = m_Entries[pathID];
    entry.script = true;
    entry.scriptInstanceID = script.GetInstanceID();
    entry.enabled = enabled;
    entry.name = name;
    entry.fields = fields;
    // One script component is enough to change how the writer for the whole file is set up in
    // Write.
    m_HoldsScripts = true;
    return true;
}

bool DataFile::SetScriptFields(const Object& component, const ScriptFields& fields)
{
    // Finds the entry by the object's address. An object added without a script does not match,
    // and the result is then false.
    for (auto& [pathID, entry] : m_Entries)
        if (entry.object == &component && entry.script)
        {
            entry.fields = fields;
            return true;
        }
    return false;
}

std::vector<Object*> DataFile::Objects() const
{
    // The entries are ordered by path ID, so the list is in rising path order, not in the order of
    // adding.
    std::vector<Object*> objects;
    for (const auto& [pathID, entry] : m_Entries)
        objects.push_back(entry.object);
    return objects;
}

int64_t DataFile::NextPathID() const
{
    // One past the highest ID in use, but never below kFirstObjectPathID, so a file holding only
    // scripts at low IDs still starts its objects there. Gaps lower down are not filled.
    return m_Entries.empty() ? kFirstObjectPathID : std::max(kFirstObjectPathID, m_Entries.rbegin()->first + 1);
}

int64_t DataFile::NextScriptPathID() const
{
    // Path ID 1 is the preload table's in an assets file.
    int64_t next = 2;
    while (m_Entries.count(next) != 0)
        ++next;
    // Scripts use the range below the ordinary objects. When it is full the result is 0, which Add
    // refuses.
    return next < kFirstObjectPathID ? next : 0;
}

namespace
{
// The state behind the resolver's plain `void*`. It lives for one Write call, and `externals`
// remembers the file ID given to each other file.
struct FileContext
{
    const DataFile* file;
    const ObjectPlacement* placement;
    SerializedFileWriter* writer;
    std::map<const DataFile*, int32_t>* externals;
};

bool ResolveInFile(void* context, int32_t instanceID, LocalReference& out)
{
    FileContext& c = *static_cast<FileContext*>(context);
    const ObjectPlacement::Place* place = c.placement->Find(instanceID);
    if (place == nullptr)
        return false;
    out.pathID = place->pathID;
    if (place->file == c.file)
    {
        out.fileID = 0;
        return true;
    }
    // Another file is registered at the first reference to it and then reused, so many references
    // to one file give a single external entry.
    auto known = c.externals->find(place->file);
    if (known == c.externals->end())
    {
        FileIdentifier identifier;
        identifier.pathName = place->file->ReferenceName();
        known = c.externals->emplace(place->file, c.writer->AddExternal(identifier)).first;
    }
    out.fileID = known->second;
    return true;
}
} // namespace

bool DataFile::Write(const std::string& folder, std::string& error) const
{
    SerializedFileWriter writer(!m_HoldsScripts);
    writer.SetVersionString("5.3.5p8");
    std::map<const DataFile*, int32_t> externals;
    FileContext context{this, &m_Placement, &writer, &externals};
    for (const auto& [pathID, entry] : m_Entries)
    {
        Object& object = *entry.object;
        if (entry.script)
        {
            // The component's own fields as the script component stores them, then the
            // script's.
            ScriptFields stored;
            // An object that is not a component, such as the GUI skin, has no game object and
            // stores a null reference in its place.
            const Object* gameObject = nullptr;
            if (const Component* component = dynamic_cast<const Component*>(&object))
                gameObject = component->GetGameObjectPtr();
            stored.Reference(gameObject).Bool(entry.enabled);
            stored.Reference(nullptr).Text(entry.name);
            std::vector<uint8_t> bytes = stored.Bytes();
            // The second reference is the script's, which ScriptFields cannot name: a
            // script asset is not a scene object.
            std::vector<std::pair<size_t, int32_t>> slots = stored.ReferenceSlots();
            // The script's slot is the last one only at this moment; the script's own slots are
            // appended below, so this line must come before them.
            slots.back().second = entry.scriptInstanceID;
            const size_t base = bytes.size();
            bytes.insert(bytes.end(), entry.fields.Bytes().begin(), entry.fields.Bytes().end());
            // Offsets in the script's fields count from their own start and are moved by `base`.
            // With the name "GameSkin" the head is 12 + 4 + 12 + 12 = 40 bytes, so a reference at
            // 0 ends up at 40. The head ends with Text, which pads, so the fields keep their
            // alignment.
            for (const auto& [offset, instanceID] : entry.fields.ReferenceSlots())
                slots.emplace_back(base + offset, instanceID);
            for (const auto& [offset, instanceID] : slots)
            {
                LocalReference local;
                if (instanceID != 0 && !ResolveInFile(&context, instanceID, local))
                {
                    error = m_Name + ": script component " + std::to_string(pathID) +
                            " refers to an object that has no place in the player data";
                    return false;
                }
                std::memcpy(bytes.data() + offset, &local.fileID, 4);
                std::memcpy(bytes.data() + offset + 4, &local.pathID, 8);
            }
            // The loop above passes over an ID of 0, so the script's place is asked for on its
            // own: the script type below needs one.
            const ObjectPlacement::Place* script = m_Placement.Find(entry.scriptInstanceID);
            if (script == nullptr)
            {
                error = m_Name + ": the script of component " + std::to_string(pathID) + " has no place";
                return false;
            }
            LocalReference scriptPlace;
            ResolveInFile(&context, entry.scriptInstanceID, scriptPlace);
            const int16_t scriptType = writer.AddScriptType(scriptPlace.fileID, scriptPlace.pathID);
            writer.AddObjectData(pathID, kSerializedMonoBehaviourClassID, kSerializedMonoBehaviourClassID, scriptType, bytes.data(),
                                 bytes.size());
            continue;
        }

        TypeTree tree(kMemTypeTree);
        // The tree describes the stored layout, while the bytes written below still hold instance
        // IDs. RewriteReferences brings the two together and fails if their lengths differ.
        BuildObjectTypeTree(object, tree, kTransferFileReferences);
        if (*tree.Root().Type() == '\0')
        {
            error = m_Name + ": an object of class '" + object.GetClassName() + "' stores no fields";
            return false;
        }
        BlockMemoryCacheWriter block(kMemTempAlloc);
        WriteObjectToMemory(object, block, kTransferNone);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        block.CopyTo(bytes);
        std::string why;
        if (!RewriteReferences(tree, bytes.data(), bytes.size(), &ResolveInFile, &context, why))
        {
            error = m_Name + ": object " + std::to_string(pathID) + " of class '" + object.GetClassName() + "': " + why;
            return false;
        }
        // A class is registered once, with the tree of its first object in path order; later
        // objects of the class share it.
        if (!writer.HasType(object.GetClassID()))
            writer.AddType(object.GetClassID(), &tree);
        writer.AddObjectData(pathID, object.GetClassID(), object.GetClassID(), -1, bytes.data(), bytes.size());
    }
    const std::string path = folder + "/" + m_Name;
    std::error_code ignored;
    // The name may contain folders, so the parent is made first. An error here is ignored because
    // the write below then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // The file is written only after every entry has succeeded, so an earlier failure returns
    // without reaching this step.
    if (!writer.WriteToFile(path.c_str()))
    {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
