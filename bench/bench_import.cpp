// The vCard import over large address books: 100,000 cards of the four export shapes in turn
// (Android 2.1 quoted-printable, iPhone 3.0 with groups and folded lines, Outlook 2.1 in
// Windows-1252, Thunderbird 4.0), read into records, then matched against a table that already
// holds them (the second import of the same file), and the whole import command.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_ports.h"

#include "commands/import_contacts.h"
#include "common/core_context.h"
#include "import/new_contacts.h"
#include "import/vcard_cards.h"
#include "store/contact_file.h"
#include "store/contact_store.h"

namespace tw {
namespace {

// A file of `count` cards, each with its own name and numbers.
std::string addressBook(int count) {
    std::string file;
    file.reserve(static_cast<std::size_t>(count) * 420);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                file +=
                    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
                    "Ok=C3=A1for" +
                    n +
                    ";Ad=C3=A1;;;\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-"
                    "PRINTABLE:Ad=C3=A1 Ok=C3=A1for" +
                    n + "\r\nTEL;CELL:+234 803 555 " + n +
                    "\r\nTEL;WORK:+234 1 555 0100\r\nEMAIL;HOME:ada" + n +
                    "@example.ng\r\nNOTE;ENCODING=QUOTED-PRINTABLE:Met at the trade fair=0D="
                    "0A=\r\nprefers calls after 10 am\r\nEND:VCARD\r\n";
                break;
            case 1:
                file += "BEGIN:VCARD\nVERSION:3.0\nN:Marsh" + n + ";Tobin;;;\nFN:Tobin Marsh" + n +
                        "\nORG:Harbour Freight Ltd;Shipping\nEMAIL;type=INTERNET;type=WORK;type="
                        "pref:tobin" +
                        n + "@harbour.example\nitem1.TEL:+675 321 " + n +
                        "\nitem1.X-ABLabel:Port Moresby office\nitem2.ADR;type=WORK;type=pref:;;"
                        "Champion Parade 4;Port Moresby;NCD;;Papua New Gu\n inea\nitem2.X-ABADR:"
                        "pg\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07\nEND:VCARD\n";
                break;
            case 2:
                file += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=Windows-1252:M\xFCller" + n +
                        ";J\xFCrgen\r\nFN;CHARSET=Windows-1252:J\xFCrgen M\xFCller" + n +
                        "\r\nTEL;WORK;VOICE:+49 30 5550 " + n +
                        "\r\nADR;WORK;PREF;CHARSET=Windows-1252:;;Hauptstra\xDF"
                        "e 5;Berlin;;"
                        "10115;Deutschland\r\nX-MS-OL-DEFAULT-POSTAL-ADDRESS:2\r\nREV:"
                        "20270101T120000Z\r\nEND:VCARD\r\n";
                break;
            default:
                file += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ngozi Eze" + n + "\r\nN:Eze" + n +
                        ";Ngozi;;;\r\nEMAIL;PREF=1:ngozi" + n +
                        "@example.org\r\nTEL;VALUE=URI;TYPE=\"cell,voice\":tel:+234-802-555-" + n +
                        ";ext=12\r\nBDAY;VALUE=DATE:19900215\r\nUID:urn:uuid:" + n +
                        "\r\nEND:VCARD\r\n";
                break;
        }
    }
    return file;
}

void BM_ReadVCards(benchmark::State& state) {
    const std::string file = addressBook(static_cast<int>(state.range(0)));
    std::size_t records = 0;
    for (auto _ : state) {
        const vcard::CardRecords got = vcard::readVCards(file, LineEnds::CrLf);
        records = got.records.size();
        benchmark::DoNotOptimize(got.records.data());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
}

// The whole import of a file whose contacts the table already holds: read, then matched.
void BM_SecondImport(benchmark::State& state) {
    const std::string file = addressBook(static_cast<int>(state.range(0)));
    const std::vector<std::string> table = vcard::readVCards(file, LineEnds::CrLf).records;
    const vcard::ExistingRecords existing{
        table.size(), [&table](std::size_t i) -> std::string_view { return table[i]; }};
    std::size_t there = 0;
    for (auto _ : state) {
        vcard::NewContacts fresh =
            vcard::selectNewContacts(existing, vcard::readVCards(file, LineEnds::CrLf).records);
        there = fresh.alreadyThere;
        benchmark::DoNotOptimize(fresh.records.data());
    }
    state.counters["already_there"] = static_cast<double>(there);
}

// The whole command as the window runs it on a file of 100,000 new cards: the file read and
// its cards turned into records, matched against the table, appended, crm.txt written (and
// flushed to disk, as the program does), the list refilled and the first new one shown.
void BM_ImportCommand(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const fs::path dir = pattern;
    std::ofstream(dir / "contacts.vcf", std::ios::binary)
        << addressBook(static_cast<int>(state.range(0)));
    bench::AnsweringBox box(BoxAnswer::Yes);
    bench::LastStatus status;
    bench::CountingReport report;
    RuntimeErrors errors(report);
    bench::FixedClock clock;
    CoreContext ctx{box, status, errors, clock, dir, dir / "tarnwick"};
    bench::KeepingList list;
    bench::TextEditor editor;
    std::size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(dir / "crm.txt", std::ios::binary | std::ios::trunc) << kSeedText;
        ProgramState ps;
        LOADCRMF(ps, ctx);
        state.ResumeTiming();
        added = IMPORTVC(ps, ctx, {editor, list}, {{dir / "contacts.vcf", "contacts.vcf"}}).added;
    }
    state.counters["added"] = static_cast<double>(added);
    if (added != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError(status.last.c_str());
    }
    fs::remove_all(dir);
}

BENCHMARK(BM_ReadVCards)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondImport)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCommand)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw
