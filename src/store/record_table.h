#pragma once
// The record table: the contacts of crm.txt in order, each record's text (in-memory UTF-8) and
// its title, and the search over them. The text read from the file is held once, in one
// buffer, each record a span of it; a record changed or added later is held on its own. Every
// reader and every change goes through this interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/byte_buffer.h"
#include "common/text_encoding.h"
#include "store/record_split.h"

namespace tw {

// The part of a record before its first line break (CR LF, or an LF alone), or all of it.
std::string_view recordTitle(std::string_view record);

class RecordTable {
public:
    // The number of records.
    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Record `index` (0-based) and its title; valid until that record changes or the table is
    // built again.
    std::string_view record(std::size_t index) const { return entries_[index]; }
    std::string_view title(std::size_t index) const { return recordTitle(entries_[index]); }
    // True when record `index` was changed or added since the table was built.
    bool isChanged(std::size_t index) const { return changed_[index]; }
    // The text the records not changed since the build stand in: a view of one of them (and of
    // its title) stays valid for as long as this is kept, whatever the table does meanwhile.
    std::shared_ptr<const void> builtText() const { return text_; }
    // The bytes of all records together (delimiters not counted).
    std::size_t textBytes() const;
    // The bytes of storage the records' text takes (the file's text, unused parts of it
    // included, and the records held on their own; the index of the records not counted).
    std::size_t heldBytes() const;

    // Record `index` becomes `text`.
    void replace(std::size_t index, std::string text);
    // `text` becomes record `index` (0 .. count), the records from there on move up one.
    void insert(std::size_t index, std::string text);
    // `text` becomes the last record.
    void append(std::string text);
    // Takes record `index` out of the table and gives its text.
    std::string remove(std::size_t index);
    // Empties the table and gives its storage back.
    void clear();
    // Removes the spaces at both ends of record `index` (what the full list stores back). True
    // when it had any. Different records may be trimmed at the same time on several threads.
    bool trimSpaces(std::size_t index);
    // Makes the records what a build from their joined text gives: a record changed or added
    // since the build loses the CR, LF and spaces at its ends and is split at each "++++" in
    // it (the records of a build are so already).
    void settleAsBuilt();

    // The 0-based numbers of the records that hold `term` ignoring letter case as a file in
    // `encoding` folds it, in order; at most `limit` of them. An empty record never matches;
    // an empty term matches every other record. The records are folded as they are scanned,
    // a slice of the table on each of a few threads.
    std::vector<std::int32_t> matches(std::string_view term, TextEncoding encoding,
                                      std::size_t limit = SIZE_MAX) const;

    // Hands the records in order to `sink` as pieces of text, `delimiter` between each two.
    template <typename Sink>
    void writeJoined(std::string_view delimiter, Sink&& sink) const {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i > 0) {
                sink(delimiter);
            }
            sink(std::string_view(entries_[i]));
        }
    }
    // The records in order with `delimiter` between each two, as one text.
    std::string joined(std::string_view delimiter) const;

private:
    friend class RecordTableBuilder;

    // Holds `text` as a record changed or added after the build; gives the view of it.
    std::string_view own(std::string text);

    // The text the table was built from, once (a std::string or a ByteBuffer). On the heap of
    // its own, so a move of the table leaves the records' spans where they point; never changed
    // after the build, and shared with whoever keeps views of it beyond the table's next build
    // (the list's rows).
    std::shared_ptr<const void> text_;
    std::size_t textHeldBytes_ = 0;  // the storage `text_` takes
    // Each record's text: in `text_`, or one of `owned_` (then its bit in `changed_` is set).
    RecordSpans entries_;
    std::vector<bool> changed_;
    // The records changed or added after the build, by where their text starts (which stays
    // where it is while the record is in the table).
    std::unordered_map<const char*, std::unique_ptr<std::string>> owned_;
};

// Builds a record table from the text of crm.txt, fed in pieces in order: split at every
// "++++" (left to right, no overlap), CR, LF and space removed from both ends of each record.
// Always gives at least one record. The text is kept once, in one buffer; the table is
// replaced only by finish(), so a build given up leaves it as it was.
class RecordTableBuilder {
public:
    explicit RecordTableBuilder(RecordTable& table) : table_(table) {}
    // Room for `bytes` bytes of text, fed later (a hint: more may come).
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    void feed(std::string_view bytes) { text_.append(bytes); }
    // The text fed so far by feed().
    std::string_view fed() const { return text_.view(); }
    // Feeds Windows-1252 `bytes` as the UTF-8 they read as: gathered into batches of a few
    // megabytes, each converted into the text on a few threads at once.
    void feedWindows1252(std::string_view bytes);
    // Takes `text` as all the text (in place of any fed), of which the `length` bytes from
    // `from` on are split (the rest is kept unused rather than moved).
    void adopt(std::string text, std::size_t from, std::size_t length);
    // The same for text in a ByteBuffer, which the table then holds as it is.
    void adopt(ByteBuffer text, std::size_t from, std::size_t length);
    // Applies `convert` to all the text fed so far by feed() (it turned out to be in another
    // encoding).
    void convertSoFar(void (*convert)(std::string&));
    // Splits the text; the table then holds exactly its records.
    void finish();

private:
    // Moves the text into `built`, where it stays; gives the view of it.
    std::string_view holdText(RecordTable& built);

    RecordTable& table_;
    GrowableBytes text_;  // the text fed, in storage not zeroed first
    // The text adopted in place of it (a std::string or a ByteBuffer), its view and storage.
    std::shared_ptr<const void> adopted_;
    std::string_view adoptedText_;
    std::size_t adoptedBytes_ = 0;
    std::string windows1252_;  // the batch of bytes fed by feedWindows1252, not yet converted
    std::size_t from_ = 0;     // the part of the text split
    std::size_t length_ = std::string::npos;
};

}  // namespace tw
