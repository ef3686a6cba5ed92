#include "store/contact_store.h"

#include <utility>

#include "common/file_io.h"
#include "common/local_time.h"
#include "store/contact_file.h"

namespace tw {

namespace {
constexpr std::string_view kLoadProcedure = "LOADCRMF";
}

// LOADCRMF: reads crm.txt (seeding a blank file), rebuilds the record table, flags empty
// records and shows the record count.
void LOADCRMF(ProgramState& state, CoreContext& ctx) {
    const auto file = ctx.dataFile(kContactFileName.data());
    ReadResult read = readWholeFile(file);
    // Each load decides afresh whether this run has seen the file's content.
    state.contactFileUnread = false;
    if (read.error != 0) {
        // A file that is there but cannot be read must not be replaced by the seed text (or by
        // anything built from it) later in this run.
        state.contactFileUnread = read.existed;
        ctx.errors.report(read.error, kLoadProcedure);
        read.bytes.clear();
    }

    std::string_view text = read.bytes;
    if (trimChars(text, " ").empty()) {
        text = kSeedText;
        if (!state.contactFileUnread) {
            if (const int e = writeWholeFile(file, kSeedText, ctx.syncWrites)) {
                ctx.errors.report(e, kLoadProcedure);
            }
        }
    }

    state.records = splitRecords(text);
    read.bytes = std::string();  // the table holds its own copy now

    for (size_t i = 0; i < state.records.size(); ++i) {
        if (!trimChars(recordTitle(state.records[i]), " ").empty()) {
            continue;
        }
        // The box shows the record before the empty one; the first record has none before it,
        // so its box ends with the line break.
        std::string message = "Data Issue:\r\n";
        if (i > 0) {
            message += state.records[i - 1];
        }
        ctx.messageBox.show(message, "", BoxButtons::Ok, BoxIcon::None);
    }

    ctx.status.setText("Records: " + groupedCount(static_cast<std::int64_t>(state.records.size())));
}

bool writeContactFile(ProgramState& state, CoreContext& ctx, std::string_view text,
                      std::string_view procedure) {
    if (state.contactFileUnread) {
        ctx.messageBox.show(kUnreadFileMessage, "", BoxButtons::Ok, BoxIcon::None);
        return false;
    }
    if (const int e = writeWholeFile(ctx.dataFile(kContactFileName.data()), text, ctx.syncWrites)) {
        ctx.errors.report(e, procedure);
        return false;
    }
    return true;
}

bool saveRecordTable(ProgramState& state, CoreContext& ctx, std::string_view procedure) {
    if (state.contactFileUnread) {
        // Refuse before building the joined text: nothing will be written.
        return writeContactFile(state, ctx, {}, procedure);
    }
    return writeContactFile(state, ctx, joinRecords(state.records), procedure);
}

namespace {
bool inTable(const ProgramState& state, std::int32_t n) {
    return n >= 1 && static_cast<std::size_t>(n) <= state.records.size();
}
}  // namespace

std::string recordAt(const ProgramState& state, CoreContext& ctx, std::int32_t n,
                     std::string_view procedure) {
    if (!inTable(state, n)) {
        ctx.errors.report(err::kSubscriptOutOfRange, procedure);
        return {};
    }
    return state.records[static_cast<std::size_t>(n) - 1];
}

bool storeRecord(ProgramState& state, CoreContext& ctx, std::int32_t n, std::string text,
                 std::string_view procedure) {
    if (!inTable(state, n)) {
        ctx.errors.report(err::kSubscriptOutOfRange, procedure);
        return false;
    }
    state.records[static_cast<std::size_t>(n) - 1] = std::move(text);
    return true;
}

void clampCurrentRecord(ProgramState& state) {
    const auto count = static_cast<std::int64_t>(state.records.size());
    if (state.cfn < 1 || count == 0) {
        state.cfn = 1;
    } else if (state.cfn > count) {
        state.cfn = static_cast<std::int32_t>(count);
    }
}

}  // namespace tw
