#pragma once
// Inserting a delimiter line or a dated discussion stamp at the editor's caret through the
// system clipboard and the editor's paste.

#include "common/local_time.h"
#include "ui/editor/editor_widget.h"

namespace tw::ui {

// CR LF "++++" CR LF CR LF (10 characters).
QString delimiterInsertText();
// CR LF "Discussion: " date "  " time "  ---------" CR LF CR LF (49 characters).
QString discussionStampText(const LocalTime& date, const LocalTime& time);

// Inserts a record delimiter line at the caret, replacing the selection.
void INSERTDE(EditorWidget& editor);

// Inserts a dated discussion stamp at the caret, replacing the selection.
void INSERTDA(EditorWidget& editor, Clock& clock);

}  // namespace tw::ui
