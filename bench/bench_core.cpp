// Load, save, search and list fill over large generated contact files: 100,000 and 1,000,000
// records of about 206 bytes each.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_ports.h"
#include "contact_generator.h"

#include "common/core_context.h"
#include "common/file_io.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "search/contact_list.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "store/program_state.h"
#include "store/record_split.h"
#include "support/record_text.h"

using tw::test::joinRecords;
using tw::test::splitRecords;
using tw::test::tableOf;

namespace tw {
namespace {

namespace fs = std::filesystem;

// Ports, context and a temporary working folder for one benchmark.
struct Harness {
    Harness() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = pattern;
        ctx.workDir = dir;
    }
    ~Harness() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    fs::path dir;
    bench::AnsweringBox box;
    bench::LastStatus status;
    bench::CountingReport report;
    RuntimeErrors errors{report, [](int) {}};
    bench::FixedClock clock;
    CoreContext ctx{box, status, errors, clock, {}, {}, false};
    ProgramState state;
};

// The records of a generated (Windows-1252) contact file of `count` records, as its bytes
// split, built once per size.
const std::vector<std::string>& fileRecordsOf(size_t count) {
    static std::map<size_t, std::vector<std::string>> cache;
    auto& records = cache[count];
    if (records.empty()) {
        records = splitRecords(bench::generateContacts(count));
    }
    return records;
}

// The same records as the program holds them in memory (UTF-8), built once per size.
const std::vector<std::string>& recordsOf(size_t count) {
    static std::map<size_t, std::vector<std::string>> cache;
    auto& records = cache[count];
    if (records.empty()) {
        records = fileRecordsOf(count);
        for (std::string& record : records) {
            windows1252ToUtf8InPlace(record);
        }
    }
    return records;
}

// The records of the contact file a benchmark loads: the generated Windows-1252 file, or the
// same text saved as UTF-8.
const std::vector<std::string>& fileRecordsIn(TextEncoding encoding, size_t count) {
    return encoding == TextEncoding::Windows1252 ? fileRecordsOf(count) : recordsOf(count);
}

void setBytes(benchmark::State& state, const std::vector<std::string>& records) {
    size_t bytes = 0;
    for (const auto& r : records) {
        bytes += r.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// Writes the records as crm.txt in the harness's folder; false (the benchmark marked as failed)
// when that does not work.
bool writeContactFileOf(benchmark::State& state, const Harness& h,
                        const std::vector<std::string>& records) {
    if (writeWholeFile(h.dir / "crm.txt", joinRecords(records), false) != 0) {
        state.SkipWithError("could not write crm.txt");
        return false;
    }
    return true;
}

// LOADCRMF again over a loaded table (as after "Save All"): read, split, trim, convert, fold
// and check.
void BM_Load(benchmark::State& state, TextEncoding encoding) {
    const auto& records = fileRecordsIn(encoding, static_cast<size_t>(state.range(0)));
    Harness h;
    if (!writeContactFileOf(state, h, records)) {
        return;
    }
    for (auto _ : state) {
        LOADCRMF(h.state, h.ctx);
        benchmark::DoNotOptimize(h.state.table.count());
    }
    if (h.state.table.count() != records.size() || h.report.reports != 0 || h.box.shown != 0) {
        state.SkipWithError("load gave a wrong table");
    }
    setBytes(state, records);
}

// LOADCRMF at start-up: the table is empty, so every record is allocated anew.
void BM_LoadIntoEmptyTable(benchmark::State& state, TextEncoding encoding) {
    const auto& records = fileRecordsIn(encoding, static_cast<size_t>(state.range(0)));
    Harness h;
    if (!writeContactFileOf(state, h, records)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        h.state.table.clear();
        state.ResumeTiming();
        LOADCRMF(h.state, h.ctx);
        benchmark::DoNotOptimize(h.state.table.count());
    }
    if (h.state.table.count() != records.size()) {
        state.SkipWithError("load gave a wrong table");
    }
    setBytes(state, records);
}

// Saving the table (SAVECFN, DELETECF): the joined text streamed to the whole-file write (back
// in Windows-1252, as the generated file was), no flush to disk.
void BM_SaveRecordTable(benchmark::State& state) {
    Harness h;
    h.state.table = tableOf(recordsOf(static_cast<size_t>(state.range(0))));
    h.state.contactFileEncoding = TextEncoding::Windows1252;
    for (auto _ : state) {
        if (saveRecordTable(h.state, h.ctx, "SAVECFN") != ContactWrite::Written) {
            state.SkipWithError("save failed");
            break;
        }
    }
    setBytes(state, recordsOf(static_cast<size_t>(state.range(0))));
}

// joinRecords, then the whole-file write of that text (as "Save All" writes the text that
// "Show All" built), no flush to disk.
void BM_JoinThenWrite(benchmark::State& state) {
    Harness h;
    h.state.table = tableOf(recordsOf(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        const std::string joined = joinedText(h.state.table, LineEnds::CrLf);
        if (writeContactFile(h.state, h.ctx, joined, "SAVEALL") != ContactWrite::Written) {
            state.SkipWithError("write failed");
            break;
        }
    }
    setBytes(state, recordsOf(static_cast<size_t>(state.range(0))));
}

// SEARCH over every record of the generated Windows-1252 file as loaded (the load folds the
// records, so that is not timed): a term found in about one record in 24, and one found
// nowhere.
void BM_Search(benchmark::State& state, const char* term) {
    ProgramState ps;
    ps.table = tableOf(recordsOf(static_cast<size_t>(state.range(0))));
    ps.contactFileEncoding = TextEncoding::Windows1252;
    ps.searchTerm = term;
    bench::KeepingList list;
    for (auto _ : state) {
        SEARCH(ps, list);
        benchmark::DoNotOptimize(list.rows.size());
    }
    state.counters["matches"] = static_cast<double>(list.rows.size());
    setBytes(state, recordsOf(static_cast<size_t>(state.range(0))));
}

// DISPLAYC: the whole table into the list.
void BM_Displayc(benchmark::State& state) {
    ProgramState ps;
    ps.table = tableOf(recordsOf(static_cast<size_t>(state.range(0))));
    bench::KeepingList list;
    for (auto _ : state) {
        DISPLAYC(ps, list);
        benchmark::DoNotOptimize(list.rows.size());
    }
    if (list.rows.size() != ps.table.count()) {
        state.SkipWithError("list not filled");
    }
}

// The records' joined text as in memory (UTF-8), built once per size.
const std::string& joinedTextOf(size_t count) {
    static std::map<size_t, std::string> cache;
    std::string& text = cache[count];
    if (text.empty()) {
        text = joinRecords(recordsOf(count));
    }
    return text;
}

// The split of a whole text into its records (every load's and Save All's), in slices on a few
// threads.
void BM_SplitRecords(benchmark::State& state) {
    const std::string& text = joinedTextOf(static_cast<size_t>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        const RecordSpans records = splitRecordSpans(text);
        count = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    if (count != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("split gave a wrong number of records");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// A check over the whole text in parts on a few threads: Save All's that Windows-1252 holds it,
// or (for a UTF-8 file) that it is UTF-8.
void BM_WholeTextCheck(benchmark::State& state, bool (*check)(std::string_view)) {
    const std::string& text = joinedTextOf(static_cast<size_t>(state.range(0)));
    bool held = false;
    for (auto _ : state) {
        held = check(text);
        benchmark::DoNotOptimize(held);
    }
    if (!held) {
        state.SkipWithError("the check failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

BENCHMARK_CAPTURE(BM_Load, windows1252, TextEncoding::Windows1252)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, utf8, TextEncoding::Utf8)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIntoEmptyTable, windows1252, TextEncoding::Windows1252)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadIntoEmptyTable, utf8, TextEncoding::Utf8)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecordTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinThenWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, title_word, "tobin marsh")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, no_match, "zanzibar")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_letter, "q")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, accented_name, "j\u00FCrgen")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Displayc)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRecords)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeTextCheck, fits_windows1252, fitsWindows1252)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeTextCheck, valid_utf8, isValidUtf8)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw
