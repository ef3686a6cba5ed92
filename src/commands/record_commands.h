#pragma once
// The commands that change or show records: save the current record, show or save the whole
// file, add a record, delete the current record.

#include "commands/editor_port.h"
#include "common/core_context.h"
#include "search/contact_list_port.h"
#include "store/program_state.h"

namespace tw {

// What a command reports back to the window beyond its own message boxes.
struct CommandOutcome {
    // True when the command left crm.txt alone because this run could not read it.
    bool refusedUnreadFile = false;
    // True when the command wrote nothing because crm.txt stays in Windows-1252, which cannot
    // hold the editor's text (the question answered No, now or earlier in the run).
    bool keptWindows1252 = false;
    // True when the command's change reached crm.txt (not after a refusal, a No or a failed
    // write), so the window may confirm the save.
    bool fileWritten = false;
    // True when another program had changed crm.txt and the user chose to keep that version:
    // nothing was written and the table is as it was before the command.
    bool keptChangedFile = false;
    // True when the editor's text reached crm.txt (so it is no longer unsaved); a text held by
    // the record table alone, after a write that failed or was refused, still counts as changed.
    bool editorTextStored = false;
    // True when the editor's changed text could not be kept in backup/ (the failure was
    // reported): the command stopped before it changed anything.
    bool textNotKept = false;
};

struct RecordCommandPorts {
    EditorPort& editor;
    ContactListPort& list;
};

// Stores the editor's text as record CFN and saves the table ("Cannot Save!" for "++++").
CommandOutcome SAVECFN(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports);

// Shows the joined text of all records in the editor. False when the editor's changed text
// could not be kept, and nothing was shown.
bool SHOWALL(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports);

// After "Update All CRM Data?" is answered Yes, writes the editor's text as the whole file and
// reloads it.
CommandOutcome SAVEALL(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports);

// Appends the record "New Entry" and makes it current. False when the editor's changed text
// could not be kept, and nothing was added.
bool NEWCFN(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports);

// Deletes record CFN (only while the contact list has the focus).
CommandOutcome DELETECF(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports);

}  // namespace tw
