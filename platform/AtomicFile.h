// TAtomicOutput: a file that appears under its final name whole or not at
// all; and the clean-up of temporaries that a killed writer left behind.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// Temporaries are named ".NAME.lockquill-tmp-XXXXXX" beside the final NAME.
inline constexpr char kTemporaryMarker[] = ".lockquill-tmp-";

// The part of a final file name that its temporaries carry: the whole name,
// or its first bytes when the whole would make the temporary's name longer
// than a file name may be.
std::string TemporaryStem(std::string_view finalName);

// The final file name (its TemporaryStem) that a temporary's file name stands for, following
// temporaries of temporaries (".a.pdf.lockquill-tmp-Ab12Cd" gives "a.pdf");
// nothing when the name is not one of ours.
std::optional<std::string> TemporaryTarget(std::string_view fileName);

// The process's file-creation mask (umask), read without changing it.
unsigned CurrentUmask();

// Writes a file under a temporary name in the final name's folder and
// renames it over the final name only when asked to (Commit), so no reader,
// crash or kill ever sees a half-written file under the final name. The
// temporary is created empty with mode 0600 and stays locked (flock) while
// this object lives, so another run's clean-up leaves it alone. Whatever
// happens before Commit, the destructor removes the temporary.
class TAtomicOutput {
 public:
  // Creates the temporary beside finalPath. Throws EStreamError (with the
  // system's error number) when the folder takes no new file.
  explicit TAtomicOutput(std::string finalPath);
  ~TAtomicOutput();
  TAtomicOutput(const TAtomicOutput&) = delete;
  TAtomicOutput& operator=(const TAtomicOutput&) = delete;

  const std::string& FinalPath() const { return m_finalPath; }
  const std::string& TemporaryPath() const { return m_temporaryPath; }
  // The open, locked descriptor of the temporary as created (read and
  // write); -1 after Commit or Discard.
  int Descriptor() const { return m_fd; }

  // The permission bits the file gets at Commit. Without it, the bits of a
  // regular file already at the final name are kept, else 0666 less the
  // umask.
  void SetMode(unsigned mode) { m_mode = mode & 07777; }

  // Asks the system to start writing the temporary's data to disk now, without
  // waiting, so that the flush in Commit finds most of it done while the
  // caller reads the output back. Best effort: Commit's flush still decides.
  void StartWriteback();
  // Flushes the temporary to disk, gives it its mode and renames it over the
  // final name: a symbolic link there is replaced, never followed. The file
  // under the temporary name may have been replaced by a writer that itself
  // renames into place; the one there now is committed. Throws EStreamError
  // and removes the temporary when any step fails; the final name then keeps
  // whatever it held.
  void Commit();
  // Removes the temporary now; harmless after Commit.
  void Discard();

 private:
  [[noreturn]] void FailAndDiscard(const char* what, int error);

  std::string m_finalPath;
  std::string m_temporaryPath;
  int m_fd = -1;
  bool m_done = false;
  std::optional<unsigned> m_mode;
};

// Removes from folder the temporaries that writers which are gone (killed,
// crashed) left behind: regular files named like ours, whose final name
// `ours` accepts, and that no live writer holds locked. Symbolic links and
// other files are never touched. Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::string& folder,
                                   const std::function<bool(const std::string& finalName)>& ours);

}  // namespace lq
