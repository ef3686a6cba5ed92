# Tests of the window area of src/ui.
