// Per-file passwords from a CSV file (source,user_password,owner_password).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lq {

struct TFilePasswords {
  std::string User;
  std::string Owner;
};

// The rows of a passwords file by source path.
class TPasswordsTable {
 public:
  // The row of a source: by the path as given, else by its absolute,
  // normalised form ("./a.pdf" and "/home/me/a.pdf" find the same row).
  std::optional<TFilePasswords> Find(const std::string& source) const;
  void Add(const std::string& source, TFilePasswords passwords);
  std::size_t Size() const { return m_rows.size(); }

 private:
  std::unordered_map<std::string, TFilePasswords> m_rows;
  std::unordered_map<std::string, std::string> m_absolute;  // absolute form -> source as given
};

// Splits CSV text into rows of fields: fields are separated by ",", rows
// by CRLF or LF; a quoted field may hold commas, line ends and doubled
// quotes (""). False with the reason (and line number) in error when a
// quote is left open or stray text follows a closing quote.
bool SplitCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& error);

// Reads the passwords file: refuses one that others may read or write
// (saying so), a missing or wrong header, a row without three fields, a
// source given twice, and passwords that are not one line of UTF-8 text.
// Reasons never quote a password.
bool ReadPasswordsCsv(const std::string& path, TPasswordsTable& table, std::string& error);

}  // namespace lq
