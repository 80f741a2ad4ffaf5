#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

namespace
{
// Little-endian stream form, built by hand.
struct StreamBuilder
{
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);

    void Int(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
    void Float(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        Int(bits);
    }
    void Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void String(const char* text)
    {
        Int(static_cast<int32_t>(std::strlen(text)));
        for (const char* c = text; *c != '\0'; ++c)
            bytes.push_back(static_cast<uint8_t>(*c));
        Pad();
    }
    // One axis in the stored field order.
    void Axis(const char* name, const char* negative, const char* positive, float gravity, float dead,
              float sensitivity, bool snap, bool invert, int32_t type, int32_t axis, int32_t joyNum)
    {
        String(name);
        String("desc");
        String("");
        String(negative);
        String(positive);
        String("");
        String("");
        Float(gravity);
        Float(dead);
        Float(sensitivity);
        bytes.push_back(snap ? 1 : 0);
        bytes.push_back(invert ? 1 : 0);
        Pad();
        Int(type);
        Int(axis);
        Int(joyNum);
    }
};
// The fields of a stored manager, for writing data of another version.
struct StoredAxes
{
    dynamic_array<InputAxis> axes = dynamic_array<InputAxis>(kMemTempAlloc);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(axes, "m_Axes", kMetaIntegerAsBool);
    }
};
} // namespace

TEST_F(InputManagerTest, StreamLayoutIsTheStoredForm)
{
    manager->GetAxes().clear();
    InputAxis entry("Tilt");
    entry.descriptiveName = "desc";
    entry.negativeButton = StringToKey("left");
    entry.positiveButton = StringToKey("joystick 3 button 7");
    entry.gravity = 2.0f;
    entry.dead = 0.25f;
    entry.sensitivity = 4.0f;
    entry.snap = true;
    entry.invert = false;
    entry.type = kAxisJoystick;
    entry.axis = 5;
    entry.joyNum = 3;
    manager->GetAxes().push_back(entry);

    StreamBuilder expected;
    expected.Int(1);
    expected.Axis("Tilt", "left", "joystick 3 button 7", 2.0f, 0.25f, 4.0f, true, false, 2, 5, 3);
    const dynamic_array<uint8_t> written = WriteFields(*manager);
    ASSERT_EQ(expected.bytes.size(), written.size());
    EXPECT_EQ(0, std::memcmp(expected.bytes.data(), written.data(), written.size()));
}

TEST_F(InputManagerTest, AxesRoundTripAndAnswerByName)
{
    InputAxis custom("Throttle");
    custom.descriptiveName = "Go";
    custom.descriptiveNegativeName = "Stop";
    custom.positiveButton = StringToKey("page up");
    custom.negativeButton = StringToKey("page down");
    custom.altPositiveButton = StringToKey("joystick 11 button 19");
    custom.altNegativeButton = StringToKey("[+]");
    custom.gravity = 7.5f;
    custom.dead = 0.3f;
    custom.sensitivity = 2.5f;
    custom.snap = true;
    custom.invert = true;
    custom.axis = 4;
    custom.joyNum = 9;
    manager->GetAxes().push_back(custom);
    const dynamic_array<uint8_t> bytes = WriteFields(*manager);

    InputManager* copy = MakeOther();
    copy->GetAxes().clear();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    ASSERT_EQ(19u, copy->GetAxes().size());
    const InputAxis& read = copy->GetAxes()[18];
    EXPECT_STREQ("Throttle", read.GetName().c_str());
    EXPECT_EQ(custom.GetNameHash(), read.GetNameHash());
    EXPECT_STREQ("Go", read.descriptiveName.c_str());
    EXPECT_STREQ("Stop", read.descriptiveNegativeName.c_str());
    EXPECT_EQ(280, read.positiveButton);
    EXPECT_EQ(281, read.negativeButton);
    EXPECT_EQ(569, read.altPositiveButton);
    EXPECT_EQ(270, read.altNegativeButton);
    EXPECT_EQ(7.5f, read.gravity);
    EXPECT_EQ(0.3f, read.dead);
    EXPECT_EQ(2.5f, read.sensitivity);
    EXPECT_TRUE(read.snap);
    EXPECT_TRUE(read.invert);
    EXPECT_EQ(4, read.axis);
    EXPECT_EQ(9, read.joyNum);
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_STREQ(manager->GetAxes()[i].GetName().c_str(), copy->GetAxes()[i].GetName().c_str());
        EXPECT_EQ(manager->GetAxes()[i].positiveButton, copy->GetAxes()[i].positiveButton);
        EXPECT_EQ(manager->GetAxes()[i].altPositiveButton, copy->GetAxes()[i].altPositiveButton);
    }
    // The hashes were rebuilt on read: lookups by name work on the copy.
    copy->SetKeyState(StringToKey("page down"), true);
    copy->ProcessInput(0.1f);
    EXPECT_TRUE(copy->GetButtonDown("Throttle"));
    // Inverted: the negative key gives a positive raw value.
    EXPECT_EQ(1.0f, copy->GetAxisRaw("Throttle"));

    // A shorter stored list destroys the surplus axes.
    InputManager* small = MakeOther();
    small->GetAxes().resize(1);
    const dynamic_array<uint8_t> one = WriteFields(*small);
    ASSERT_TRUE(ReadFields(*copy, one));
    EXPECT_EQ(1u, copy->GetAxes().size());
}

