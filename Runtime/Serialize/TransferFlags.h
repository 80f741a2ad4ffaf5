#pragma once

#include <cstdint>

// Option word of every transfer, set by whoever starts it.
enum TransferFlags : int32_t
{
    kNoTransferFlags = 0,
    // References travel as (file index, identifier in file) of the serialized file;
    // when clear a reference travels as (instance ID, 0).
    kReadWriteFromSerializedFile = 0x1,
    // While building a type tree, nodes flagged kIgnoreWithTransferFlag get no index.
    kIgnoreMetaFlagIndexOnTypeTreeBuild = 0x20,
    kSerializedFileOptions = 0x100,
    // The stream's byte order is not the machine's.
    kSwapEndianess = 0x200,
    kBuildTypeTreeForComparison = 0x2000,
    // Cloning: a component skips its game object, a game object its component list.
    kPerformUnloadDependencyTracking = 0x4000,
    kIsCloningObject = 0x4000,
    // Reading on the loading thread: references to direct pointers are resolved with
    // the persistent manager's locked find-or-load.
    kLoadAndUnloadAssetsDuringBuild = 0x800000,
    kThreadedSerialization = 0x800000,
    // The file is a built-in resource file.
    kIsBuiltinResourcesFile = 0x1000000,
    kReadCloneBack = 0x10000000,
};

// Per-field flags, stored in the field's type-tree node. A child inherits its parent's
// flags (all but kAnyChildUsesAlignBytesFlag).
enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    kHideInEditorMask = 0x1,
    kNotEditableMask = 0x10,
    kStrongPPtrMask = 0x40,
    kEditorDisplaysCheckBoxMask = 0x100,
    kTreatIntegerValueAsBoolean = 0x800,
    kIgnoreWithTransferFlag = 0x1000,
    // The stream is padded to a multiple of 4 after this field.
    kAlignBytesFlag = 0x4000,
    // Some child of this node is followed by such padding.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    kIgnoreInMetaFiles = 0x10000,
    kTransferAsArrayEntryNameInMetaFiles = 0x400000,
    kTransferUsingFlowMappingStyle = 0x800000,
    kGenerateBitwiseDifferences = 0x4000000,
};

// The platform the program runs on, as a write target.
constexpr int32_t kCurrentBuildTarget = -2;
