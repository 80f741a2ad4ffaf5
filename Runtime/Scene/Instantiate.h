#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

class Object;

// The record of one instantiation: which clone was made of which source. Pairs are
// appended while the clones are produced, then sorted by source ID for lookups.
class TempRemapTable
{
public:
    struct Pair
    {
        int32_t source;
        int32_t clone;
    };

    TempRemapTable() : m_Pairs(kMemTempAlloc) {}

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    void Add(int32_t source, int32_t clone) { m_Pairs.push_back(Pair{source, clone}); }
    void Sort();
    // The clone of a source, or 0 when the source was not copied. Needs Sort first.
    int32_t FindClone(int32_t source) const;

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    const Pair* begin() const { return m_Pairs.begin(); }
    const Pair* end() const { return m_Pairs.end(); }
    const Pair& operator[](size_t index) const { return m_Pairs[index]; }

private:
    dynamic_array<Pair> m_Pairs;
};

// Turns references to copied objects into references to their copies; every other
// reference stays as it is.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// A copy of the source (a component's or game object's whole game object with its
// components and children), named "<name>(Clone)", awake. Null when nothing was made.
Object* CloneSingleObject(Object* source);
// As CloneSingleObject, then placed at the world position and rotation.
Object* InstantiateSingleObject(Object* source, const Vector3f& position, const Quaternionf& rotation);
// Clones, renames and places, but wakes nothing: the table keeps the pairs and the
// caller runs AwakeClones itself.
Object* InstantiateSingleObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                       TempRemapTable& table);
// Hide flags cleared, then AwakeAfterLoad(4) on every clone in class-group order.
void AwakeClones(TempRemapTable& table);
// Produces the clones, copies their fields and redirects their references; returns the
// clone of source.
Object* CopyObjectsIntoClones(Object* source, TempRemapTable& table);
