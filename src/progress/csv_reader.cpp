/*
 * Feeds the text to libcsv, whose callbacks gather fields into a row and rows into the caller's
 * list.
 */
#include "progress/csv_reader.h"

#include <csv.h>

namespace kf {

namespace {

struct Collector {
    std::vector<CsvRow>* rows;
    CsvRow current;
};

void OnField(void* data, size_t len, void* user) {
    auto* c = static_cast<Collector*>(user);
    c->current.emplace_back(static_cast<const char*>(data), len);
}

void OnRow(int, void* user) {
    auto* c = static_cast<Collector*>(user);
    // Moving leaves current in an unspecified state, so it is cleared before the next row.
    c->rows->push_back(std::move(c->current));
    c->current.clear();
}

}  // namespace

bool ParseCsv(std::string_view text, std::vector<CsvRow>& rows, std::string* error) {
    rows.clear();
    csv_parser parser;
    // Strict: a stray quote inside an unquoted field is an error; empty
    // lines are skipped.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        if (error) *error = "cannot start the CSV reader";
        return false;
    }
    Collector c{&rows, {}};
    size_t done = csv_parse(&parser, text.data(), text.size(), OnField, OnRow, &c);
    // csv_fini delivers a last row that has no line end and reports an unclosed quote. On failure,
    // rows keeps what was read before the error.
    bool ok = done == text.size() && csv_fini(&parser, OnField, OnRow, &c) == 0;
    if (!ok && error) *error = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    return ok;
}

}  // namespace kf
