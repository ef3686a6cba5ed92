#include "import/new_contacts.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/trim.h"

namespace tw::vcard {

namespace {

// A line without the spaces, tabs and CRs at its ends.
std::string_view trimmedLine(std::string_view l) {
    return trimChars(l, " \t\r");
}

std::string_view titleOf(std::string_view record) {
    return trimmedLine(record.substr(0, record.find('\n')));
}

// Calls `each` with every line of `record` after its title, trimmed.
template <typename Each>
void forBodyLines(std::string_view record, Each each) {
    std::size_t at = record.find('\n');
    while (at != std::string_view::npos) {
        const std::size_t start = at + 1;
        at = record.find('\n', start);
        each(trimmedLine(record.substr(start, at == std::string_view::npos ? at : at - start)));
    }
}

// The trimmed lines of a record, its title among them.
class LineSet {
public:
    explicit LineSet(std::string_view record) {
        lines_.insert(titleOf(record));
        forBodyLines(record, [&](std::string_view l) { lines_.insert(l); });
    }
    // True when every body line of `candidate` is one of the lines.
    bool holdsEveryLine(std::string_view candidate) const {
        bool all = true;
        forBodyLines(candidate, [&](std::string_view l) { all = all && lines_.contains(l); });
        return all;
    }

private:
    std::unordered_set<std::string_view> lines_;
};

// How many earlier new records of the same title a candidate is compared with: enough for
// every real address book, and a file of thousands of cards of one title stays fast.
constexpr std::size_t kEarlierCompared = 16;

}  // namespace

NewContacts selectNewContacts(const ExistingRecords& existing,
                              std::vector<std::string> candidates) {
    // The candidates by title; only records of those titles are looked at closer.
    std::unordered_map<std::string_view, std::vector<std::size_t>> byTitle;
    byTitle.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        byTitle[titleOf(candidates[i])].push_back(i);
    }
    std::vector<bool> there(candidates.size(), false);
    for (std::size_t r = 0; r < existing.count; ++r) {
        const std::string_view record = existing.at(r);
        const auto found = byTitle.find(titleOf(record));
        if (found == byTitle.end()) {
            continue;
        }
        const LineSet lines(record);
        for (const std::size_t i : found->second) {
            there[i] = there[i] || lines.holdsEveryLine(candidates[i]);
        }
    }
    // A candidate is there, too, when a new one before it is the same text, or has the same
    // title and holds its lines.
    std::unordered_set<std::string_view> texts;
    texts.reserve(candidates.size());
    for (const auto& [title, indexes] : byTitle) {
        std::vector<std::size_t> fresh;
        for (const std::size_t i : indexes) {
            if (there[i]) {
                continue;
            }
            if (!texts.insert(candidates[i]).second) {
                there[i] = true;
                continue;
            }
            const std::size_t from =
                fresh.size() > kEarlierCompared ? fresh.size() - kEarlierCompared : 0;
            for (std::size_t k = from; k < fresh.size() && !there[i]; ++k) {
                there[i] = LineSet(candidates[fresh[k]]).holdsEveryLine(candidates[i]);
            }
            if (!there[i]) {
                fresh.push_back(i);
            }
        }
    }
    NewContacts result;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (there[i]) {
            ++result.alreadyThere;
        } else {
            result.records.push_back(std::move(candidates[i]));
        }
    }
    return result;
}

}  // namespace tw::vcard
