// CSV text to rows of fields: "," between fields, line ends between rows,
// double quotes around a field that holds commas, quotes or line ends, and a
// quote inside a quoted field written twice. Spaces and tabs around an
// unquoted field are dropped (quotes keep them), and lines holding nothing
// else are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kf {

using CsvRow = std::vector<std::string>;

// False (with `error` set) only when the text is not CSV at all, e.g. a
// quoted field that never closes.
bool ParseCsv(std::string_view text, std::vector<CsvRow>& rows, std::string* error = nullptr);

}  // namespace kf
