#include "store/contact_file_base.h"

#include <string_view>

#include "common/parallel.h"
#include "store/record_merge.h"

namespace tw {

namespace {

// Records per thread when many are hashed.
constexpr std::size_t kRecordsPerThread = 1 << 14;
// Records per thread when many are noted (each takes a few stores, no pass over its text).
constexpr std::size_t kNotedPerThread = 1 << 16;

// The start of the first record of the table's built text (nullptr when none is).
const char* firstBuiltRecord(const RecordTable& table) {
    for (std::size_t i = 0; i < table.count(); ++i) {
        if (!table.isChanged(i)) {
            return table.record(i).data();
        }
    }
    return nullptr;
}

}  // namespace

void ContactFileBase::note(const RecordTable& table) {
    const std::size_t count = table.count();
    std::shared_ptr<const void> text = table.builtText();
    const char* const base = text ? firstBuiltRecord(table) : nullptr;
    decltype(offset_) offsets;
    decltype(size_) sizes;
    offsets.resize(count);
    sizes.resize(count);
    const std::size_t pieces = threadsFor(count, kNotedPerThread, 8);
    std::vector<std::vector<OwnKeys>> own(pieces);  // per slice, by index
    runInParallel(pieces, [&](std::size_t piece) {
        const std::size_t to = count * (piece + 1) / pieces;
        for (std::size_t i = count * piece / pieces; i < to; ++i) {
            const std::string_view record = table.record(i);
            // A record of the built text stays there, unchanged, for as long as it is kept.
            if (base != nullptr && !table.isChanged(i) && record.data() >= base &&
                static_cast<std::size_t>(record.data() - base) < kOwnKeys &&
                record.size() < kOwnKeys) {
                offsets[i] = static_cast<std::uint32_t>(record.data() - base);
                sizes[i] = static_cast<std::uint32_t>(record.size());
            } else {
                offsets[i] = 0;
                sizes[i] = kOwnKeys;
                own[piece].push_back({i, recordHash(record), recordTitleHash(record)});
            }
        }
    });
    own_.clear();
    for (const std::vector<OwnKeys>& slice : own) {
        own_.insert(own_.end(), slice.begin(), slice.end());
    }
    text_ = std::move(text);
    base_ = base;
    offset_ = std::move(offsets);
    size_ = std::move(sizes);
}

RecordKeys ContactFileBase::keys() const {
    const std::size_t count = size();
    RecordKeys keys;
    keys.text.resize(count);
    keys.title.resize(count);
    const std::size_t pieces = threadsFor(count, kRecordsPerThread, 8);
    runInParallel(pieces, [&](std::size_t piece) {
        const std::size_t to = count * (piece + 1) / pieces;
        for (std::size_t i = count * piece / pieces; i < to; ++i) {
            if (size_[i] != kOwnKeys) {
                const std::string_view record(base_ + offset_[i], size_[i]);
                keys.text[i] = recordHash(record);
                keys.title[i] = recordTitleHash(record);
            }
        }
    });
    for (const OwnKeys& k : own_) {
        keys.text[k.index] = k.text;
        keys.title[k.index] = k.title;
    }
    return keys;
}

}  // namespace tw
