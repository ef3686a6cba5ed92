# tarnwick_ui_sound: tones through PulseAudio's simple API, played from a worker thread.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_library(tarnwick_ui_sound STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tone.h
    ${CMAKE_CURRENT_LIST_DIR}/tone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beeper.h
    ${CMAKE_CURRENT_LIST_DIR}/beeper.cpp
)
target_link_libraries(tarnwick_ui_sound PUBLIC tarnwick_common Threads::Threads
                                        PRIVATE PkgConfig::PULSE_SIMPLE)
