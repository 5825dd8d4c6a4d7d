// TParallelRun: a batch run that protects several files at once, each on a
// thread of its own with its own facade, within a memory budget.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FileEncryption.h"

namespace lq {

// The whole-document path reads a plain source on demand and frees each
// object once written; its peak need is estimated as this many bytes per
// source byte plus a fixed part. The factor was measured as the peak
// resident size over the file size on the bench files (pages, images,
// objects and cross-reference-stream kinds, medium and large): at most 1.7;
// a source with bytes before its header is read whole, one byte more a byte.
inline constexpr double kDocumentMemoryPerSourceByte = 3.0;
// A protected source that is protected anew is decrypted whole first.
inline constexpr double kProtectedSourceMemoryPerSourceByte = 12.0;
inline constexpr std::uint64_t kDocumentMemoryFixed = 16ull << 20;

struct TParallelRunOptions {
  // Files written at once; at least 1. As many again may wait on the disk
  // for their flush and rename.
  unsigned Jobs = 1;
  // Bytes the whole-document path may hold at once over all files; 0 for
  // no limit. A file that would push the sum past it waits; a file too
  // large for it alone takes the file-to-file path.
  std::uint64_t MemoryBudget = 0;
  double MemoryPerSourceByte = kDocumentMemoryPerSourceByte;
  std::uint64_t MemoryFixed = kDocumentMemoryFixed;
};

// The estimated whole-document need of a source of this size.
std::uint64_t EstimatedDocumentMemory(std::uint64_t sourceBytes, const TParallelRunOptions& options);

class TParallelRun {
 public:
  // Called for each file as it ends, on the run's thread that puts outputs
  // in place, in completion order. It must not call RequestStop.
  using FileDoneEvent = std::function<void(std::size_t index, const TFileOutcome& outcome)>;

  // requests: one per item of the snapshot. The factory must be callable
  // from several threads at once.
  TParallelRun(RunSnapshot snapshot, std::vector<TFileRequest> requests, FacadeFactory factory,
               TParallelRunOptions options);
  // Stops taking files and waits for the files in hand.
  ~TParallelRun();
  TParallelRun(const TParallelRun&) = delete;
  TParallelRun& operator=(const TParallelRun&) = delete;

  void SetOnFileDone(FileDoneEvent onFileDone) { m_onFileDone = std::move(onFileDone); }

  // Prepares the output folder and starts the threads.
  void Start();
  // Waits up to timeout; true once every thread has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  // No file is started after this; the files in hand are finished. Any thread.
  void RequestStop();
  bool StopRequested() const { return m_stop.load(); }

  // The run's plan (output paths and the rest), from Start on.
  const TRunPlan& Plan() const { return *m_plan; }

  std::size_t FilesDone() const;
  // The message of an error that ended the run early (no facade could be
  // made); empty when there was none.
  std::string Error() const;

 private:
  void WorkerLoop();
  void FinishLoop();
  void Join();

  RunSnapshot m_snapshot;
  std::vector<TFileRequest> m_requests;
  FacadeFactory m_factory;
  TParallelRunOptions m_options;
  FileDoneEvent m_onFileDone;
  std::unique_ptr<TRunPlan> m_plan;

  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  // The order files are taken in: with more than one job the largest come
  // first, so that the run does not end on one large file with the other
  // workers idle; with one, the list order.
  std::vector<std::size_t> m_order;
  std::vector<std::uint64_t> m_sizes;  // each source's size in bytes, 0 when unknown
  std::size_t m_next = 0;              // the next turn to take in m_order
  std::size_t m_admitTurn = 0;         // files are let in in the turns of m_order
  std::uint64_t m_memoryInUse = 0;
  std::size_t m_written = 0;  // files written and read back, or ended before that
  // Written files waiting for their flush and rename, in the order written.
  std::deque<std::pair<std::size_t, TWrittenFile>> m_toFinish;
  unsigned m_workersLeft = 0;
  std::size_t m_done = 0;
  unsigned m_running = 0;
  std::string m_error;
  std::vector<std::thread> m_threads;
};

}  // namespace lq