TEST_F(InputManagerTest, StoredTypeTree)
{
    TypeTree tree;
    BuildObjectTypeTree(*manager, tree, 0);
    EXPECT_STREQ("InputManager", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    TypeTreeIterator axes = FindByPath(tree.Root(), "m_Axes");
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ("vector", axes.Type());
    EXPECT_EQ(kMetaIntegerAsBool, axes.GetNode().m_MetaFlag & kMetaIntegerAsBool);
    TypeTreeIterator axis = FindByPath(tree.Root(), "m_Axes.Array.data");
    ASSERT_FALSE(axis.IsNull());
    EXPECT_STREQ("InputAxis", axis.Type());
    EXPECT_EQ(3, axis.GetNode().m_Version);

    struct Field
    {
        const char* name;
        const char* type;
        uint32_t meta;
    };
    const Field fields[] = {
        {"m_Name", "string", 0},
        {"descriptiveName", "string", 0},
        {"descriptiveNegativeName", "string", 0},
        {"negativeButton", "string", 0x800},
        {"positiveButton", "string", 0x800},
        {"altNegativeButton", "string", 0x800},
        {"altPositiveButton", "string", 0x800},
        {"gravity", "float", 0},
        {"dead", "float", 0},
        {"sensitivity", "float", 0x800},
        {"snap", "bool", 0},
        {"invert", "bool", 0},
        {"type", "int", 0x800},
        {"axis", "int", 0},
        {"joyNum", "int", 0},
    };
    TypeTreeIterator child = axis.Children();
    for (const Field& field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(field.name, child.Name());
        EXPECT_STREQ(field.type, child.Type()) << field.name;
        // Children inherit the vector's flag, so only the set ones can be checked.
        if (field.meta != 0)
        {
            EXPECT_EQ(field.meta, child.GetNode().m_MetaFlag & 0x800) << field.name;
        }
        child = child.Next();
    }
    EXPECT_TRUE(child.IsNull());

    // Read back against its own tree.
    const dynamic_array<uint8_t> bytes = WriteFields(*manager);
    InputManager* copy = MakeOther();
    copy->GetAxes().clear();
    ReadFieldsWithTree(*copy, tree, bytes);
    EXPECT_EQ(18u, copy->GetAxes().size());
}

TEST_F(InputManagerTest, VersionOneDataGainsSubmitAndCancel)
{
    // The stored tree of a two-axis manager, claiming version 1.
    StoredAxes stored;
    stored.axes.push_back(InputAxis("Left"));
    stored.axes.push_back(InputAxis("Right"));
    stored.axes[1].positiveButton = StringToKey("x");

    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", "InputManager", nullptr, 0);
    build.SetVersion(1);
    stored.Transfer(build);
    build.EndTransfer();

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    stored.Transfer(write);
    write.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);

    ReadFieldsWithTree(*manager, tree, bytes);
    const dynamic_array<InputAxis>& axes = manager->GetAxes();
    ASSERT_EQ(5u, axes.size());
    const char* names[] = {"Left", "Right", "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(names[i], axes[i].GetName().c_str());
    EXPECT_EQ(StringToKey("x"), axes[1].positiveButton);
    EXPECT_EQ(StringToKey("escape"), axes[4].positiveButton);

    // The same data as version 2 is taken as it stands.
    TypeTree current;
    TypeTreeBuildTransfer buildCurrent(current, 0);
    buildCurrent.BeginTransfer("Base", "InputManager", nullptr, 0);
    buildCurrent.SetVersion(2);
    stored.Transfer(buildCurrent);
    buildCurrent.EndTransfer();
    ReadFieldsWithTree(*manager, current, bytes);
    EXPECT_EQ(2u, manager->GetAxes().size());
}

TEST_F(InputManagerTest, UntrustedStoredValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    StreamBuilder data;
    data.Int(2);
    // Unknown and differently cased key names become "none"; non-finite numbers fall
    // back to a new axis's values.
    data.Axis("Bad", "Left", "no such key", nan, inf, -inf, false, false, 0, 0, 0);
    // A bool byte other than 0 or 1, an unknown type and a joystick out of range.
    data.Axis("Odd", "", "space", 1.0f, 0.5f, 2.0f, false, false, 9, 99, 400);
    data.bytes[data.bytes.size() - 16] = 7; // the "snap" byte of the second axis
    ASSERT_TRUE(ReadFields(*manager, data.bytes));
    const dynamic_array<InputAxis>& axes = manager->GetAxes();
    ASSERT_EQ(2u, axes.size());
    EXPECT_EQ(kKeyNone, axes[0].negativeButton);
    EXPECT_EQ(kKeyNone, axes[0].positiveButton);
    EXPECT_EQ(0.0f, axes[0].gravity);
    EXPECT_FLOAT_EQ(0.001f, axes[0].dead);
    EXPECT_FLOAT_EQ(0.1f, axes[0].sensitivity);
    EXPECT_TRUE(axes[1].snap);
    EXPECT_EQ(32, axes[1].positiveButton);

    manager->SetKeyState(32, true);
    manager->SetJoystickPosition(1, 0, 1.0f);
    manager->ProcessInput(0.1f);
    EXPECT_EQ(0.0f, manager->GetAxis("Bad"));
    EXPECT_FALSE(std::isnan(manager->GetAxis("Odd")));
    EXPECT_EQ(0.0f, manager->GetAxis("Odd"));

    // A count the bytes cannot hold is refused before anything is allocated.
    StreamBuilder huge;
    huge.Int(0x7fffffff);
    huge.Axis("Only", "", "", 0, 0, 0, false, false, 0, 0, 0);
    EXPECT_FALSE(ReadFields(*manager, huge.bytes));
    EXPECT_LE(manager->GetAxes().size(), 1u);
    StreamBuilder negative;
    negative.Int(-5);
    ReadFields(*manager, negative.bytes);
    EXPECT_TRUE(manager->GetAxes().empty());
}

TEST_F(InputManagerTest, ManagersFileRoundTrip)
{
    // As stored in the managers file: the input manager at local identifier 2.
    manager->GetAxes().resize(2);
    manager->GetAxes()[1].SetName("Brake");
    manager->GetAxes()[1].negativeButton = StringToKey("joystick 4 button 2");
    SerializedFileWriter writer;
    writer.AddObject(2, *manager);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.WriteToBuffer(bytes);

    SerializedFile* file = CreateSerializedFile();
    CacheReaderBase* cache = TALVO_NEW(MemoryCacheReader, kMemFile)(bytes.data(), bytes.size());
    ASSERT_EQ(0, file->InitializeReadFromCache(cache, ResourceImageGroup(), 0));
    EXPECT_EQ(InputManager::kClassID, file->GetClassIDOfObject(2));
    InputManager* loaded = MakeOther();
    file->ReadObject(2, false, false, *loaded);
    file->Release();

    ASSERT_EQ(2u, loaded->GetAxes().size());
    EXPECT_STREQ("Horizontal", loaded->GetAxes()[0].GetName().c_str());
    EXPECT_EQ(StringToKey("right"), loaded->GetAxes()[0].positiveButton);
    EXPECT_STREQ("Brake", loaded->GetAxes()[1].GetName().c_str());
    EXPECT_EQ(412, loaded->GetAxes()[1].negativeButton);
    loaded->SetKeyState(412, true);
    EXPECT_TRUE(loaded->GetButtonDown("Brake"));
}
