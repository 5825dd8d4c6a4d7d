// Reading per-file passwords from a CSV file.
#include "cli/PasswordsCsv.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Unicode.h"

namespace lq {

namespace {

// Passwords tables hold many rows; this is far above any real one and keeps a
// device or a wrong file from being read whole.
constexpr std::size_t kMaxPasswordsCsvBytes = 256u << 20;

// The key for the second lookup in Add and Find: the path made absolute against the current
// directory and normalised lexically, so "./a.pdf" and "a.pdf" meet. If the filesystem call
// reports an error, the path is used as given.
std::string AbsoluteForm(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

// A quoted CSV field may hold line ends, so this check keeps a CR or LF out of a password, as well
// as bytes that are not well-formed UTF-8.
bool IsOneLineOfText(const std::string& password) {
  return IsWellFormedUtf8(password) && password.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

// The exact spelling is tried first. m_absolute maps to the spelling that Add stored in m_rows, so
// at() finds that row. Example: a row added as "./a.pdf" is found by "a.pdf" through the shared
// absolute form.
std::optional<TFilePasswords> TPasswordsTable::Find(const std::string& source) const {
  auto row = m_rows.find(source);
  if (row != m_rows.end()) return row->second;
  auto absolute = m_absolute.find(AbsoluteForm(source));
  if (absolute == m_absolute.end()) return std::nullopt;
  return m_rows.at(absolute->second);
}

// emplace keeps the first source for an absolute form. ReadPasswordsCsv refuses a second spelling
// of the same path through Find before it reaches here.
void TPasswordsTable::Add(const std::string& source, TFilePasswords passwords) {
  m_absolute.emplace(AbsoluteForm(source), source);
  m_rows[source] = std::move(passwords);
}

// line counts text lines, including those inside quoted fields, for error messages. fieldStarted
// marks a field that already has text or a closing quote.
bool SplitCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& error) {
  rows.clear();
  std::vector<std::string> row;
  std::string field;
  std::size_t line = 1;
  std::size_t i = 0;
  bool fieldStarted = false;
  const auto endRow = [&] {
    row.push_back(std::move(field));
    field.clear();
    rows.push_back(std::move(row));
    row.clear();
    fieldStarted = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at a field's start; anywhere else it is kept as plain
    // text, so a"b stays a"b.
    if (c == '"' && !fieldStarted && field.empty()) {
      // A quoted field runs to the quote that is not doubled.
      const std::size_t openedOn = line;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          // A doubled quote inside quotes is one literal quote: "a""b" gives a"b.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (!closed) {
        error = "line " + std::to_string(openedOn) + ": a quoted field is not closed";
        return false;
      }
      // Set so that an empty quoted field ("") at the end of the text still closes its row.
      fieldStarted = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
        error = "line " + std::to_string(line) + ": text after a closing quote";
        return false;
      }
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      endRow();
      i += 2;
      ++line;
    } else if (c == '\n') {
      endRow();
      ++i;
      ++line;
    } else {
      field += c;
      fieldStarted = true;
      ++i;
    }
  }
  // The last row needs no line end.
  if (fieldStarted || !field.empty() || !row.empty()) endRow();
  return true;
}

bool ReadPasswordsCsv(const std::string& path, TPasswordsTable& table, std::string& error) {
  // Every message names the file this way. None quotes a field's password.
  const std::string shown = "the passwords file '" + EscapeForDisplay(path) + "'";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = shown + ": " + (errno == ENOENT ? std::string("not found") : std::string(std::strerror(errno)));
    return false;
  }
  // Others could read every password in it, or change them.
  if ((info.st_mode & 0066) != 0) {
    // 0066 is the group and other read and write bits. The message says "read" when any read bit
    // is set, else "written": 0644 gives "read", 0622 gives "written".
    error = shown + " can be " + ((info.st_mode & 0044) != 0 ? "read" : "written") +
            " by other users; make it private (chmod 600)";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxPasswordsCsvBytes) {
    error = shown + " is too large";
    return false;
  }
  // This refuses directories, FIFOs and devices.
  if (!S_ISREG(info.st_mode)) {
    error = shown + " is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching end of file is the normal end. A stream that failed otherwise, or never opened,
  // counts as unreadable.
  if (!in && !in.eof()) {
    error = shown + ": cannot be read";
    return false;
  }
  std::string reason;
  std::vector<std::vector<std::string>> rows;
  if (!SplitCsv(contents, rows, reason)) {
    error = shown + ", " + reason;
    return false;
  }
  // The header must match exactly, with no extra columns. An empty file gives no rows.
  if (rows.empty() || rows[0] != std::vector<std::string>{"source", "user_password", "owner_password"}) {
    error = shown + " must begin with the header row source,user_password,owner_password";
    return false;
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    // Rows are numbered with the header as row 1. They count CSV rows, so they differ from text
    // lines after a quoted field with line ends.
    const std::string where = shown + ", row " + std::to_string(r + 1);
    // An empty line splits into one row with a single empty field.
    if (row.size() == 1 && row[0].empty()) continue;  // a blank line
    if (row.size() != 3) {
      error = where + ": " + std::to_string(row.size()) + " fields instead of 3";
      return false;
    }
    if (row[0].empty()) {
      error = where + ": no source";
      return false;
    }
    // The check goes through Find, so another spelling of an earlier source's absolute path also
    // counts as given twice.
    if (table.Find(row[0])) {
      error = where + ": the source '" + EscapeForDisplay(row[0]) + "' is given twice";
      return false;
    }
    if (!IsOneLineOfText(row[1]) || !IsOneLineOfText(row[2])) {
      error = where + ": a password is not one line of UTF-8 text";
      return false;
    }
    table.Add(row[0], {row[1], row[2]});
  }
  return true;
}

}  // namespace lq
