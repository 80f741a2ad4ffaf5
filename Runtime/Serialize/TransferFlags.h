#pragma once

#include <cstdint>

// Option word of every transfer, set by whoever starts it.
enum TransferFlags : int32_t
{
    kTransferNone = 0,
    // References travel as (file index, identifier in file) of the serialized file;
    // when clear a reference travels as (instance ID, 0).
    kTransferFileReferences = 0x1,
    // While building a type tree, nodes flagged kMetaNoIndexWhenAsked get no index.
    kTransferNoIndexForFlaggedNodes = 0x20,
    kTransferSerializedFileOptions = 0x100,
    // The stream's byte order is not the machine's.
    kTransferSwapByteOrder = 0x200,
    kTransferTreeForComparison = 0x2000,
    // Cloning: a component skips its game object, a game object its component list.
    kTransferCloning = 0x4000,
    // Reading on the loading thread: references to direct pointers are resolved with
    // the persistent manager's locked find-or-load.
    kTransferOnLoadingThread = 0x800000,
    // The file is a built-in resource file.
    kTransferBuiltinResources = 0x1000000,
    kTransferCloneReadBack = 0x10000000,
};

// Per-field flags, stored in the field's type-tree node. A child inherits its parent's
// flags (all but kMetaChildAligns).
enum TransferMetaFlags : uint32_t
{
    kMetaNone = 0,
    kMetaHidden = 0x1,
    kMetaNotEditable = 0x10,
    kMetaStrongReference = 0x40,
    kMetaCheckBox = 0x100,
    kMetaIntegerAsBool = 0x800,
    kMetaNoIndexWhenAsked = 0x1000,
    // The stream is padded to a multiple of 4 after this field.
    kMetaAlignAfter = 0x4000,
    // Some child of this node is followed by such padding.
    kMetaChildAligns = 0x8000,
    kMetaBit16 = 0x10000,
    // The node holding a float vector, quaternion or float colour value (carried, not
    // interpreted).
    kMetaVectorValue = 0x200000,
    kMetaBit22 = 0x400000,
    kMetaBit23 = 0x800000,
    kMetaBit26 = 0x4000000,
};

// The platform the program runs on, as a write target.
constexpr int32_t kCurrentBuildTarget = -2;
