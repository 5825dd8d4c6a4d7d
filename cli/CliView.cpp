// Result lines and the progress bar of lockquill-cli.
#include "cli/CliView.h"

#include <algorithm>
#include <cstdio>

#include "app/BatchTypes.h"
#include "cli/InterruptibleFacade.h"
#include "pdflib/facade/FacadeErrors.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

constexpr int kBarWidth = 24;
// Added to the result line of a file that was read by rebuilding its cross-reference data.
constexpr char kRecoveredNote[] = " (recovered damaged cross-reference data)";

}  // namespace

std::string CliReasonText(std::int32_t errorCode) {
  if (errorCode == kErrorInterrupted) return "interrupted";
  if (errorCode == kErrorNoPasswordRow) return "no row for this source in the passwords file";
  return std::string(ErrorCodeReason(errorCode));
}

std::string CliResultLine(const std::string& source, bool succeeded, std::int32_t errorCode) {
  // Escaped, so that a line end in a file name cannot forge a result line.
  const std::string shown = EscapeForDisplay(source);
  if (succeeded) return shown + ": " + kStatusSucceed;
  return shown + ": " + kStatusFailed + " (" + CliReasonText(errorCode) + ")";
}

std::string CliFileLine(std::size_t position, std::size_t count, const std::string& source,
                        const TFileOutcome& outcome) {
  // Appended piece by piece: GCC 12 at -O3 raises a false -Wrestrict alarm
  // for "[" + std::to_string(...).
  std::string line = "[";
  line += std::to_string(position);
  line += '/';
  line += std::to_string(count);
  line += "] ";
  if (outcome.Skipped) return line + EscapeForDisplay(source) + ": Skipped. (" + kNoteSkipped + ")";
  line += CliResultLine(source, outcome.Succeeded, outcome.ErrorCode);
  if (outcome.Succeeded && outcome.Recovered) line += kRecoveredNote;
  if (outcome.AdvanceForMemory) line += std::string(" (") + kNoteAdvanceForMemory + ")";
  return line;
}

std::string SizeText(std::uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0 || value >= 100) {
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

std::string CliProgressLine(std::size_t filesDone, std::size_t fileCount, std::uint64_t bytesDone,
                            std::uint64_t bytesTotal, int columns) {
  int percent = 0;
  if (bytesTotal > 0) {
    percent = static_cast<int>(static_cast<double>(bytesDone) * 100.0 / static_cast<double>(bytesTotal));
  } else if (fileCount > 0) {
    percent = static_cast<int>(filesDone * 100 / fileCount);
  }
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kBarWidth / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] ";
  const std::string number = std::to_string(percent);
  line.append(3 - std::min<std::size_t>(3, number.size()), ' ');
  line += number + "%  (" + std::to_string(filesDone) + "/" + std::to_string(fileCount) + " files, " +
          SizeText(bytesDone) + " of " + SizeText(bytesTotal) + ")";
  // The cursor must stay on this line, or "\r" could not take it back.
  const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 20));
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace lq
