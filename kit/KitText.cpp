/*
 * Allocates the length-prefixed UTF-16 strings that cross the kit's interface and converts between
 * UTF-8 and UTF-16. KitAllocString stores a byte count just before the characters and hands out a
 * pointer to the characters; KitFreeString steps back over the header to free the whole block. A
 * shared counter tracks allocations minus frees, and KitTestLiveStrings reads it. adoptString and
 * makeString connect these strings to std::u16string.
 */
#include "KitText.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Only a count is kept, with no ordering against other memory, so relaxed atomic operations are
// enough.
std::atomic<uint32_t> liveStrings{0};

// Allocation layout: [byte count, 4][padding, 4][characters][zero]; the caller sees
// the characters, with the byte count right in front of them.
constexpr size_t HeaderSize = 8;

} // namespace

// len counts UTF-16 units. A null text gives len zero units, and a terminating zero always
// follows. For len 3 the block is 8 + 6 + 2 = 16 bytes, with 6 stored at offset 4. Allocation
// failure returns nullptr.
extern "C" KIT_API KitString KitAllocString(const char16_t *text, uint32_t len)
{
    const size_t bytes = size_t(len) * sizeof(char16_t);
    auto *block = static_cast<unsigned char *>(std::malloc(HeaderSize + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t byteCount = static_cast<uint32_t>(bytes);
    std::memset(block, 0, HeaderSize);
    // The count goes into bytes 4 to 7, right in front of the characters; bytes 0 to 3 stay zero.
    std::memcpy(block + HeaderSize - sizeof(byteCount), &byteCount, sizeof(byteCount));
    auto *chars = reinterpret_cast<char16_t *>(block + HeaderSize);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[len] = 0;
    liveStrings.fetch_add(1, std::memory_order_relaxed);
    return chars;
}

// Takes only pointers from KitAllocString; null is ignored and leaves the counter unchanged.
extern "C" KIT_API void KitFreeString(KitString text)
{
    if (!text)
        return;
    std::free(reinterpret_cast<unsigned char *>(text) - HeaderSize);
    liveStrings.fetch_sub(1, std::memory_order_relaxed);
}

extern "C" KIT_API uint32_t KitTestLiveStrings(void)
{
    return liveStrings.load(std::memory_order_relaxed);
}

namespace kit {

// The lead byte decides the sequence length. A stray continuation byte, an unknown lead byte, or a
// sequence cut off at the end becomes U+FFFD and uses up one byte. U+1F600 becomes 0xD83D 0xDE00.
std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = char32_t(c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = char32_t(c & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = char32_t(c & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12
                 | char32_t(s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// A high surrogate followed by a low one becomes one code point; a surrogate without its partner
// is written as its own three-byte sequence. 0xD83D 0xDE00 gives 0x1F600, which is written as F0
// 9F 98 80.
std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Copies before freeing, so the result does not depend on the freed block; null gives an empty
// string.
std::u16string adoptString(KitString text)
{
    if (!text)
        return {};
    std::u16string copy(text, KitStringLength(text));
    KitFreeString(text);
    return copy;
}

// The caller owns the result, which goes back through KitFreeString; an allocation failure is
// thrown as bad_alloc instead of returning null.
KitString makeString(std::u16string_view text)
{
    KitString s = KitAllocString(text.data(), static_cast<uint32_t>(text.size()));
    if (!s)
        throw std::bad_alloc();
    return s;
}

} // namespace kit
