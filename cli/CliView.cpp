// The batch run's view on a console.
#include "cli/CliView.h"

#include <algorithm>
#include <ostream>

#include "app/BatchTypes.h"
#include "cli/InterruptibleFacade.h"
#include "pdflib/facade/FacadeErrors.h"

namespace lq {

namespace {

constexpr int kBarWidth = 24;
// Added to the result line of a file that was read by rebuilding its cross-reference data.
constexpr char kRecoveredNote[] = " (recovered damaged cross-reference data)";

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string CliResultLine(const std::string& source, bool succeeded, std::int32_t errorCode) {
  if (succeeded) return source + ": " + kStatusSucceed;
  const std::string reason =
      errorCode == kErrorInterrupted ? std::string("interrupted") : std::string(ErrorCodeReason(errorCode));
  return source + ": " + kStatusFailed + " (" + reason + ")";
}

std::string CliProgressLine(int percent, std::size_t fileNumber, std::size_t fileCount,
                            const std::string& name, int columns) {
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kBarWidth / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "] ";
  const std::string number = std::to_string(percent);
  line.append(3 - std::min<std::size_t>(3, number.size()), ' ');
  line += number + "%  (" + std::to_string(fileNumber) + "/" + std::to_string(fileCount) + ") " + name;
  // The cursor must stay on this line, or "\r" could not take it back.
  const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 20));
  if (line.size() > width) line.resize(width);
  return line;
}

TCliView::TCliView(std::ostream& out, std::vector<std::string> sources, bool terminal, int columns)
    : m_out(out), m_sources(std::move(sources)), m_terminal(terminal), m_columns(columns) {}

void TCliView::SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) {
  if (index >= m_sources.size()) return;
  if (status == kStatusEncrypting) {
    m_current = index;
    DrawBar(0);
    return;
  }
  const bool succeeded = status == kStatusSucceed;
  if (!succeeded && status != kStatusFailed) return;
  ClearBar();
  if (succeeded) {
    ++m_succeeded;
  } else {
    ++m_failed;
  }
  const bool recovered = m_recovered.erase(index) != 0;
  m_out << CliResultLine(m_sources[index], succeeded, errorCode)
        << (succeeded && recovered ? kRecoveredNote : "") << '\n'
        << std::flush;
}

void TCliView::ItemProgress(std::size_t index, int percent) {
  if (index == m_current) DrawBar(percent);
}

void TCliView::HideProgressBar() {
  ClearBar();
}

void TCliView::EnableDisable(bool enabled) {
  if (!enabled) {
    m_started = true;
  } else if (m_started) {
    // The completion ends with this call, whether or not the run was cancelled.
    m_finished = true;
  }
}

void TCliView::ShowMessageBox(const std::string& text, const std::string& /*caption*/) {
  m_message = text;
}

void TCliView::DrawBar(int percent) {
  if (!m_terminal || m_current >= m_sources.size()) return;
  m_out << "\r\x1b[2K"
        << CliProgressLine(percent, m_current + 1, m_sources.size(), FileName(m_sources[m_current]),
                           m_columns)
        << std::flush;
  m_barShown = true;
}

void TCliView::ClearBar() {
  if (!m_barShown) return;
  m_out << "\r\x1b[2K" << std::flush;
  m_barShown = false;
}

}  // namespace lq
