#pragma once
// The program-wide state: one copy of each shared value. The window owns the one instance;
// core procedures receive it by reference.

#include <cstdint>
#include <string>

#include "common/file_fingerprint.h"
#include "common/text_encoding.h"
#include "store/contact_file_base.h"
#include "store/record_table.h"

namespace tw {

struct ProgramState {
    // The record table: record n (1-based) is table.record(n - 1).
    RecordTable table;
    // The encoding crm.txt was read in, and so is written in.
    TextEncoding contactFileEncoding = TextEncoding::Utf8;
    // The line breaks crm.txt was found with, and so is written with. The records of an LF file
    // hold LF breaks, and the editor's text is taken with them.
    LineEnds contactFileLineEnds = LineEnds::CrLf;
    // The question whether a Windows-1252 crm.txt is to become UTF-8 is asked once per run;
    // after a No, a save that would need it writes nothing.
    bool utf8QuestionAsked = false;
    bool utf8Declined = false;
    // Current record number, 1-based.
    std::int32_t cfn = 1;
    // Set when crm.txt existed but could not be read: no command may then replace it.
    bool contactFileUnread = false;
    // What crm.txt held when this run last read or wrote it; a command that would replace a
    // file holding something else asks first.
    FileFingerprint contactFile;
    // Set by the first load: a later load that fails keeps the table in memory.
    bool tableLoaded = false;
    // The records crm.txt held when this run last read or wrote it, as a merge knows them (no
    // copy of their text): the base of a merge with another program's version.
    ContactFileBase contactFileRecords;
    // What a merge during the running command did, for the status line (empty: no merge). The
    // window shows it and clears it.
    std::string mergeNote;
    // Conflict copies beside crm.txt answered No (or that could not be moved away) in this run:
    // not asked about again until the next start.
    std::vector<std::string> conflictCopiesLeft;

    // The term the contact list is filtered by (UTF-8).
    std::string searchTerm;
    // The search-term history as held in memory (UTF-8, CR LF between terms).
    std::string history;
    // The encoding searchterms.txt was read in.
    TextEncoding historyFileEncoding = TextEncoding::Utf8;
    // Set when the last load found searchterms.txt there but could not read it: the history in
    // memory is then the default, and writing it would replace the terms in the file.
    bool historyFileUnread = false;
    // What searchterms.txt held when this run last read it (after every write it is read
    // again): a file holding something else has terms another program added since.
    FileFingerprint historyFile;

    // Find-in-editor term (at most 99 UTF-16 characters) and direction (1 down, 0 up).
    std::u16string findTerm = u"TWC";
    int findDirection = 1;

    // The encoding the settings file was read in.
    TextEncoding settingsFileEncoding = TextEncoding::Utf8;

    // Settings values.
    std::int32_t mute = 0;
    std::int32_t minimized = 0;
    std::int32_t maximized = 0;
    std::int32_t backupNumber = 0;
};

}  // namespace tw
