# cmake -DBUNDLE=<dir of the .lv2 bundle> -DLICENSE_URI=<uri> -P MendLv2Turtle.cmake
#
# Mends the Turtle that JUCE 7.0.5 writes into the LV2 bundle:
# - lv2:minimum, lv2:maximum and lv2:default as float literals ("4.0", not the integer "4");
# - the plug-in's class (JUCE writes only the base class), its licence, and the maker as an
#   organisation with a mailto: address (JUCE writes the bare address as a relative IRI);
# - no presets in manifest.ttl: JUCE lists the plug-in's single unnamed program as a preset with
#   an empty label, and the factory presets that brevin-presets appends afterwards are taken out
#   here too, so that the two steps can run again on the same bundle.
# Safe to run twice on the same files.
if(NOT IS_DIRECTORY "${BUNDLE}" OR NOT LICENSE_URI)
    message(FATAL_ERROR "usage: cmake -DBUNDLE=<bundle dir> -DLICENSE_URI=<uri> -P MendLv2Turtle.cmake")
endif()

file(GLOB _ttlFiles "${BUNDLE}/*.ttl")
foreach(_ttl IN LISTS _ttlFiles)
    file(READ "${_ttl}" _text)
    string(REGEX REPLACE "(lv2:(minimum|maximum|default)[ \t]+[-+]?[0-9]+)([ \t]*;|[ \t]+\\.|[ \t]*\n)" "\\1.0\\3"
           _text "${_text}")
    file(WRITE "${_ttl}" "${_text}")
endforeach()

set(_manifest "${BUNDLE}/manifest.ttl")
if(EXISTS "${_manifest}")
    file(READ "${_manifest}" _text)
    string(REGEX REPLACE "<[^>\n]*>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"[^\"\n]*\" ;\n\tstate:state \\[[^]\n]*\\] \\.\n\n?"
           "" _text "${_text}")
    string(REGEX REPLACE "<[^>\n]*>\n\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n\t<[^>\n]*> <[^>\n]*> ;\n\t<[^>\n]*> <presets.ttl> \\.\n\n?"
           "" _text "${_text}")
    string(REGEX REPLACE "\n+$" "\n" _text "${_text}")
    file(WRITE "${_manifest}" "${_text}")
endif()

set(_dsp "${BUNDLE}/dsp.ttl")
if(NOT EXISTS "${_dsp}")
    message(FATAL_ERROR "${_dsp} is missing: JUCE's LV2 helper did not run")
endif()
file(READ "${_dsp}" _text)

string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:DynamicsPlugin ;\n" _text "${_text}")
if(NOT _text MATCHES "doap:license")
    string(REGEX REPLACE "(\tdoap:name \"[^\"]*\" ;\n)" "\\1\tdoap:license <${LICENSE_URI}> ;\n" _text "${_text}")
endif()
string(REPLACE "\t\ta foaf:Person ;\n" "\t\ta foaf:Organization ;\n" _text "${_text}")
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" _text "${_text}")
file(WRITE "${_dsp}" "${_text}")
