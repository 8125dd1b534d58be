#pragma once

#include <cstdint>
#include <string>
#include <vector>

// URIDs for an instance whose host offers no urid:map (ecasound instantiates with no features at
// all). Used only while the instance is made: the audio thread works with the numbers it mapped
// then, so no lock and no allocation reach the audio thread.
class Lv2UridTable
{
public:
    uint32_t map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<uint32_t> (i + 1);

        uris.emplace_back (uri);
        return static_cast<uint32_t> (uris.size());
    }

private:
    std::vector<std::string> uris;
};
