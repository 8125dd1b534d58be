# A cross build must link the target's libraries only. A library found in the build machine's
# folders (a pkg-config or CMake package file that points there, a -dev package missing for the
# target) would fail at link time with a less helpful message, or not at all for a static library
# that is never used: every library the imported targets name is checked here, at configure time.
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# ELF e_machine values, as the two little-endian bytes at offset 18.
set(_brevinElfMachine_aarch64 b700)
set(_brevinElfMachine_x86_64 3e00)
set(_brevinElfMachine_i686 0300)
set(_brevinElfMachine_arm 2800)
if(NOT DEFINED _brevinElfMachine_${CMAKE_SYSTEM_PROCESSOR})
    message(FATAL_ERROR "No ELF machine known for CMAKE_SYSTEM_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(_brevinWantedMachine ${_brevinElfMachine_${CMAKE_SYSTEM_PROCESSOR}})

# The machine a shared object or a static archive (its first member) was built for; empty for
# anything else (a linker script).
function(brevin_elf_machine file outVar)
    file(READ "${file}" head LIMIT 4096 HEX)
    string(FIND "${head}" "7f454c46" at)
    set(machine "")
    if(at EQUAL 0 OR (at GREATER 0 AND head MATCHES "^213c617263683e0a"))
        math(EXPR at "${at} + 36")
        string(SUBSTRING "${head}" ${at} 4 machine)
    endif()
    set(${outVar} "${machine}" PARENT_SCOPE)
endfunction()

function(brevin_check_library_architecture library user)
    if(NOT IS_ABSOLUTE "${library}" OR NOT EXISTS "${library}" OR IS_DIRECTORY "${library}")
        return()
    endif()
    get_filename_component(real "${library}" REALPATH)
    brevin_elf_machine("${real}" machine)
    if(machine AND NOT machine STREQUAL _brevinWantedMachine)
        message(FATAL_ERROR "${library} (for ${user}) is not built for ${CMAKE_SYSTEM_PROCESSOR}: install the "
                            "${CMAKE_LIBRARY_ARCHITECTURE} package that provides it (scripts/setup-cross.sh)")
    endif()
endfunction()

get_property(_brevinImported DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY IMPORTED_TARGETS)
foreach(target IN LISTS _brevinImported)
    set(libraries "")
    foreach(property IN ITEMS IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_NONE
                              IMPORTED_LOCATION_NOCONFIG INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${target} ${property})
        if(value)
            list(APPEND libraries ${value})
        endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        foreach(library IN LISTS libraries)
            brevin_check_library_architecture("${library}" ${target})
        endforeach()
    endif()
endforeach()
foreach(var IN ITEMS BREVIN_HWY_LIBRARY EXPAT_LIBRARY)
    if(${var})
        brevin_check_library_architecture("${${var}}" ${var})
    endif()
endforeach()
message(STATUS "Brevin: libraries checked for ${CMAKE_SYSTEM_PROCESSOR}")
