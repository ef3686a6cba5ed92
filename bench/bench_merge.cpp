// The three-way merge of two versions of a 1,000,000-record crm.txt that differ in a few records,
// beside one load of the same file (the yardstick: a merge should take about as long).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_ports.h"
#include "contact_generator.h"

#include "common/core_context.h"
#include "common/file_io.h"
#include "common/runtime_error.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "store/contact_version.h"
#include "store/program_state.h"
#include "store/record_merge.h"
#include "support/record_text.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The three versions: the generated file as base, and two copies of it with a few records
// changed, added or deleted far apart (one record changed on both sides).
struct Versions {
    std::vector<std::string> base, ours, theirs;
};

const Versions& versionsOf(std::size_t count) {
    static std::map<std::size_t, Versions> cache;
    Versions& v = cache[count];
    if (v.base.empty()) {
        const ContactVersion file = readContactVersion(bench::generateContacts(count));
        for (std::size_t i = 0; i < file.records.count(); ++i) {
            v.base.emplace_back(file.records.record(i));
        }
        v.ours = v.base;
        v.theirs = v.base;
        v.ours[count / 10] += "\r\nDiscussion: ours";
        v.ours[count / 2] += "\r\nDiscussion: ours";
        v.ours.emplace_back("Added by ours");
        v.theirs[count / 5] += "\r\nDiscussion: theirs";
        v.theirs[count / 2] += "\r\nDiscussion: theirs";
        v.theirs.erase(v.theirs.begin() + static_cast<std::ptrdiff_t>(count * 9 / 10));
        v.theirs.insert(v.theirs.begin() + 3, "Added by theirs");
    }
    return v;
}

// The merge alone: the base's keys kept from before, ours and theirs as views of their records.
void BM_MergeFewChanges(benchmark::State& state) {
    const Versions& v = versionsOf(static_cast<std::size_t>(state.range(0)));
    const RecordKeys base = recordKeys(recordViews(v.base));
    const auto ours = recordViews(v.ours);
    const auto theirs = recordViews(v.theirs);
    std::size_t merged = 0;
    for (auto _ : state) {
        const MergeResult m = mergeRecords(base, ours, theirs);
        merged = m.records.size();
        benchmark::DoNotOptimize(m.records.data());
    }
    if (merged != v.base.size() + 2) {
        state.SkipWithError("wrong merge");
    }
}

// What every load and save of crm.txt adds for a later merge: the keys of the whole table.
void BM_RecordKeys(benchmark::State& state) {
    const Versions& v = versionsOf(static_cast<std::size_t>(state.range(0)));
    const auto views = recordViews(v.base);
    for (auto _ : state) {
        const RecordKeys keys = recordKeys(views);
        benchmark::DoNotOptimize(keys.text.data());
    }
}

// What a merge in the window does besides: theirs' bytes read into records, then the merge.
void BM_ReadAndMergeFewChanges(benchmark::State& state) {
    const Versions& v = versionsOf(static_cast<std::size_t>(state.range(0)));
    const RecordKeys base = recordKeys(recordViews(v.base));
    const auto ours = recordViews(v.ours);
    const std::string theirsBytes = test::joinRecords(v.theirs);
    for (auto _ : state) {
        const ContactVersion theirs = readContactVersion(theirsBytes, LineEnds::CrLf);
        const auto theirsViews = recordViews(theirs.records);
        const MergeResult m = mergeRecords(base, ours, theirsViews);
        benchmark::DoNotOptimize(m.records.data());
    }
}

// The yardstick: LOADCRMF of the same file over a loaded table, as after Save All.
void BM_LoadSameFile(benchmark::State& state) {
    const Versions& v = versionsOf(static_cast<std::size_t>(state.range(0)));
    std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const fs::path dir = pattern;
    bench::AnsweringBox box;
    bench::LastStatus status;
    bench::CountingReport report;
    RuntimeErrors errors{report, [](int) {}};
    bench::FixedClock clock;
    CoreContext ctx{box, status, errors, clock, dir, {}, false};
    ProgramState ps;
    if (writeWholeFile(dir / "crm.txt", test::joinRecords(v.theirs), false) != 0) {
        state.SkipWithError("could not write crm.txt");
    } else {
        for (auto _ : state) {
            LOADCRMF(ps, ctx);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(BM_MergeFewChanges)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordKeys)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndMergeFewChanges)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSameFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw
