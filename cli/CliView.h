// What lockquill-cli prints for a run: one result line per file, and a
// progress bar of files and bytes on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/FileEncryption.h"

namespace lq {

// The ErrorCode of a source that the passwords file has no row for.
inline constexpr std::int32_t kErrorNoPasswordRow = 903;

// The reason shown for an ErrorCode: the library's, or the command line's
// own for a file abandoned on request or one without a passwords row.
std::string CliReasonText(std::int32_t errorCode);

// "SOURCE: Succeed." or "SOURCE: Failed. (reason)", SOURCE escaped for
// display (EscapeForDisplay).
std::string CliResultLine(const std::string& source, bool succeeded, std::int32_t errorCode);

// "[3/40] " and the result line; "SOURCE: Skipped. (...)" for an output
// that was kept, and a note when a file took the file-to-file path because
// of the memory budget.
std::string CliFileLine(std::size_t position, std::size_t count, const std::string& source,
                        const TFileOutcome& outcome);

// The note of a file that took the file-to-file path for want of memory.
inline constexpr char kNoteAdvanceForMemory[] = "advance path: too large for the memory budget";
inline constexpr char kNoteSkipped[] = "the output already reads back as asked";

// "[#####.....]  50%  (20/40 files, 1.2/2.4 GiB)" cut to the given width;
// the percentage counts bytes when the sizes are known, files otherwise.
std::string CliProgressLine(std::size_t filesDone, std::size_t fileCount, std::uint64_t bytesDone,
                            std::uint64_t bytesTotal, int columns);

// "1.2 GiB", "340 MiB", "12 KiB", "512 B".
std::string SizeText(std::uint64_t bytes);

}  // namespace lq
