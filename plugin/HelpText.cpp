/*
 * Loads the embedded help.json once into a key-to-text map and answers lookups from it. If the
 * resource is absent, empty or not a JSON object, the map stays empty, and every lookup then
 * returns an empty string.
 */
#include "HelpText.h"

#include <BinaryData.h>

#include <string>
#include <unordered_map>

namespace HelpText
{
namespace
{
using Map = std::unordered_map<std::string, juce::String>;

Map buildMap()
{
    Map map;
    const char* resourceName = nullptr;
    // The loop stops at the first resource whose original filename is exactly help.json.
    for (int i = 0; i < BinaryData::namedResourceListSize && resourceName == nullptr; ++i)
        if (std::string (BinaryData::originalFilenames[i]) == "help.json")
            resourceName = BinaryData::namedResourceList[i];
    if (resourceName == nullptr)
        return map;

    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return map;

    // Only a top-level JSON object yields entries; any other result has no dynamic object.
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return map;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();
        // "_comment" is skipped, so it is never returned as a description.
        if (key != "_comment")
            map.emplace (key.toStdString(), property.value.toString());
    }
    return map;
}

const Map& getMap()
{
    // A function-local static is built on the first lookup, and its initialisation is thread-safe.
    static const Map map = buildMap();
    return map;
}
} // namespace

juce::String lookup (juce::StringRef helpKey)
{
    if (helpKey.isEmpty())
        return {};
    const auto& map = getMap();
    const auto found = map.find (std::string (helpKey.text.getAddress()));
    return found != map.end() ? found->second : juce::String();
}
} // namespace HelpText
