#include "StateBlob.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace StateBlob
{
namespace
{
constexpr juce::uint32 kXmlMagic = 0x21324356;

// What the blob says about one parameter: a child of the root element with an "id".
struct StoredParam
{
    juce::String id;
    std::optional<juce::String> value;
};

// The XML text of a blob in the framework's form, as far as its byte count says, cut to the
// bytes present and, as the framework reads it, to the first zero byte.
std::optional<std::string_view> xmlText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kXmlMagic)
        return {};
    const auto declared = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (declared <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const auto* end = text + std::min (sizeInBytes - 8, declared);
    return std::string_view (text, static_cast<size_t> (std::find (text, end, '\0') - text));
}

struct Reader
{
    XML_Parser parser;
    std::string rootType;
    int depth = 0;
    std::vector<StoredParam> params;

    void refuse() { XML_StopParser (parser, XML_FALSE); }

    static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& r = *static_cast<Reader*> (user);
        if (++r.depth > kMaxDepth || (r.depth == 1 && r.rootType != name))
        {
            r.refuse();
            return;
        }
        if (r.depth != 2)
            return;

        const XML_Char* id = nullptr;
        const XML_Char* value = nullptr;
        for (; *attributes != nullptr; attributes += 2)
        {
            if (std::strcmp (attributes[0], "id") == 0)
                id = attributes[1];
            else if (std::strcmp (attributes[0], "value") == 0)
                value = attributes[1];
        }
        if (id != nullptr)
            r.params.push_back ({ juce::String::fromUTF8 (id),
                                  value != nullptr ? std::optional (juce::String::fromUTF8 (value)) : std::nullopt });
    }

    static void XMLCALL endElement (void* user, const XML_Char*) { --static_cast<Reader*> (user)->depth; }

    // The plug-in never writes one, and only a document type can declare entities.
    static void XMLCALL startDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (user)->refuse();
    }
};

// The children of the root that carry an "id", in stored order, when the text is a well-formed
// document of strict UTF-8 (expat checks every sequence, whatever encoding the text declares),
// within kMaxDepth levels, with no document type and `type` as its root element.
std::optional<std::vector<StoredParam>> read (std::string_view text, const juce::Identifier& type)
{
    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                &XML_ParserFree);
    if (parser == nullptr)
        return {};

    Reader reader { parser.get(), type.toString().toStdString(), 0, {} };
    XML_SetUserData (parser.get(), &reader);
    XML_SetElementHandler (parser.get(), &Reader::startElement, &Reader::endElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), &Reader::startDoctype);
    if (XML_Parse (parser.get(), text.data(), static_cast<int> (text.size()), XML_TRUE) != XML_STATUS_OK)
        return {};
    return std::move (reader.params);
}

// A stored value as a number, read without the framework's string parser, which overflows a
// signed int on a long exponent. Like it, the longest numeric prefix counts ("60dB" is 60); unlike
// strtod, the host's locale plays no part. Text that is no number gives NaN.
double storedNumber (const juce::String& value)
{
    auto text = value.trimStart();
    if (text.startsWithChar ('+'))
        text = text.substring (1);
    const char* begin = text.toRawUTF8();
    double number = std::numeric_limits<double>::quiet_NaN();
    std::from_chars (begin, begin + std::strlen (begin), number);
    return number;
}

// One PARAM per parameter, holding its value as a number, in the stored order so that a restored
// state saves back byte for byte. A parameter whose stored value is missing takes its default, as
// the framework's state replacement does; one whose value is not a finite number takes it too, so
// NaN never reaches the audio; a parameter the blob does not mention (a project saved by an older
// version) keeps its current value, where the framework alone would reset it to the default.
// Everything else is dropped, so what is saved next is what was restored: only the first child
// with a parameter's id counts, whatever its type.
juce::ValueTree rebuilt (const std::vector<StoredParam>& stored, juce::AudioProcessor& processor,
                         const juce::Identifier& type)
{
    std::map<juce::String, juce::RangedAudioParameter*> pending;
    for (auto* p : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            pending[param->getParameterID()] = param;

    juce::ValueTree state (type);
    const auto add = [&state] (const juce::String& id, double value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (std::isfinite (value))
            child.setProperty ("value", value, nullptr);
        state.appendChild (child, nullptr);
    };

    for (const auto& param : stored)
        if (pending.erase (param.id) > 0)
            add (param.id, param.value ? storedNumber (*param.value) : std::numeric_limits<double>::quiet_NaN());
    for (auto* p : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
            param != nullptr && pending.count (param->getParameterID()) > 0)
            add (param->getParameterID(), param->convertFrom0to1 (param->getValue()));
    return state;
}
} // namespace

std::optional<juce::ValueTree> restoredState (const void* data, int sizeInBytes, juce::AudioProcessor& processor,
                                              const juce::Identifier& type)
{
    const auto text = xmlText (data, sizeInBytes);
    if (! text)
        return {};
    const auto stored = read (*text, type);
    if (! stored)
        return {};
    return rebuilt (*stored, processor, type);
}
} // namespace StateBlob
