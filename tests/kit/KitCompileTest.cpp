// Containers compiled from Intel HEX files.
#include "KitTestSupport.h"
#include "../support/OddFiles.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kittest;

namespace {

class KitCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        cb.sourceFile = u"fw.hex";
        cb.containerFile = u"fw.acy";
        loader = OpenAVRootloader(&cb);
        // The loader only exists once OpenAVRootloader has returned, so the callbacks are handed
        // it afterwards and cannot use it during the open.
        cb.loader = loader;
    }
    void TearDown() override { loader->Release(); }

    WorkDir dir;
    FakeCallbacks cb;
    IAVRootloader *loader = nullptr;
};

// Traced addresses: a lands at 0x100..0x113 under segment 0; linear 0x0001 moves the base to
// 0x10000 for b at 0x10000..0x10007; segment 0x1000 times 16 gives the same base, so c lands at
// 0x10020..0x10024.
TEST_F(KitCompile, WritesHeaderImageAndChecksum)
{
    const std::vector<uint8_t> a = pattern(20, 1), b = pattern(8, 2), c = pattern(5, 3);
    std::string hex;
    hex += hexRecord(0x02, 0, {0x00, 0x00});
    hex += hexRecord(0x00, 0x0100, std::vector<uint8_t>(a.begin(), a.begin() + 16));
    hex += hexRecord(0x00, 0x0110, std::vector<uint8_t>(a.begin() + 16, a.end()));
    hex += hexRecord(0x03, 0, {0, 0, 0, 0});
    hex += "\r\n";                                     // blank lines are skipped
    hex += hexRecord(0x04, 0, {0x00, 0x01});           // linear: 0x10000
    hex += hexRecord(0x00, 0x0000, b);
    hex += hexRecord(0x02, 0, {0x10, 0x00});           // segment 0x1000: 0x10000 again
    hex += hexRecord(0x00, 0x0020, c);
    hex += hexRecord(0x05, 0, {0, 0, 0, 0});
    hex += hexRecord(0x01, 0, {});
    hex += hexRecord(0x00, 0x0000, {0xEE});            // after the end: ignored
    writeFile("fw.hex", hex);

    loader->CompileContainer(-1, -1);

    // The image runs from the lowest address, 0x100, to one past the highest, 0x10025, so it holds
    // 0xFF25 bytes, and the gaps between records stay 0xFF.
    std::vector<uint8_t> image(0x10025 - 0x100, 0xFF);
    std::copy(a.begin(), a.end(), image.begin());
    std::copy(b.begin(), b.end(), image.begin() + (0x10000 - 0x100));
    std::copy(c.begin(), c.end(), image.begin() + (0x10020 - 0x100));
    EXPECT_EQ(readFile("fw.acy"), containerBytes(0x100, image));
    ASSERT_FALSE(cb.log.empty());
    // The size is written in decimal and the start address as six hex digits.
    EXPECT_EQ(cb.log.back(), "Container fw.acy written: " + std::to_string(image.size())
                                 + " bytes from address 0x000100");
    EXPECT_TRUE(cb.modes.empty()) << "compiling does not change the mode";
}

