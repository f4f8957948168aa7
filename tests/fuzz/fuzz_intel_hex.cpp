// The kit's Intel HEX reader against a plain decoder of the same text, written here from
// the format alone: the reader accepts exactly what the decoder accepts, and its image is
// the decoder's, byte by byte (each data byte at its own address, gaps 0xFF). The input
// is read twice: as HEX text as it stands, and as a recipe for records (type, address,
// data) written out with sound checksums, so that most runs reach the image.
#include "Container.h"
#include "KitText.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

struct Decoded {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

int Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lines end at LF; CR, blanks and tabs at a line's end are not part of it; empty lines
// are skipped. A record is ':' and the hex digits of count, address, type, data and a
// checksum that makes the sum 0. Reading ends at the end-of-file record.
std::optional<Decoded> PlainDecode(const std::string &text)
{
    std::map<uint32_t, uint8_t> memory;
    bool linear = false;
    uint32_t base = 0;
    bool ended = false;
    size_t from = 0;
    while (!ended && from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        std::string line = text.substr(from, to - from);
        from = to + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
            return std::nullopt;
        std::vector<uint8_t> r;
        for (size_t i = 1; i + 1 < line.size(); i += 2) {
            const int hi = Nibble(line[i]), lo = Nibble(line[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            r.push_back(uint8_t(hi * 16 + lo));
        }
        if (r.size() != size_t(r[0]) + 5)
            return std::nullopt;
        unsigned sum = 0;
        for (uint8_t b : r)
            sum += b;
        if (sum % 256 != 0)
            return std::nullopt;
        const unsigned count = r[0], offset = r[1] * 256u + r[2], type = r[3];
        if (type == 0) {
            for (unsigned i = 0; i < count; ++i) {
                const uint32_t at = linear ? base + offset + i : base + (offset + i) % 0x10000;
                const auto [it, fresh] = memory.emplace(at, r[4 + i]);
                if (!fresh && it->second != r[4 + i])
                    return std::nullopt;
            }
        } else if (type == 1) {
            ended = true;
        } else if (type == 2 || type == 4) {
            if (count != 2)
                return std::nullopt;
            const uint32_t value = r[4] * 256u + r[5];
            base = type == 2 ? value * 16 : value << 16;
            linear = type == 4;
        } else if (type != 3 && type != 5) {
            return std::nullopt;
        }
    }
    if (!ended || memory.empty())
        return std::nullopt;
    const uint32_t first = memory.begin()->first;
    const uint64_t span = uint64_t(memory.rbegin()->first) - first + 1;
    if (span > kit::MaxImageSize)
        return std::nullopt;
    Decoded d;
    d.address = first;
    d.bytes.assign(size_t(span), 0xFF);
    for (const auto &[at, value] : memory)
        d.bytes[at - first] = value;
    return d;
}

void Compare(const std::string &text)
{
    const std::optional<Decoded> expected = PlainDecode(text);
    std::istringstream in(text);
    try {
        const kit::FirmwareImage image = kit::parseIntelHex(in, "fuzz.hex");
        if (!expected || image.address != expected->address || image.bytes != expected->bytes)
            __builtin_trap();
    } catch (const kit::Failure &) {
        if (expected)
            __builtin_trap(); // a sound file refused
    }
}

// Records from the input: a type (0 data, 1 end, 2 segment, 4 linear, 3/5 start), an
// address, a count and that many data bytes, each written as a record with its checksum.
std::string RecordsFrom(const uint8_t *data, size_t size)
{
    static const int types[8] = {0, 0, 0, 0, 2, 4, 3, 5};
    std::string text;
    size_t i = 0;
    char digits[3];
    while (i + 4 <= size) {
        const int type = types[data[i] % 8];
        const uint8_t hi = data[i + 1], lo = data[i + 2];
        size_t count = type == 2 || type == 4 ? 2 : type == 0 ? data[i + 3] % 33 : 4;
        i += 4;
        std::vector<uint8_t> r{uint8_t(count), hi, lo, uint8_t(type)};
        for (size_t k = 0; k < count; ++k)
            r.push_back(i < size ? data[i++] : uint8_t(k));
        if (type == 2 || type == 4)
            r[1] = r[2] = 0;
        unsigned sum = 0;
        for (uint8_t b : r)
            sum += b;
        r.push_back(uint8_t(256 - sum % 256));
        text += ':';
        for (uint8_t b : r) {
            std::snprintf(digits, sizeof digits, "%02X", b);
            text += digits;
        }
        text += "\r\n";
    }
    return text + ":00000001FF\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Compare(std::string(reinterpret_cast<const char *>(data), size));
    Compare(RecordsFrom(data, size));
    return 0;
}
