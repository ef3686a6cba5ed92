# Tests of the sound area of src/ui.
