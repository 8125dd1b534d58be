#pragma once

// Checks on a host's saved-state blob that must pass before the framework parses it. The
// framework's XML parser trusts its input: it reads past the end of text that is not valid UTF-8
// or that ends inside a construct (a character reference such as "&#x" at the very end), hangs
// on some misplaced processing instructions, and recurses once per level of nesting, so a
// corrupted blob nested a few hundred thousand levels deep overflows the restoring thread's
// stack. Only well-formed documents of the kind the framework writes reach it.
namespace StateBlob
{
// Deeper than any state this plug-in writes (two levels), by a wide margin.
constexpr int kMaxDepth = 32;

// False when the XML text of a blob in the framework's form (magic, byte count, text) is not
// valid UTF-8 or not a well-formed document within kMaxDepth levels. A blob not in that form
// never reaches the parser and passes.
bool isSafeToParse (const void* data, int sizeInBytes) noexcept;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8 (const unsigned char* text, const unsigned char* end) noexcept;

// An optional XML declaration, then one root element with matched tags, ASCII names, quoted
// attributes, the five predefined entities and character references, comments and CDATA; no other
// processing instruction and no document type.
bool isWellFormed (const char* text, const char* end) noexcept;
} // namespace StateBlob
