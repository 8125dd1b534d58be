#include "StateBlob.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace StateBlob
{
namespace
{
// The last character of the first `terminator` from `from` on, or the last character of the text.
const char* skipPast (const char* from, const char* end, const char* terminator) noexcept
{
    const auto* found = std::search (from, end, terminator, terminator + std::strlen (terminator));
    return found == end ? end - 1 : found + std::strlen (terminator) - 1;
}

bool startsWith (const char* at, const char* end, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return static_cast<size_t> (end - at) >= length && std::memcmp (at, prefix, length) == 0;
}
} // namespace

bool isValidUtf8 (const unsigned char* text, const unsigned char* end) noexcept
{
    while (text < end)
    {
        const unsigned char lead = *text++;
        if (lead < 0x80)
            continue;

        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (end - text < extra || text[0] < low || text[0] > high)
            return false;
        for (int i = 1; i < extra; ++i)
            if ((text[i] & 0xc0) != 0x80)
                return false;
        text += extra;
    }
    return true;
}

bool isSafeToParse (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto declared = static_cast<int32_t> (static_cast<uint32_t> (bytes[4]) | static_cast<uint32_t> (bytes[5]) << 8
                                                | static_cast<uint32_t> (bytes[6]) << 16 | static_cast<uint32_t> (bytes[7]) << 24);
    if (declared <= 0)
        return true;

    // The framework reads the text up to its byte count or its first zero byte.
    const auto* text = bytes + 8;
    const auto* end = text + std::min (sizeInBytes - 8, declared);
    end = std::find (text, end, 0);

    return isValidUtf8 (text, end)
        && ! nestsDeeperThan (kMaxDepth, reinterpret_cast<const char*> (text), reinterpret_cast<const char*> (end));
}

bool nestsDeeperThan (int maxDepth, const char* text, const char* end) noexcept
{
    int depth = 0;

    // Comments, CDATA, declarations and quoted attribute values are skipped as the parser skips
    // them, so no '<' or "/>" inside them counts.
    for (const char* c = text; c < end; ++c)
    {
        if (*c != '<')
            continue;
        const char* next = c + 1;
        if (startsWith (next, end, "/"))
        {
            depth = std::max (0, depth - 1);
            c = skipPast (next, end, ">");
        }
        else if (startsWith (next, end, "!--"))
            c = skipPast (next, end, "-->");
        else if (startsWith (next, end, "![CDATA["))
            c = skipPast (next, end, "]]>");
        else if (startsWith (next, end, "!") || startsWith (next, end, "?"))
            c = skipPast (next, end, ">");
        else
        {
            char quote = 0;
            const char* p = next;
            for (; p < end; ++p)
            {
                if (quote != 0)
                    quote = *p == quote ? 0 : quote;
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                    break;
            }
            const bool selfClosing = p < end && p[-1] == '/';
            if (! selfClosing && ++depth > maxDepth)
                return true;
            c = p;
        }
    }
    return false;
}
} // namespace StateBlob
