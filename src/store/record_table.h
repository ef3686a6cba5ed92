#pragma once
// The record table: the contacts of crm.txt in order, each record's text (in-memory UTF-8) and
// its title, and the search over them. Every reader and every change goes through this
// interface, so the search's case-folded form of the records always matches the records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"
#include "store/folded_records.h"

namespace tw {

// The part of a record before its first line break (CR LF, or an LF alone), or all of it.
std::string_view recordTitle(std::string_view record);

class RecordTable {
public:
    // The number of records.
    std::size_t count() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    // Record `index` (0-based) and its title; valid until the table next changes.
    std::string_view record(std::size_t index) const { return records_[index]; }
    std::string_view title(std::size_t index) const { return recordTitle(records_[index]); }
    // The bytes of all records together (delimiters not counted).
    std::size_t textBytes() const;
    // The bytes of storage the records' text takes (with what is reserved beside it; the index
    // of the records not counted).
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
    // when it had any.
    bool trimSpaces(std::size_t index);

    // The 0-based numbers of the records that hold `term` ignoring letter case as a file in
    // `encoding` folds it, in order; at most `limit` of them. An empty record never matches;
    // an empty term matches every other record.
    std::vector<std::int32_t> matches(std::string_view term, TextEncoding encoding,
                                      std::size_t limit = SIZE_MAX) const;
    // Folds the records for searches under `encoding` now rather than at the first search.
    void prepareSearch(TextEncoding encoding) const;

    // Hands the records in order to `sink` as pieces of text, `delimiter` between each two.
    template <typename Sink>
    void writeJoined(std::string_view delimiter, Sink&& sink) const {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (i > 0) {
                sink(delimiter);
            }
            sink(std::string_view(records_[i]));
        }
    }
    // The records in order with `delimiter` between each two, as one text.
    std::string joined(std::string_view delimiter) const;

private:
    friend class RecordTableBuilder;

    // Drops the folded form after the records were rebuilt.
    void forgetFolding() const;
    // Brings the folded form in step with the records for `encoding`.
    const FoldedRecords& foldedFor(TextEncoding encoding) const;

    std::vector<std::string> records_;
    // The search's case-folded form, made on demand and kept in step with every change.
    mutable FoldedRecords folded_;
    mutable bool foldedValid_ = false;
    mutable TextEncoding foldedAs_ = TextEncoding::Utf8;
};

// Builds a record table from the text of crm.txt, fed in pieces in order: split at every
// "++++" (left to right, no overlap), CR, LF and space removed from both ends of each record.
// Always gives at least one record. The records the table held before only lend their storage.
class RecordTableBuilder {
public:
    explicit RecordTableBuilder(RecordTable& table);
    void feed(std::string_view bytes);
    // Applies `convert` to every record built so far, the one being built included (the bytes
    // fed so far turned out to be in another encoding).
    void convertSoFar(void (*convert)(std::string&));
    // Ends the last record; the table then holds exactly the records of the text.
    void finish();

private:
    void appendContent(std::string_view bytes);
    void endRecord();

    std::vector<std::string>& records_;
    RecordTable& table_;
    std::size_t index_ = 0;    // the record being built
    std::size_t plusRun_ = 0;  // plus signs seen last, not yet known to be text or delimiter
    bool started_ = false;     // the record has text beyond its leading CR, LF and spaces
};

}  // namespace tw
