# Renders in real hosts: jalv on a private JACK server and Ardour headless, each checked sample by
# sample against the engine's rules by BrevinHostCheck. JACK tests share one lock so no two
# servers freewheel at once on a 2-core machine.

# The hosts are Linux hosts, and every host test has the LV2 among its formats.
if(NOT TARGET Brevin_LV2)
    return()
endif()

add_library(BrevinDuckComparison STATIC tests/hosts/DuckComparison.cpp)
target_link_libraries(BrevinDuckComparison PUBLIC BrevinLink)
target_include_directories(BrevinDuckComparison PUBLIC "${PROJECT_SOURCE_DIR}/tests/hosts")
target_compile_options(BrevinDuckComparison PRIVATE ${BREVIN_WARNINGS})

add_executable(BrevinHostCheck tests/hosts/HostRenderCheck.cpp)
target_link_libraries(BrevinHostCheck PRIVATE BrevinDuckComparison)
target_compile_options(BrevinHostCheck PRIVATE ${BREVIN_WARNINGS})

# Our own lilv host: scripted time:Position messages into the built LV2 bundle, in-process.
pkg_check_modules(BREVIN_LILV IMPORTED_TARGET lilv-0)
if(BREVIN_LILV_FOUND AND TARGET Brevin_LV2)
    brevin_add_test(Lv2PlayHeadTests tests/hosts/Lv2PlayHeadTests.cpp)
    # Before JUCE's bundled copy of the lilv headers, to match the library linked.
    target_include_directories(Lv2PlayHeadTests BEFORE PRIVATE ${BREVIN_LILV_INCLUDE_DIRS})
    target_link_libraries(Lv2PlayHeadTests PRIVATE BrevinDuckComparison PkgConfig::BREVIN_LILV X11 ${CMAKE_DL_LIBS})
    target_compile_definitions(Lv2PlayHeadTests PRIVATE
        BREVIN_LV2_BUNDLE="$<TARGET_FILE_DIR:Brevin_LV2>" BREVIN_LV2_URI="${BREVIN_LV2_URI}")
    add_dependencies(Lv2PlayHeadTests Brevin_LV2)
endif()

add_executable(BrevinLv2State tests/hosts/Lv2StateDir.cpp)
target_link_libraries(BrevinLv2State PRIVATE BrevinLink)
target_compile_definitions(BrevinLv2State PRIVATE BREVIN_LV2_URI="${BREVIN_LV2_URI}")
target_compile_options(BrevinLv2State PRIVATE ${BREVIN_WARNINGS})

# The real hosts run the build machine's own bundles: a cross build stops here.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

