#include "Container.h"
#include "KitText.h"

#include "InputFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kit {

namespace {

constexpr char Magic[4] = {'I', 'X', 'A', 'C'};
constexpr uint16_t FormatVersion = 1;
constexpr size_t HeaderSize = 16;
constexpr uint16_t FlagEncrypted = 0x0001;

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void put32(std::vector<uint8_t> &v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }
void put16(std::vector<uint8_t> &v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A record holds at most 255 data bytes: ':' and 2 x (5 + 255) hex digits.
constexpr size_t MaxRecordChars = 1 + 2 * (5 + 255);

// Reads one line, up to LF; a longer line than any record is cut to one character
// more than a record can have, the rest of it skipped. `cut` tells whether anything but
// blanks was skipped: such a line is refused even where its kept part is a record.
bool readLine(std::istream &in, std::string &line, bool &cut)
{
    line.clear();
    cut = false;
    std::istream::int_type c;
    bool any = false;
    while ((c = in.get()) != std::istream::traits_type::eof()) {
        any = true;
        if (c == '\n')
            return true;
        if (line.size() <= MaxRecordChars)
            line.push_back(char(c));
        else if (c != ' ' && c != '\t' && c != '\r')
            cut = true;
    }
    return any;
}

// The whole file, or Failure: "Cannot open <what> <path>" for a file that is missing,
// unreadable or no regular file, "<path> is too large for <kind>" for one that is larger
// than its kind can be.
std::string readWhole(const std::string &path, uint64_t maxSize, const std::string &what, const std::string &kind)
{
    inputfile::Contents in = inputfile::Read(path, maxSize);
    switch (in.refusal) {
    case inputfile::Refusal::None: return std::move(in.bytes);
    case inputfile::Refusal::TooLarge: throw Failure(path + " is too large for " + kind);
    default: throw Failure("Cannot open " + what + " " + path);
    }
}

// An input stream over bytes held elsewhere, without a copy of them.
class HeldBytes : public std::streambuf {
public:
    explicit HeldBytes(std::string &bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

} // namespace

uint32_t crc32(const uint8_t *data, size_t count, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

FirmwareImage readContainer(const std::string &path)
{
    std::string bytes = readWhole(path, MaxContainerFileSize, "the container", "a container");
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());
    bytes = {};
    return parseContainer(file, path);
}

FirmwareImage parseContainer(const std::vector<uint8_t> &file, const std::string &path)
{
    if (file.size() > HeaderSize + MaxImageSize + 4)
        throw Failure(path + " is too large for a container");
    if (file.size() < HeaderSize + 4 || std::memcmp(file.data(), Magic, 4) != 0)
        throw Failure(path + " is not a firmware container");
    if (get16(&file[4]) != FormatVersion)
        throw Failure(path + ": container version " + std::to_string(get16(&file[4])) + " is not supported");
    const uint32_t length = get32(&file[12]);
    if (length == 0 || length > MaxImageSize || file.size() != HeaderSize + size_t(length) + 4)
        throw Failure(path + ": container is damaged (wrong length)");
    if (crc32(file.data(), HeaderSize + length) != get32(&file[HeaderSize + length]))
        throw Failure(path + ": container checksum error");
    if (get16(&file[6]) & FlagEncrypted)
        throw Failure(path + ": encrypted containers are not supported");
    FirmwareImage image;
    image.address = get32(&file[8]);
    image.bytes.assign(file.begin() + HeaderSize, file.begin() + long(HeaderSize + length));
    return image;
}

void writeContainer(const std::string &path, const FirmwareImage &image)
{
    std::vector<uint8_t> file(Magic, Magic + 4);
    put16(file, FormatVersion);
    put16(file, 0);
    put32(file, image.address);
    put32(file, uint32_t(image.bytes.size()));
    file.insert(file.end(), image.bytes.begin(), image.bytes.end());
    put32(file, crc32(file.data(), file.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw Failure("Cannot write the container " + path);
    out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out)
        throw Failure("Cannot write the container " + path);
}

FirmwareImage readIntelHex(const std::string &path)
{
    std::string bytes = readWhole(path, MaxHexFileSize, "the HEX file", "a HEX file");
    HeldBytes held(bytes);
    std::istream in(&held);
    return parseIntelHex(in, path);
}

FirmwareImage parseIntelHex(std::istream &in, const std::string &path)
{
    // Each data record becomes one or two pieces of contiguous addresses (two when it
    // wraps at the end of its 64 KByte segment); they are placed once the span is known.
    struct Piece {
        uint32_t address;
        std::vector<uint8_t> bytes;
        int line;
    };
    std::vector<Piece> pieces;
    const auto place = [&pieces](uint64_t windowBase, uint64_t windowSize, uint64_t offset,
                                 const uint8_t *data, size_t count, int lineNo) {
        const size_t first = size_t(std::min<uint64_t>(count, windowSize - offset));
        pieces.push_back({uint32_t(windowBase + offset), {data, data + first}, lineNo});
        if (first < count)
            pieces.push_back({uint32_t(windowBase), {data + first, data + count}, lineNo});
    };

    // Segment mode (also before any address record): base + (offset mod 64 KByte);
    // linear mode (04): base + offset, modulo 4 GByte.
    bool linear = false;
    uint32_t base = 0;
    bool ended = false;
    std::string line;
    bool cut = false;
    int lineNo = 0;
    while (!ended && readLine(in, line, cut)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        const std::string where = path + " line " + std::to_string(lineNo) + ": ";
        if (cut || line[0] != ':' || line.size() % 2 != 1 || line.size() < 11 || line.size() > MaxRecordChars)
            throw Failure(where + "not a HEX record");
        std::vector<uint8_t> rec;
        for (size_t i = 1; i < line.size(); i += 2) {
            const int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
            if (hi < 0 || lo < 0)
                throw Failure(where + "not a HEX record");
            rec.push_back(uint8_t(hi << 4 | lo));
        }
        const size_t count = rec[0];
        if (rec.size() != count + 5)
            throw Failure(where + "record length does not match its byte count");
        uint8_t sum = 0;
        for (uint8_t b : rec)
            sum = uint8_t(sum + b);
        if (sum != 0)
            throw Failure(where + "checksum error");
        const uint32_t offset = uint32_t(rec[1]) << 8 | rec[2];
        const uint8_t type = rec[3];
        const uint8_t *data = rec.data() + 4;
        switch (type) {
        case 0x00:
            if (count == 0)
                break;
            if (linear)
                place(0, uint64_t(1) << 32, uint64_t(base) + offset, data, count, lineNo);
            else
                place(base, 0x10000, offset, data, count, lineNo);
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
            if (count != 2)
                throw Failure(where + "bad segment address record");
            base = (uint32_t(data[0]) << 8 | data[1]) << 4;
            linear = false;
            break;
        case 0x04:
            if (count != 2)
                throw Failure(where + "bad linear address record");
            base = (uint32_t(data[0]) << 8 | data[1]) << 16;
            linear = true;
            break;
        case 0x03:
        case 0x05:
            break; // start addresses do not go into FLASH
        default: {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", type);
            throw Failure(where + "unknown record type " + hex);
        }
        }
    }
    if (!ended)
        throw Failure(path + ": no end-of-file record");
    if (pieces.empty())
        throw Failure(path + ": no data records");
    uint32_t first = UINT32_MAX;
    uint64_t end = 0;
    for (const Piece &p : pieces) {
        first = std::min(first, p.address);
        end = std::max<uint64_t>(end, uint64_t(p.address) + p.bytes.size());
    }
    if (end - first > MaxImageSize)
        throw Failure(path + ": the image spans more than 16 MByte");

    // Every byte at its own address. The same value given twice is harmless; two
    // different values for one address leave no sound image.
    FirmwareImage image;
    image.address = first;
    image.bytes.assign(size_t(end - first), 0xFF);
    std::vector<bool> written(image.bytes.size(), false);
    for (const Piece &p : pieces) {
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            const size_t at = size_t(p.address - first) + i;
            if (written[at] && image.bytes[at] != p.bytes[i]) {
                char address[16];
                std::snprintf(address, sizeof address, "0x%06X", unsigned(first + at));
                throw Failure(path + " line " + std::to_string(p.line) + ": a different value for address "
                              + address + ", which an earlier record gave");
            }
            image.bytes[at] = p.bytes[i];
            written[at] = true;
        }
    }
    return image;
}

} // namespace kit
