find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_library(tarnwick_ui_sound STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/beeper.cpp
)
target_link_libraries(tarnwick_ui_sound PUBLIC tarnwick_common PRIVATE PkgConfig::PULSE_SIMPLE)
