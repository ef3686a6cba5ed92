# Tests of the editor area of src/ui: editor widget and find, the find dialog, inserts, links.
tarnwick_add_test(NAME test_ui_editor
    SOURCES editor_test_app.cpp
            test_editor_widget.cpp
            test_find_dialog.cpp
            test_editor_inserts.cpp
            test_link_detector.cpp
            test_links.cpp
            test_text_buffer.cpp
            test_editor_editing.cpp
    LIBS tarnwick_ui_editor Qt6::Test
    GUI LARGE_VIEW)