TEST_F(KitCompile, BadHexFilesAreRefused)
{
    std::string badChecksum = hexRecord(0x00, 0x0010, {1, 2, 3, 4});
    badChecksum[badChecksum.size() - 3] ^= 0x01; // last checksum digit
    const std::string data = hexRecord(0x00, 0, {9, 8, 7});
    const std::string end = hexRecord(0x01, 0, {});
    // The longest record there is, with text behind it past any record's length.
    std::string longest = hexRecord(0x00, 0, std::vector<uint8_t>(255, 0x11));
    // Dropping the record's last two characters, its CRLF, puts " junk" on the same line as a
    // complete 255-byte record.
    longest.resize(longest.size() - 2);
    const struct {
        const char *name;
        std::string text; // empty: no file
        const char *reason;
    } cases[] = {
        {"record checksum", data + badChecksum + end, "fw.hex line 2: checksum error"},
        {"not hex", data + ":0300000009G807E5\r\n" + end, "fw.hex line 2: not a HEX record"},
        {"no colon", "0300000009080700\r\n" + end, "fw.hex line 1: not a HEX record"},
        {"count mismatch", ":0400000009080700\r\n" + end, "line 1: record length does not match"},
        {"unknown type", data + hexRecord(0x07, 0, {}) + end, "line 2: unknown record type 07"},
        {"no end record", data, "fw.hex: no end-of-file record"},
        {"no data", end, "fw.hex: no data records"},
        {"missing file", "", "Cannot open the HEX file fw.hex"},
        // Two records give address 0 the values 1 and 2.
        {"two values for one address", ":0100000001FE\r\n:0100000002FD\r\n" + end,
         "fw.hex line 2: a different value for address 0x000000"},
        {"overlap with a different value",
         hexRecord(0x00, 0x10, {1, 2, 3, 4}) + hexRecord(0x00, 0x12, {3, 9}) + end,
         "fw.hex line 2: a different value for address 0x000013"},
        {"line longer than any record", ":" + std::string(600, '0') + "\r\n" + end,
         "fw.hex line 1: not a HEX record"},
        {"a whole record, then more text", longest + " junk\r\n" + end, "fw.hex line 1: not a HEX record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing fw.hex first means the case with empty text has no file, and nothing from the
        // previous case is read again.
        std::filesystem::remove("fw.hex");
        if (!c.text.empty())
            writeFile("fw.hex", c.text);
        // Clearing the log makes back() this case's last message and not an earlier one.
        cb.log.clear();
        loader->CompileContainer(-1, -1);
        ASSERT_FALSE(cb.log.empty());
        EXPECT_NE(cb.log.back().find("Compile failed: "), std::string::npos) << cb.log.back();
        // The reason is searched for and not compared whole, so reasons given without the file
        // name's prefix still match.
        EXPECT_NE(cb.log.back().find(c.reason), std::string::npos) << cb.log.back();
        EXPECT_FALSE(std::filesystem::exists("fw.acy"));
    }
}

// Where the bytes of a record land: a table of HEX texts and the image they give.
TEST_F(KitCompile, EachByteAtItsOwnAddress)
{
    const std::string end = hexRecord(0x01, 0, {});
    // The longest record there is, with text behind it past any record's length.
    std::string longest = hexRecord(0x00, 0, std::vector<uint8_t>(255, 0x11));
    longest.resize(longest.size() - 2);
    const struct {
        const char *name;
        std::string text;
        uint32_t address;
        std::vector<uint8_t> image;
    } cases[] = {
        {"same value twice is harmless", ":0100000001FE\r\n:0100000001FE\r\n" + end, 0, {0x01}},
        {"overlap with the same values",
         hexRecord(0x00, 0x10, {1, 2, 3, 4}) + hexRecord(0x00, 0x12, {3, 4, 5}) + end, 0x10, {1, 2, 3, 4, 5}},
        {"records out of order",
         hexRecord(0x00, 0x14, {5, 6}) + hexRecord(0x00, 0x10, {1, 2}) + end, 0x10, {1, 2, 0xFF, 0xFF, 5, 6}},
        // Segment 0x1000 with offset 0xFFFE: the last two bytes wrap to the segment's start.
        {"segment offset wraps in its segment",
         hexRecord(0x02, 0, {0x10, 0x00}) + hexRecord(0x00, 0xFFFE, {1, 2, 3, 4}) + end, 0x10000,
         [] {
             std::vector<uint8_t> v(0x10000, 0xFF);
             v[0] = 3, v[1] = 4, v[0xFFFE] = 1, v[0xFFFF] = 2;
             return v;
         }()},
        // Linear addresses run on past 64 KByte.
        {"linear offset does not wrap",
         hexRecord(0x04, 0, {0x00, 0x01}) + hexRecord(0x00, 0xFFFE, {1, 2, 3, 4}) + end, 0x1FFFE, {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without removing fw.acy, a container left by the previous case could be compared in
        // place of this case's result.
        std::filesystem::remove("fw.acy");
        writeFile("fw.hex", c.text);
        cb.log.clear();
        loader->CompileContainer(-1, -1);
        ASSERT_FALSE(cb.log.empty());
        EXPECT_NE(cb.log.back().find("Container fw.acy written"), std::string::npos) << cb.log.back();
        EXPECT_EQ(readFile("fw.acy"), containerBytes(c.address, c.image));
    }
}

TEST_F(KitCompile, FolderGivenAsAFileCannotBeOpened)
{
    // A folder named as the HEX file gives the same message as a missing file.
    std::filesystem::create_directory("fw.hex");
    loader->CompileContainer(-1, -1);
    ASSERT_FALSE(cb.log.empty());
    EXPECT_EQ(cb.log.back(), "Compile failed: Cannot open the HEX file fw.hex");
    EXPECT_FALSE(std::filesystem::exists("fw.acy"));

    // fw.hex is still a folder here; only the container is read by UpdateFirmware.
    std::filesystem::create_directory("fw.acy");
    cb.log.clear();
    loader->UpdateFirmware(-1, -1);
    ASSERT_FALSE(cb.log.empty());
    EXPECT_EQ(cb.log.back(), "Update failed: Cannot open the container fw.acy");
    // An empty mode list shows that the refused update changed no mode.
    EXPECT_TRUE(cb.modes.empty());
}

// A HEX file or a container that is a named pipe, a link to /dev/zero or a sparse file of
// 1 GByte: refused at once with the reader's reason, nothing written, no connection.
TEST_F(KitCompile, FilesThatAreNoFilesOfTheirKindAreRefusedAtOnce)
{
    for (const oddfiles::Kind kind : oddfiles::All) {
        SCOPED_TRACE(oddfiles::Name(kind));
        // Only the sparse file is opened and then refused for its size; each other kind fails at
        // the open.
        const bool large = kind == oddfiles::Kind::Sparse1G;
        // fw.acy is removed first, so the check after compiling shows that this compile wrote
        // nothing.
        std::filesystem::remove("fw.acy");
        ASSERT_TRUE(oddfiles::Make("fw.hex", kind));
        // Peak memory and time are measured over both the compile and the update, so together they
        // must stay under 5 seconds and 100 MByte (100 * 1024 KByte).
        const long memoryBefore = oddfiles::PeakMemoryKb();
        const auto started = std::chrono::steady_clock::now();
        cb.log.clear();
        loader->CompileContainer(-1, -1);
        ASSERT_FALSE(cb.log.empty());
        EXPECT_EQ(cb.log.back(), large ? "Compile failed: fw.hex is too large for a HEX file"
                                       : "Compile failed: Cannot open the HEX file fw.hex");
        EXPECT_FALSE(std::filesystem::exists("fw.acy"));

        // The container is made of the same kind, so UpdateFirmware faces the same odd file that
        // the compile did.
        ASSERT_TRUE(oddfiles::Make("fw.acy", kind));
        cb.log.clear();
        loader->UpdateFirmware(-1, -1);
        ASSERT_FALSE(cb.log.empty());
        EXPECT_EQ(cb.log.back(), large ? "Update failed: fw.acy is too large for a container"
                                       : "Update failed: Cannot open the container fw.acy");
        EXPECT_TRUE(cb.modes.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_LT(oddfiles::PeakMemoryKb() - memoryBefore, 100 * 1024);
    }
}

} // namespace
