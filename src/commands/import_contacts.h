#pragma once
// Importing vCard files: the contacts they hold that crm.txt does not hold yet are appended
// after the last record, once the user agrees, and crm.txt is written as every command
// writes it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/record_commands.h"
#include "common/core_context.h"
#include "store/program_state.h"

namespace tw {

// A file to import and the name messages give it (UTF-8; the file's own name, no folder).
struct ImportSource {
    std::filesystem::path path;
    std::string name;
};

struct ImportOutcome {
    std::size_t added = 0;     // records appended and written to crm.txt
    bool asked = false;        // the question was asked (answered Yes or No)
    bool textNotKept = false;  // the editor's changed text could not be kept: nothing done
};

// IMPORTVC: reads the vCard files and asks "Add N contacts from FILE to crm.txt?" (saying how
// many are already there, or have no name, address or number, and which files hold no
// contacts). Yes appends them after the last record, writes crm.txt, lists every record,
// makes the first new one current and shows it; the status line says "N contacts added from
// FILE". No writes nothing. Files that give nothing new get one notice and write nothing.
ImportOutcome IMPORTVC(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports,
                       const std::vector<ImportSource>& files);

// "a.vcf", "a.vcf and b.vcf", "a.vcf, b.vcf and c.vcf", "a.vcf and 3 other files".
std::string fileNamesText(const std::vector<std::string>& names);

}  // namespace tw
