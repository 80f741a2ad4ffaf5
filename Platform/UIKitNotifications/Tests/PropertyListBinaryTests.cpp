// The binary form of property lists: a file and its XML twin read alike, every damaged or
// hostile file is refused with its reason, and the fuzz entries of property lists and push
// payloads take their seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/UIKitNotifications/PropertyListBinary.h"
#include "Platform/UIKitNotifications/PropertyListXML.h"
#include "Platform/UIKitNotifications/Tests/Fuzz/PropertyListFuzzTarget.h"
#include "Platform/UIKitNotifications/Tests/Fuzz/PushPayloadFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace uikit;

namespace
{
// Holds each kind of value the two forms share, with the awkward ones among them: an integer of
// 2^32 that needs more than 32 bits, a character outside the 16-bit range, and empty containers
// and texts. The 26-letter text is too long for the four-bit count in a binary marker, so its
// length has to be written separately.
const char* const kTwin = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "  <key>CFBundleIdentifier</key><string>com.talvo3d.wood</string>\n"
                          "  <key>Orientations</key><array><string>Portrait</string><string/></array>\n"
                          "  <key>Style</key><integer>-2</integer>\n"
                          "  <key>Big</key><integer>4294967296</integer>\n"
                          "  <key>Scale</key><real>1.5</real>\n"
                          "  <key>Hidden</key><true/>\n"
                          "  <key>Shown</key><false/>\n"
                          "  <key>Built</key><date>2001-01-02T00:00:01Z</date>\n"
                          "  <key>Blob</key><data>AAEC/w==</data>\n"
                          "  <key>Text</key><string>p\xC3\xA4iv\xC3\xA4\xF0\x9F\x98\x80</string>\n"
                          "  <key>Long</key><string>abcdefghijklmnopqrstuvwxyz</string>\n"
                          "  <key>Empty</key><dict/>\n"
                          "</dict>\n</plist>\n";

// Gives null for a refused text and drops the reason, so a caller that needs the tree has to check
// it.
PropertyListRef Xml(const std::string& text)
{
    return ReadPropertyListXML(text.data(), text.size());
}

// Takes int so that a list can mix characters, values above 127 and computed values such as i + 1,
// which would be a narrowing error in a braced list of uint8_t. Each value keeps its low eight
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// A file of the given objects (each a byte string) with the top object 0, written by hand.
std::vector<uint8_t> File(const std::vector<std::vector<uint8_t>>& objects, int refBytes = 1, int offsetBytes = 1)
{
    // The reference size is only declared in the trailer: the object bytes must already hold
    // references of that width. The caller must also choose an offset size wide enough for the
    // last object, because higher bits are cut off.
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<size_t> offsets;
    for (const auto& object : objects)
    {
        // Offsets count from the start of the file, so the first object lies at 8, just after the
        // magic.
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const size_t table = out.size();
    // Writes each offset with its high byte first. With two bytes, 5012 (0x1394) becomes 0x13
    // 0x94.
    for (size_t offset : offsets)
        for (int i = offsetBytes; i-- > 0;)
            out.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    // The trailer is 32 bytes: six unused, the two sizes, then the object count, the top object
    // and the table's position as 8-byte big-endian numbers.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<uint8_t>(offsetBytes));
    out.push_back(static_cast<uint8_t>(refBytes));
    for (uint64_t value : {static_cast<uint64_t>(objects.size()), uint64_t{0}, static_cast<uint64_t>(table)})
        for (int i = 8; i-- > 0;)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}
} // namespace

TEST(PropertyListBinary, AFileAndItsXmlTwinReadAlike)
{
    PropertyListRef xml = Xml(kTwin);
    ASSERT_TRUE(xml);
    const std::vector<uint8_t> binary = WritePropertyListBinary(xml);
    ASSERT_TRUE(IsBinaryPropertyList(binary.data(), binary.size()));
    std::string error;
    PropertyListRef read = ReadPropertyList(binary.data(), binary.size(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(PropertyList::Equal(xml, read));
    EXPECT_EQ(read->Find("Text")->Text(), "p\xC3\xA4iv\xC3\xA4\xF0\x9F\x98\x80");
    // This is 2^32, which would come back as 0 if either direction cut it to 32 bits.
    EXPECT_EQ(read->Find("Big")->IntegerValue(), 4294967296);
    // One day and one second after the start of 2001.
    EXPECT_EQ(read->Find("Built")->DateSeconds(), 86401.0);
    EXPECT_FALSE(read->Find("Shown")->BoolValue());
    // Either form through the one entry; the XML one as before.
    PropertyListRef again = ReadPropertyList(reinterpret_cast<const uint8_t*>(kTwin), std::strlen(kTwin), &error);
    EXPECT_TRUE(PropertyList::Equal(xml, again));

    // As the platform writes them: an ASCII text, a small unsigned integer, a 4-byte real, a
    // text of UTF-16 units with a surrogate pair, a long data whose length follows its marker.
    std::vector<uint8_t> longData = Bytes({0x4F, 0x10, 20});
    longData.insert(longData.end(), 20, 0xAB);
    // The low half of a marker is a count or a size. 0xA5 is an array of five references; 0x11 is
    // a two-byte integer, and 0xFFFE must read as 65534 and not as -2; 0x22 is a real of 2^2
    // bytes, with 0x3FC00000 being 1.5. 0x63 counts three UTF-16 units, not characters: 'h' and
    // the pair D83D DE00, which together make U+1F600.
    const std::vector<uint8_t> file = File({Bytes({0xA5, 1, 2, 3, 4, 5}), Bytes({0x53, 'a', 'b', 'c'}),
                                            Bytes({0x11, 0xFF, 0xFE}), Bytes({0x22, 0x3F, 0xC0, 0x00, 0x00}),
                                            Bytes({0x63, 0x00, 'h', 0xD8, 0x3D, 0xDE, 0x00}), longData});
    PropertyListRef array = ReadPropertyListBinary(file.data(), file.size(), &error);
    ASSERT_TRUE(array) << error;
    ASSERT_EQ(array->Elements().size(), 5u);
    EXPECT_EQ(array->Elements()[0]->Text(), "abc");
    EXPECT_EQ(array->Elements()[1]->IntegerValue(), 65534);
    EXPECT_EQ(array->Elements()[2]->RealValue(), 1.5);
    EXPECT_EQ(array->Elements()[3]->Text(), "h\xF0\x9F\x98\x80");
    EXPECT_EQ(array->Elements()[4]->Bytes(), std::vector<uint8_t>(20, 0xAB));
}

TEST(PropertyListBinary, DamagedAndHostileFilesAreRefusedWithTheirReason)
{
    // The smallest useful file: objects at 8 and 10, the offset table at 12 and the trailer at 14,
    // 46 bytes in all. The cases derived from it change one byte, so just one check can refuse
    // them.
    const std::vector<uint8_t> good = File({Bytes({0xA1, 1}), Bytes({0x51, 'x'})});
    // The position counts from the start of the trailer: 7 is the reference size, 15 the low byte
    // of the object count and 23 the low byte of the top object's index.
    auto withTrailer = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[bytes.size() - 32 + at] = value;
        return bytes;
    };
    // The marker of an 8-byte real. The bits are copied out with memcpy and shifted, so the bytes
    // come out big-endian whatever the host's order.
    std::vector<uint8_t> nan = Bytes({0x23});
    const double notANumber = std::nan("");
    uint64_t bits = 0;
    std::memcpy(&bits, &notANumber, 8);
    for (int i = 8; i-- > 0;)
        nan.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    std::vector<uint8_t> farOffset = good;
    // The objects fill bytes 8 to 11, so an offset of 240 belongs to none of them.
    farOffset[farOffset.size() - 32 - 1] = 0xF0; // the second object's offset, into the table
    // The reason is compared word for word, so rewording a message in the reader means changing it
    // here. The array count is 2^63 - 1 and the text length 0x10000000, so both must be checked
    // against the file before memory is reserved for them. The 128-bit integer is 2^64, the first
    // value that no longer fits in 64 bits.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"no magic", Bytes({'b', 'p', 'l', 'i', 's', 't', '1', '5'}), "not a binary property list"},
        {"no trailer", Bytes({'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x08}), "too short for its trailer"},
        {"a zero reference size", withTrailer(7, 0), "bad offset or reference size"},
        {"more objects than the table holds", withTrailer(15, 200), "bad object count, top object or offset table"},
        {"a top object past the count", withTrailer(23, 9), "bad object count, top object or offset table"},
        {"an offset outside the objects", farOffset, "an object offset outside the objects"},
        {"a reference past the objects", File({Bytes({0xA1, 7})}), "a reference outside the objects"},
        {"an array holding itself", File({Bytes({0xA1, 0})}), "an object contains itself"},
        {"a count beyond the file", File({Bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}),
         "a count larger than the file"},
        {"a text beyond the file", File({Bytes({0x5F, 0x12, 0x10, 0, 0, 0, 'a'})}), "a text longer than the file"},
        {"data beyond the file", File({Bytes({0x4F, 0x11, 0x01, 0x00, 1})}), "data longer than the file"},
        {"a lone surrogate", File({Bytes({0x61, 0xDC, 0x00})}), "a text that is not UTF-16"},
        {"bad UTF-8", File({Bytes({0x72, 0xC3, 0x28})}), "a text that is not UTF-8"},
        {"ASCII above 127", File({Bytes({0x51, 0xE9})}), "an ASCII text with other characters"},
        {"a real that is no number", File({nan}), "a real or date that is not finite"},
        {"a null", File({Bytes({0x00})}), "a null or fill object"},
        {"a UID", File({Bytes({0x80, 1})}), "a kind of object the engine has no object for"},
        {"a number key", File({Bytes({0xD1, 1, 1}), Bytes({0x10, 5})}), "a dictionary key that is no text"},
        {"a 128-bit integer too large", File({Bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})}),
         "an integer beyond 64 bits"},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop, so a reason left by the previous case cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(ReadPropertyListBinary(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A chain of arrays each holding the next, deeper than the limit; and a wide array of
    // references to one object, more visits than the limit.
    std::vector<std::vector<uint8_t>> chain;
    // Objects 0 to 38 are arrays and object 39 is a true value. No object repeats along the way,
    // so the depth limit has to stop this one and not the check for cycles.
    for (int i = 0; i < 40; ++i)
        chain.push_back(i + 1 < 40 ? Bytes({0xA1, i + 1}) : Bytes({0x09}));
    std::string error;
    const std::vector<uint8_t> deep = File(chain);
    EXPECT_FALSE(ReadPropertyListBinary(deep.data(), deep.size(), &error));
    EXPECT_EQ(error, "nested deeper than the limit");
    std::vector<uint8_t> wide = Bytes({0xAF, 0x11, 0x13, 0x88}); // 5000 references to object 1
    for (int i = 0; i < 5000; ++i)
        wide.push_back(1);
    // The second object starts at 8 + 4 + 5000 = 5012, which needs two offset bytes.
    const std::vector<uint8_t> shared = File({wide, Bytes({0x09})}, 1, 2);
    EXPECT_FALSE(ReadPropertyListBinary(shared.data(), shared.size(), &error));
    EXPECT_EQ(error, "a count larger than the file");
    std::vector<uint8_t> many = Bytes({0xAF, 0x11, 0x0F, 0xA0}); // 4000 references, each counted
    for (int i = 0; i < 4000; ++i)
        many.push_back(1);
    // Each of the 4000 references leads to this array and its two elements. The file holds three
    // objects but unfolds to 1 + 4000 * 3 = 12001 visits, and it is the visits that are limited.
    std::vector<uint8_t> inner = Bytes({0xA2, 2, 2});
    const std::vector<uint8_t> fanned = File({many, inner, Bytes({0x09})}, 1, 2);
    EXPECT_FALSE(ReadPropertyListBinary(fanned.data(), fanned.size(), &error));
    EXPECT_EQ(error, "more objects than the limit");
}

// Seeds of both entries, then bounded mutations of them.
TEST(PropertyListBinary, SeedsAndMutationsThroughTheFuzzEntries)
{
    FuzzSeeds lists("Platform/UIKitNotifications", "PropertyList");
    lists.Add("info.plist", std::vector<uint8_t>(kTwin, kTwin + std::strlen(kTwin)));
    lists.Add("info.bplist", WritePropertyListBinary(Xml(kTwin)));
    FuzzSeeds payloads("Platform/UIKitNotifications", "PushPayload");
    // The "piece" entry beside "aps" gives the payload some user info, which is the part that the
    // push entry checks after parsing.
    const std::string push = "<plist><dict><key>aps</key><dict><key>alert</key><dict><key>body</key><string>Embers"
                             "</string><key>show-view</key><true/></dict><key>badge</key><integer>3</integer>"
                             "<key>sound</key><string>crackle.wav</string></dict><key>piece</key><string>birch"
                             "</string></dict></plist>";
    payloads.Add("alert.plist", std::vector<uint8_t>(push.begin(), push.end()));
    payloads.Add("alert.bplist", WritePropertyListBinary(Xml(push)));
    PropertyListFuzzInitialize();
    PushPayloadFuzzInitialize();
    for (const auto& seed : lists.Get())
        EXPECT_EQ(PropertyListFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    for (const auto& seed : payloads.Get())
        EXPECT_EQ(PushPayloadFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated. Both
    // mutations draw from this one generator; an extra draw anywhere changes every later input.
    std::mt19937 random(31);
    for (int round = 0; round < 400; ++round)
    {
        // Takes the seeds in turn and copies the bytes, so mutations do not pile up from round to
        // round.
        std::vector<uint8_t> input = lists.Get()[round % lists.Get().size()].second;
        // The length is given because the text contains a zero byte, where a std::string built
        // from the pointer alone would end. It must be updated along with the text: 11 plain
        // characters and 6 escaped bytes make 17.
        MutateFuzzInput(input, random, std::string("bplist00<>/\xA1\xD1\x5F\x13\x00\xFF", 17));
        // Zero also covers a refusal that gives its reason, so the same expectation holds for
        // whole and for damaged input.
        EXPECT_EQ(PropertyListFuzzOneInput(input.data(), input.size()), 0);
        std::vector<uint8_t> payload = payloads.Get()[round % payloads.Get().size()].second;
        MutateFuzzInput(payload, random, std::string("aps<>\xD1\x51\x00", 8));
        EXPECT_EQ(PushPayloadFuzzOneInput(payload.data(), payload.size()), 0);
    }
    EXPECT_TRUE(lists.WriteIfAsked());
    EXPECT_TRUE(payloads.WriteIfAsked());
}
