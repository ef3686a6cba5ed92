# Tests of the editor area of src/ui.
