#include "StateBlob.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace StateBlob
{
namespace
{
// ASCII names only: every name the framework writes for this plug-in is one.
bool isNameStart (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Scanner
{
    const char* p;
    const char* const end;

    bool atEnd() const noexcept { return p >= end; }

    bool skip (const char* s) noexcept
    {
        const auto length = std::strlen (s);
        if (static_cast<size_t> (end - p) < length || std::memcmp (p, s, length) != 0)
            return false;
        p += length;
        return true;
    }

    bool skipPast (const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        const auto* found = std::search (p, end, terminator, terminator + length);
        if (found == end)
            return false;
        p = found + length;
        return true;
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool name (const char*& start, size_t& length) noexcept
    {
        if (atEnd() || ! isNameStart (*p))
            return false;
        start = p;
        while (p < end && isNameChar (*p))
            ++p;
        length = static_cast<size_t> (p - start);
        return true;
    }

    // At '&': one of the five predefined entities or a character reference to a valid character.
    bool reference() noexcept
    {
        ++p;
        if (skip ("#x") || skip ("#"))
        {
            const bool hex = p[-1] == 'x';
            uint32_t value = 0;
            int digits = 0;
            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const char c = *p;
                const int digit = (c >= '0' && c <= '9') ? c - '0'
                                : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                 : -1;
                if (digit < 0 || digits >= 7)
                    return false;
                value = value * (hex ? 16u : 10u) + static_cast<uint32_t> (digit);
            }
            return digits > 0 && value > 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff) && skip (";");
        }
        for (const auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (skip (entity))
                return true;
        return false;
    }

    bool attributeValue() noexcept
    {
        if (atEnd() || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
                ++p;
        }
        return skip (quote == '"' ? "\"" : "'");
    }

    // At '<' of a start tag; `selfClosing` tells whether it was an empty-element tag.
    bool startTag (const char*& start, size_t& length, bool& selfClosing) noexcept
    {
        ++p;
        if (! name (start, length))
            return false;
        for (;;)
        {
            const auto* before = p;
            skipSpace();
            if (skip ("/>") || skip (">"))
            {
                selfClosing = p[-2] == '/';
                return true;
            }
            const char* attribute;
            size_t attributeLength;
            if (p == before || ! name (attribute, attributeLength))
                return false;
            skipSpace();
            if (! skip ("="))
                return false;
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }
};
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

bool isWellFormed (const char* text, const char* end) noexcept
{
    Scanner s { text, end };
    s.skipSpace();
    if (s.skip ("<?xml") && ! s.skipPast ("?>"))
        return false;

    // The framework looks for a declaration and a document type anywhere in the text, comments
    // and CDATA included, and hangs on some processing instructions: after the declaration there
    // may be none of either.
    const auto contains = [&s] (const char* what) {
        return std::search (s.p, s.end, what, what + std::strlen (what)) != s.end;
    };
    if (contains ("<?") || contains ("<!DOCTYPE"))
        return false;

    struct OpenTag
    {
        const char* name;
        size_t length;
    };
    OpenTag open[kMaxDepth];
    int depth = 0;
    bool rootSeen = false;

    for (;;)
    {
        if (depth == 0)
        {
            // Before and after the root: space and comments only.
            s.skipSpace();
            if (s.atEnd())
                return rootSeen;
            if (s.skip ("<!--"))
            {
                if (! s.skipPast ("-->"))
                    return false;
                continue;
            }
            if (rootSeen || *s.p != '<')
                return false;
        }
        else
        {
            if (s.atEnd())
                return false;
            if (*s.p == '&')
            {
                if (! s.reference())
                    return false;
                continue;
            }
            if (*s.p != '<')
            {
                ++s.p;
                continue;
            }
            if (s.skip ("<!--"))
            {
                if (! s.skipPast ("-->"))
                    return false;
                continue;
            }
            if (s.skip ("<![CDATA["))
            {
                if (! s.skipPast ("]]>"))
                    return false;
                continue;
            }
            if (s.skip ("</"))
            {
                const char* name;
                size_t length;
                const auto& expected = open[depth - 1];
                if (! s.name (name, length) || length != expected.length || std::memcmp (name, expected.name, length) != 0)
                    return false;
                s.skipSpace();
                if (! s.skip (">"))
                    return false;
                --depth;
                continue;
            }
        }

        const char* name;
        size_t length;
        bool selfClosing = false;
        if (! s.startTag (name, length, selfClosing))
            return false;
        rootSeen = true;
        if (! selfClosing)
        {
            if (depth == kMaxDepth)
                return false;
            open[depth++] = { name, length };
        }
    }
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
        && isWellFormed (reinterpret_cast<const char*> (text), reinterpret_cast<const char*> (end));
}
} // namespace StateBlob
