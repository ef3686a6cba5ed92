#include "store/contact_file.h"

namespace tw {

namespace {
constexpr std::string_view kRecordEdge = "\r\n ";
}

std::string_view trimChars(std::string_view text, std::string_view set) {
    const size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitRecords(std::string_view text) {
    // Count first so the table is allocated once, however many records there are.
    size_t count = 1;
    for (size_t at = text.find(kDelimiterMark); at != std::string_view::npos;
         at = text.find(kDelimiterMark, at + kDelimiterMark.size())) {
        ++count;
    }
    std::vector<std::string> records;
    records.reserve(count);
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(kDelimiterMark, start);
        const size_t end = at == std::string_view::npos ? text.size() : at;
        records.emplace_back(trimChars(text.substr(start, end - start), kRecordEdge));
        if (at == std::string_view::npos) {
            break;
        }
        start = at + kDelimiterMark.size();
    }
    return records;
}

std::string joinRecords(const std::vector<std::string>& records) {
    if (records.empty()) {
        return {};
    }
    size_t size = kRecordDelimiter.size() * (records.size() - 1);
    for (const auto& r : records) {
        size += r.size();
    }
    std::string joined;
    joined.reserve(size);
    joined += records.front();
    for (size_t i = 1; i < records.size(); ++i) {
        joined += kRecordDelimiter;
        joined += records[i];
    }
    return joined;
}

std::string_view recordTitle(std::string_view record) {
    const size_t lineEnd = record.find("\r\n");
    return lineEnd == std::string_view::npos ? record : record.substr(0, lineEnd);
}

}  // namespace tw
