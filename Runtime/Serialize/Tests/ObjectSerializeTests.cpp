/*
 * Drives a complete engine object through the operations that its single Transfer description
 * provides: writing to memory, reading back, building a type tree, reading against that tree,
 * remapping references and collecting strong ones. The fixture starts the object model, registers
 * Holder and takes everything down again after each test, destroying the objects that are still
 * loaded. Make creates Holders through the class registry, so the tests need the registration in
 * SetUp to have run. The first test passes one set of bytes through the operations in turn, and
 * the second follows references around a cycle.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Serialize/ObjectSerialize.h"

namespace serialize_test
{
// An engine object that describes its fields once for all six transfer kinds.
class Holder : public Object
{
    TALVO_OBJECT_CLASS(Holder, Object, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Holder(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t m_Value = 0;
    EngineString m_Label;
    PPtr<Holder> m_Strong;
    PPtr<Holder> m_Weak;
    std::vector<PPtr<Holder>> m_Children;
    Holder* m_Direct = nullptr;
};

template <class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    // The fields of the base class come first in the stream. Readers and the tree builder run this
    // same function, so the order stays in step between them.
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Label, "m_Label");
    // Text can have any length: the 6 characters of "source" would leave the reference after it
    // two bytes off a multiple of 4 if the text began on one.
    transfer.Align();
    transfer.Transfer(m_Strong, "m_Strong", kMetaStrongReference);
    // Differs from m_Strong just by the missing kMetaStrongReference, which is what keeps its
    // target out of the collected set.
    transfer.Transfer(m_Weak, "m_Weak");
    transfer.Transfer(m_Children, "m_Children", kMetaStrongReference);
    // A raw pointer goes through the same call as a PPtr and is restored to the same object when
    // read.
    transfer.Transfer(m_Direct, "m_Direct", kMetaStrongReference);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Holder)

namespace
{
class ObjectSerializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        // Registered between the two initialisation calls, since Make can create a Holder by class
        // ID only once the class is known.
        RegisterClassCallbacks(Holder::kClassID, &RegisterClass<Holder>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
    }
    void TearDown() override
    {
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        // The tests never destroy what Make returns. The loaded objects are gathered into a list
        // of their own first, so the destruction loop does not walk a collection that it changes,
        // and they go before the class callbacks and the object model are shut down.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }
    Holder* Make(int32_t value)
    {
        Holder* holder = static_cast<Holder*>(CreateObjectOfClass(Holder::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        holder->m_Value = value;
        return holder;
    }
};
} // namespace

TEST_F(ObjectSerializeTest, VirtualOperationsRunTheOneDescription)
{
    Holder* source = Make(5);
    Holder* target = Make(6);
    source->m_Label = "source";
    source->m_Strong = target;
    // The second child refers to source itself, so the copy must still name source's instance ID
    // and not its own.
    source->m_Children = {PPtr<Holder>(target), PPtr<Holder>(source)};
    source->m_Direct = target;

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*source, writer, kTransferCloning);
    Holder* copy = Make(0);
    EXPECT_TRUE(ReadObjectFromMemory(*copy, writer, kTransferCloning | kTransferCloneReadBack));
    EXPECT_EQ(copy->m_Value, 5);
    EXPECT_EQ(copy->m_Label, "source");
    EXPECT_EQ(static_cast<Holder*>(copy->m_Strong), target);
    ASSERT_EQ(copy->m_Children.size(), 2u);
    EXPECT_EQ(copy->m_Children[1].GetInstanceID(), source->GetInstanceID());
    EXPECT_EQ(copy->m_Direct, target);

    TypeTree tree;
    // Built with flags 0 although the bytes were written with kTransferCloning. Reading them
    // against this tree relies on Holder having the same layout under both.
    BuildObjectTypeTree(*source, tree, 0);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "Holder");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_Strong").Type(), "PPtr<Holder>");
    // Offsets of the fields inside the object are recorded; a field's parts are not
    // somewhere the object holds them.
    auto offsetIn = [source](const void* field) {
        return static_cast<int32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(source));
    };
    EXPECT_EQ(FindByPath(tree.Root(), "m_Value").ByteOffset(), offsetIn(&source->m_Value));
    EXPECT_EQ(FindByPath(tree.Root(), "m_Label").ByteOffset(), offsetIn(&source->m_Label));
    EXPECT_EQ(FindByPath(tree.Root(), "m_Strong.m_FileID").ByteOffset(), -1);

    // The same bytes read against the stored tree.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    MemoryCacheReader cache(bytes.data(), bytes.size());
    TypeTreeReadTransfer read;
    // Init returns the reader that InitRead is then called on, so the tree and the byte range are
    // both set before any field is read.
    read.Init(tree.Root(), 0, bytes.size(), 0, kMemBaseObject).InitRead(cache, 0, bytes.size());
    Holder* fromTree = Make(0);
    fromTree->ReadFieldsWithTypeTree(read);
    read.GetCachedReader().End();
    EXPECT_EQ(fromTree->m_Value, 5);
    EXPECT_EQ(fromTree->m_Label, "source");
    EXPECT_EQ(fromTree->m_Children.size(), 2u);
    EXPECT_EQ(fromTree->m_Direct, target);

    // A remap with write-back moves direct pointers too.
    struct ToSource : GenerateIDFunctor
    {
        int32_t to = 0;
        // An ID of 0 stays 0, so empty references are not turned into references to source.
        int32_t GenerateInstanceID(int32_t id, uint32_t) override { return id != 0 ? to : 0; }
    } functor;
    functor.to = source->GetInstanceID();
    PPtrRemapTransfer remap(0, &functor, true);
    fromTree->RemapPPtrs(remap);
    EXPECT_EQ(fromTree->m_Direct, source);
    EXPECT_EQ(static_cast<Holder*>(fromTree->m_Strong), source);
}

TEST_F(ObjectSerializeTest, StrongReferencesAreCollectedOnceThroughCycles)
{
    Holder* a = Make(1);
    Holder* b = Make(2);
    Holder* c = Make(3);
    Holder* weakOnly = Make(4);
    a->m_Strong = b;
    Holder* direct = Make(5);
    b->m_Direct = direct;
    // The chain runs from a to b, on to c and direct, and from c back to a. The null child must
    // add no 0 to the set, and a is expected in it as the starting object.
    b->m_Children = {PPtr<Holder>(c), PPtr<Holder>(nullptr)};
    c->m_Strong = a;
    a->m_Weak = weakOnly;
    c->m_Weak = weakOnly;

    std::set<int32_t> collected;
    CollectStrongReferences(*a, collected);
    EXPECT_EQ(collected, (std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID(), direct->GetInstanceID()}));
}
} // namespace serialize_test
