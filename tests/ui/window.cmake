# Tests of the window area of src/ui, on a 1600 x 1000 screen: larger than the first window,
# and wider than high, so a window that is not centred, or centred on one axis only, shows.
tarnwick_add_test(NAME test_window GUI LARGE_VIEW SCREENS ${CMAKE_CURRENT_LIST_DIR}/screen_1600x1000.json
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_app.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_layout.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_shortcuts.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_contact_list_view.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_search_box.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_qt_message_box.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_main_window.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_window_placement.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_keep_notes.cpp
    LIBS tarnwick_ui Qt6::Test)
# The entry procedure writes the settings file beside the test program itself: one at a time.
tarnwick_add_test(NAME test_program GUI LOCK program_settings
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window_app.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_program.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_toolbar_icons.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_status_line.cpp
    LIBS tarnwick_ui Qt6::Test)

# The command line and the working folder; runs the real program without a display.
tarnwick_add_test(NAME test_command_line
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_command_line.cpp
    LIBS tarnwick_ui)
target_compile_definitions(test_command_line PRIVATE TARNWICK_EXE="$<TARGET_FILE:tarnwick>")
add_dependencies(test_command_line tarnwick)

# The real program ended by signals, and two programs in one folder (each a separate process).
add_executable(tarnwick_test_instance ${CMAKE_CURRENT_LIST_DIR}/instance_helper.cpp)
target_link_libraries(tarnwick_test_instance PRIVATE tarnwick_config tarnwick_test_support
                                                     tarnwick_ui)
tarnwick_add_test(NAME test_end_of_session
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_end_of_session.cpp)
target_compile_definitions(test_end_of_session PRIVATE TARNWICK_EXE="$<TARGET_FILE:tarnwick>"
    TARNWICK_INSTANCE="$<TARGET_FILE:tarnwick_test_instance>")
add_dependencies(test_end_of_session tarnwick tarnwick_test_instance)
