// The work of one file of a batch, shared by the window's serial run and the
// command line's parallel run: the run's plan, what one file asks for, and
// what came of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/BatchTypes.h"
#include "pdflib/facade/FacadeInterface.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

namespace lq {

struct TFileIdentityHash {
  std::size_t operator()(const TFileIdentity& id) const noexcept {
    return std::hash<std::uint64_t>()(id.Inode) ^ (std::hash<std::uint64_t>()(id.Device) << 1);
  }
};

// Everything a run works out once, before its first file, so that each
// file's checks cost the same however many files the run holds: every
// output path, the files that share one, the sources no output may replace.
class TRunPlan {
 public:
  explicit TRunPlan(const RunSnapshot& snapshot);

  const std::string& Output(std::size_t index) const { return m_outputs[index]; }
  std::int32_t Failure(std::size_t index) const { return m_failures[index]; }
  unsigned Umask() const { return m_umask; }

  // Every item fails with code (the output folder cannot be made), except
  // those that already fail.
  void FailAll(std::int32_t code);

  // True when path names one of the run's sources, however it is spelled:
  // through a symbolic link, a hard link or "..". Such an output would
  // replace a source before its turn or after it.
  bool NamesASource(const std::string& path) const;

  // Whether a temporary's final name (its stem) is one of this run's outputs.
  bool IsOutputName(const std::string& name) const { return m_outputNames.count(name) != 0; }

 private:
  std::vector<std::string> m_outputs;
  std::vector<std::int32_t> m_failures;
  std::unordered_set<std::string> m_outputNames;
  std::unordered_set<TFileIdentity, TFileIdentityHash> m_sources;
  unsigned m_umask;
};

// The output folder without trailing separators ("/" stays "/").
std::string WithoutTrailingSeparators(std::string folder);

// Makes the output folder when it is missing (failing every file when it
// cannot be made) and removes the temporaries that a killed run left for
// this run's outputs. Runs once, before the first file.
void PrepareOutputFolder(const RunSnapshot& snapshot, TRunPlan& plan);

// What one file asks for beyond the run's snapshot.
struct TFileRequest {
  // The passwords for this file (the run's, or its own row's).
  std::string UserPassword;
  std::string OwnerPassword;
  // The file-to-file path instead of the whole-document path.
  bool AdvancePath = false;
  // An output that already reads back as asked is left alone.
  bool SkipExisting = false;
  // A failure known before the file is touched (kErrorNone: none).
  std::int32_t Failure = kErrorNone;
};

// The request a file of the snapshot makes when nothing else is asked.
TFileRequest DefaultFileRequest(const RunSnapshot& snapshot);

// What came of one file.
struct TFileOutcome {
  bool Succeeded = false;
  // The output already read back as asked; nothing was written.
  bool Skipped = false;
  std::int32_t ErrorCode = kErrorNone;
  std::uint64_t BytesIn = 0;
  std::uint64_t BytesOut = 0;  // the output's size once in place
  bool AdvancePath = false;    // the path the file took
  // It took the file-to-file path because the whole document would not
  // fit in the run's memory budget.
  bool AdvanceForMemory = false;
  bool Verified = false;  // the output was read back before it was put in place
  // The source was damaged and rebuilt on the way; the library does not
  // say so yet, so this stays false.
  bool Recovered = false;
  double Seconds = 0;
};

// Protects item `index` of the snapshot: checks the source, writes the
// output under a temporary name with its own facade, reads it back when the
// run verifies, and renames it into place. A failure leaves the output's
// name as it was. onProgress (may be empty) gets the library's percentages.
// Throws only when the factory makes no facade.
TFileOutcome EncryptOneFile(const RunSnapshot& snapshot, const TRunPlan& plan, std::size_t index,
                            const TFileRequest& request, const FacadeFactory& factory,
                            const TFacadeInterface::ProgressEvent& onProgress);

// EncryptOneFile in two steps, for a caller that starts the next file while
// one waits on the disk for its flush and rename.
struct TWrittenFile {
  TFileOutcome Outcome;  // the file's outcome when it already ended (no Output)
  // The output written and read back under its temporary name, waiting to
  // be put in place; empty when the file ended without it.
  std::unique_ptr<TAtomicOutput> Output;
  std::chrono::steady_clock::time_point Started;
  bool Recovered = false;
};
// Everything up to the read-back; the file's library is gone on return.
TWrittenFile WriteOneFile(const RunSnapshot& snapshot, const TRunPlan& plan, std::size_t index,
                          const TFileRequest& request, const FacadeFactory& factory,
                          const TFacadeInterface::ProgressEvent& onProgress);
// Flushes and renames a written output into place; the file's outcome.
TFileOutcome FinishOneFile(TWrittenFile file);

}  // namespace lq
