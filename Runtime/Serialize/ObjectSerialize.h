#pragma once

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

// Wiring of an object class's Transfer template to the six virtual field operations.
//
// In the class body (after TALVO_OBJECT_CLASS):
//     TALVO_DECLARE_OBJECT_SERIALIZE()
// and in its source file, after the Transfer template's definition:
//     TALVO_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
// Transfer calls Super::Transfer(transfer) first, then transfers the class's own fields.
// The type-tree kinds see the whole object as one root field "Base" of the class's type.

template <class T, class TransferFunction>
inline void TransferObjectRoot(T& object, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.BeginTransfer(CommonString(kCommonString_Base), T::GetClassNameStatic(), &object, 0);
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.BeginTransfer(CommonString(kCommonString_Base), T::GetClassNameStatic(), nullptr, true) ==
            TypeTreeReadTransfer::kNotFound)
            return;
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else
    {
        object.Transfer(transfer);
    }
}

#define TALVO_DECLARE_OBJECT_SERIALIZE()                                                                               \
public:                                                                                                                \
    template <class TransferFunction>                                                                                  \
    void Transfer(TransferFunction& transfer);                                                                         \
    void WriteFields(StreamWriteTransfer& transfer) override;                                                          \
    void ReadFields(StreamReadTransfer& transfer) override;                                                            \
    void RemapPPtrs(PPtrRemapTransfer& transfer) override;                                                             \
    void BuildTypeTree(TypeTreeBuildTransfer& transfer) override;                                                      \
    void ReadFieldsSwapped(SwappedStreamReadTransfer& transfer) override;                                              \
    void ReadFieldsWithTypeTree(TypeTreeReadTransfer& transfer) override;                                              \
                                                                                                                       \
private:

#define TALVO_IMPLEMENT_OBJECT_SERIALIZE(TYPE)                                                                         \
    void TYPE::WriteFields(StreamWriteTransfer& transfer) { TransferObjectRoot(*this, transfer); }                     \
    void TYPE::ReadFields(StreamReadTransfer& transfer) { TransferObjectRoot(*this, transfer); }                       \
    void TYPE::RemapPPtrs(PPtrRemapTransfer& transfer) { TransferObjectRoot(*this, transfer); }                        \
    void TYPE::BuildTypeTree(TypeTreeBuildTransfer& transfer) { TransferObjectRoot(*this, transfer); }                 \
    void TYPE::ReadFieldsSwapped(SwappedStreamReadTransfer& transfer) { TransferObjectRoot(*this, transfer); }         \
    void TYPE::ReadFieldsWithTypeTree(TypeTreeReadTransfer& transfer) { TransferObjectRoot(*this, transfer); }

// Builds the type tree of a live object: offsets of fields are recorded relative to the
// object (within its class's registered instance size).
void BuildObjectTypeTree(Object& object, TypeTree& tree, int32_t transferFlags);

// Writes the object's fields into a block writer (flags as given, platform the running one).
void WriteObjectToMemory(Object& object, BlockMemoryCacheWriter& writer, int32_t transferFlags);
// Reads the object's fields back from a block writer's blocks; answers false when the
// read left the written range or stopped short of its end.
bool ReadObjectFromMemory(Object& object, const BlockMemoryCacheWriter& writer, int32_t transferFlags);
