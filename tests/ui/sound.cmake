# Tests of the sound area of src/ui.
tarnwick_add_test(NAME test_tone SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tone.cpp
                  LIBS tarnwick_ui_sound)
tarnwick_add_test(NAME test_beeper SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_beeper.cpp
                  LIBS tarnwick_ui_sound)