# jalv: 10 s renders, about 2 s each (the server freewheels), bar 1 and beat 2.5, rates 1/4 and
# 1/16, parameters away from their defaults, a relocate forward plus a loop back while rolling,
# and a tempo change.
pkg_check_modules(BREVIN_JACK IMPORTED_TARGET jack)
find_program(BREVIN_JALV jalv)
find_program(BREVIN_JACKD jackd)
if(BREVIN_JACK_FOUND AND BREVIN_JALV AND BREVIN_JACKD AND TARGET Brevin_LV2)
    add_executable(BrevinJackRig tests/hosts/JackRig.cpp)
    target_link_libraries(BrevinJackRig PRIVATE PkgConfig::BREVIN_JACK)
    target_include_directories(BrevinJackRig PRIVATE "${PROJECT_SOURCE_DIR}/plugin")
    target_compile_options(BrevinJackRig PRIVATE ${BREVIN_WARNINGS})

    set(_brevinJalvCases
        "120_Bar1_Quarter|--bpm 120 --start-ppq 0 --rate 2"
        "120_Beat2_5_Sixteenth|--bpm 120 --start-ppq 1.5 --rate 4 --depth 0.6 --attack 5 --release 30 --shape 0.3"
        "97_5_Bar1_Sixteenth|--bpm 97.5 --start-ppq 0 --rate 4 --depth 1 --attack 0.5 --release 60 --shape -1"
        "97_5_Beat2_5_Quarter|--bpm 97.5 --start-ppq 1.5 --rate 2"
        "133_3_Bar1_Quarter|--bpm 133.3 --start-ppq 0 --rate 2 --depth 0.45 --attack 12 --release 20 --shape 1"
        "133_3_Beat2_5_Sixteenth|--bpm 133.3 --start-ppq 1.5 --rate 4"
        "97_5_RelocateAndLoop|--bpm 97.5 --start-ppq 0 --rate 4 --relocate 4.3:2.75 --relocate 7.1:1.0"
        "TempoChange_133_3_To_97_5|--bpm 133.3 --start-ppq 1.5 --rate 4 --tempo-change 4.1:97.5")
    foreach(case IN LISTS _brevinJalvCases)
        string(REPLACE "|" ";" case "${case}")
        list(GET case 0 name)
        list(GET case 1 options)
        separate_arguments(options UNIX_COMMAND "${options}")
        add_test(NAME HostJalv.${name}
                 COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/hosts/jalv-render.sh" "${PROJECT_BINARY_DIR}" ${options})
        set_tests_properties(HostJalv.${name} PROPERTIES
            LABELS "hosts;jalv" RESOURCE_LOCK jack TIMEOUT 240)
    endforeach()

    # Brevin's own editor in jalv.gtk3: it opens, draws, repaints and goes when the host quits.
    find_program(BREVIN_JALV_GTK3 jalv.gtk3)
    if(BREVIN_JALV_GTK3)
        add_test(NAME HostJalv.EditorOpensRepaintsAndCloses
                 COMMAND bash "${PROJECT_SOURCE_DIR}/tests/e2e/jalv-editor.sh" "$<TARGET_FILE_DIR:Brevin_LV2>/..")
        set_tests_properties(HostJalv.EditorOpensRepaintsAndCloses PROPERTIES
            LABELS "hosts;jalv" RESOURCE_LOCK jack TIMEOUT 120)
    endif()
endif()

# Ardour 7 headless (ardour7-lua, Dummy backend): 10 s exports of the LV2 and the VST3 at three
# tempos, from bar 1 and from beat 2.5, across a tempo change, in 6/8, 7/8 (from between two
# eighths), 12/8 (across a tempo change), 2/2 and 3/2 (from inside a beat), and a save and reload
# with all six parameters away from their defaults, and a factory preset picked from Ardour's
# preset list by name. About 3 s per render, 7 s per reload case; Ardour crashes now and then
# after an export and the script then runs it again (at most three times).
find_program(BREVIN_ARDOUR_LUA ardour7-lua)
if(BREVIN_ARDOUR_LUA)
    set(_brevinArdourCases
        "120_Bar1_Quarter|--bpm 120 --start-ppq 0 --rate 2"
        "97_5_Beat2_5_Sixteenth|--bpm 97.5 --start-ppq 1.5 --rate 4 --depth 0.6 --attack 5 --release 30 --shape 0.3"
        "133_3_Bar1_Sixteenth|--bpm 133.3 --start-ppq 0 --rate 4 --depth 1 --attack 0.5 --release 60 --shape -1"
        "133_3_Beat2_5_Quarter|--bpm 133.3 --start-ppq 1.5 --rate 2"
        "TempoChange_120_To_97_5|--bpm 120 --start-ppq 0 --rate 4 --tempo-change 16:97.5"
        "SaveAndReload|--bpm 97.5 --start-ppq 1.5 --rate 4 --depth 0.65 --attack 7.5 --release 62.5 --shape 0.35 --on 0 --reload"
        "FactoryPreset_EighthChop|--bpm 124 --start-ppq 1.5 --preset \"Eighth Chop\""
        "Meter6_8_Beat2_5_Quarter|--meter 6/8 --bpm 120 --start-ppq 1.5 --rate 2"
        "Meter7_8_MidBeat_Eighth|--meter 7/8 --bpm 133.3 --start-ppq 2.25 --rate 3 --depth 0.6 --attack 5 --release 30 --shape 0.3"
        "Meter12_8_TempoChange_120_To_97_5|--meter 12/8 --bpm 120 --start-ppq 0 --rate 4 --depth 1 --attack 0.5 --release 60 --shape -1 --tempo-change 16:97.5"
        "Meter2_2_Bar1_Quarter|--meter 2/2 --bpm 120 --start-ppq 0 --rate 2"
        "Meter3_2_MidBeat_Eighth|--meter 3/2 --bpm 97.5 --start-ppq 3.25 --rate 3 --depth 0.6 --attack 5 --release 30 --shape 0.3")
    foreach(format IN ITEMS LV2 VST3)
        if(NOT TARGET Brevin_${format})
            continue()
        endif()
        string(TOLOWER "${format}" lower)
        foreach(case IN LISTS _brevinArdourCases)
            string(REPLACE "|" ";" case "${case}")
            list(GET case 0 name)
            list(GET case 1 options)
            separate_arguments(options UNIX_COMMAND "${options}")
            add_test(NAME HostArdour.${format}_${name}
                     COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/hosts/ardour-render.sh" "${PROJECT_BINARY_DIR}"
                             --format ${lower} ${options})
            set_tests_properties(HostArdour.${format}_${name} PROPERTIES
                LABELS "hosts;ardour" RESOURCE_LOCK ardour TIMEOUT 600)
        endforeach()
    endforeach()
endif()

# A session saved by Brevin 0.1.0 in Ardour, kept as it was saved (tests/fixtures): the LV2 must
# reopen in it with the parameters that session holds, whatever its ports and state code become.
if(BREVIN_ARDOUR_LUA AND TARGET Brevin_LV2)
    add_test(NAME HostArdour.LV2_SessionSavedBy0_1_0Reopens
             COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/hosts/ardour-render.sh" "${PROJECT_BINARY_DIR}"
                     --format lv2 --bpm 97.5 --start-ppq 1.5 --rate 4 --depth 0.65 --attack 7.5 --release 62.5
                     --shape 0.35 --on 1 --session "${PROJECT_SOURCE_DIR}/tests/fixtures/ardour-session-lv2-0.1.0")
    set_tests_properties(HostArdour.LV2_SessionSavedBy0_1_0Reopens PROPERTIES
        LABELS "hosts;ardour" RESOURCE_LOCK ardour TIMEOUT 600)
endif()

# In compound meters Ardour counts the LV2's bar beats in eighths and the VST3's position in
# quarters: the two exports of one setting must agree sample by sample.
if(BREVIN_ARDOUR_LUA AND TARGET Brevin_LV2 AND TARGET Brevin_VST3)
    add_test(NAME HostArdour.FormatsAgree_Meter7_8
             COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/hosts/ardour-formats-agree.sh" "${PROJECT_BINARY_DIR}"
                     --meter 7/8 --bpm 133.3 --start-ppq 2.25 --rate 3)
    set_tests_properties(HostArdour.FormatsAgree_Meter7_8 PROPERTIES
        LABELS "hosts;ardour" RESOURCE_LOCK ardour TIMEOUT 900)
endif()

# Hosts that know only audio and control ports and send no tempo: lilv's lv2apply, ecasound and
# Audacity (headless under Xvfb, driven through its scripting pipe, about 8 s) render with the
# parameters set by port, checked against the free-running duck; lv2bench (which offers no
# options) must run the plug-in.
set(_brevinPortHostCases
    "lv2apply|--rate 3 --depth 0.7 --attack 4 --release 30 --shape 0.25"
    "ecasound|--rate 4 --depth 0.55 --attack 6 --release 25 --shape -0.8"
    "audacity|--rate 1 --depth 0.9 --attack 3 --release 85 --shape -0.2"
    "lv2bench|")
foreach(case IN LISTS _brevinPortHostCases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 tool)
    list(GET case 1 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    find_program(BREVIN_${tool} ${tool})
    if(BREVIN_${tool})
        add_test(NAME HostPortOnly.${tool}
                 COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/hosts/port-hosts-render.sh" "${PROJECT_BINARY_DIR}"
                         "${BREVIN_LV2_URI}" ${tool} ${options})
        # Audacity's scripting pipes are one per user: its runs take turns.
        set_tests_properties(HostPortOnly.${tool} PROPERTIES LABELS "hosts;port-hosts" TIMEOUT 300
                             RESOURCE_LOCK audacity)
    endif()
endforeach()
