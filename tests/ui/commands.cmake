# Tests of the command-handling area of src/ui.
tarnwick_add_test(NAME test_command_handler GUI LARGE_VIEW
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_command_handler.cpp
    LIBS tarnwick_ui Qt6::Widgets Qt6::Test)
tarnwick_add_test(NAME test_command_window GUI LARGE_VIEW
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_command_window.cpp
    LIBS tarnwick_ui Qt6::Widgets Qt6::Test)
tarnwick_add_test(NAME test_encodings_window GUI LARGE_VIEW
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_encodings_window.cpp
    LIBS tarnwick_ui Qt6::Widgets Qt6::Test)
