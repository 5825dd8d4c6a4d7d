// The parallel batch run: threads that take files, largest first, and let
// each in once the memory budget has room for it.
#include "app/ParallelRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <numeric>
#include <utility>

namespace lq {

namespace {

std::uint64_t SourceSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

std::uint64_t EstimatedDocumentMemory(std::uint64_t sourceBytes, const TParallelRunOptions& options) {
  return static_cast<std::uint64_t>(static_cast<double>(sourceBytes) * options.MemoryPerSourceByte) +
         options.MemoryFixed;
}

TParallelRun::TParallelRun(RunSnapshot snapshot, std::vector<TFileRequest> requests, FacadeFactory factory,
                           TParallelRunOptions options)
    : m_snapshot(std::move(snapshot)),
      m_requests(std::move(requests)),
      m_factory(std::move(factory)),
      m_options(options) {
  m_requests.resize(m_snapshot.Items.size(), DefaultFileRequest(m_snapshot));
  m_options.Jobs = std::max(1u, m_options.Jobs);
  if (m_snapshot.SourcePassword)
    m_options.MemoryPerSourceByte =
        std::max(m_options.MemoryPerSourceByte, kProtectedSourceMemoryPerSourceByte);
}

TParallelRun::~TParallelRun() {
  RequestStop();
  Join();
}

void TParallelRun::Start() {
  m_plan = std::make_unique<TRunPlan>(m_snapshot);
  PrepareOutputFolder(m_snapshot, *m_plan);
  const std::size_t count = m_snapshot.Items.size();
  m_sizes.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    m_sizes[i] = SourceSize(m_snapshot.Items[i].Location);
  m_order.resize(count);
  std::iota(m_order.begin(), m_order.end(), std::size_t{0});
  if (m_options.Jobs > 1)
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](std::size_t a, std::size_t b) { return m_sizes[a] > m_sizes[b]; });
  // One thread a job, and one that flushes and renames each written output
  // while the jobs go on to their next files: that part waits on the disk.
  const unsigned workers =
      static_cast<unsigned>(std::min<std::size_t>(m_options.Jobs, std::max<std::size_t>(1, count)));
  std::lock_guard<std::mutex> lock(m_mutex);
  m_workersLeft = workers;
  m_running = workers + 1;
  for (unsigned i = 0; i < workers; ++i)
    m_threads.emplace_back([this] { WorkerLoop(); });
  m_threads.emplace_back([this] { FinishLoop(); });
}

bool TParallelRun::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [this] { return m_running == 0; });
}

void TParallelRun::RequestStop() {
  m_stop = true;
  // Taken so that a thread between its check and its wait cannot miss it.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}

std::size_t TParallelRun::FilesDone() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_done;
}

std::string TParallelRun::Error() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

void TParallelRun::Join() {
  for (std::thread& thread : m_threads) {
    if (thread.joinable()) thread.join();
  }
  m_threads.clear();
}

void TParallelRun::WorkerLoop() {
  while (true) {
    std::size_t index = 0;
    std::uint64_t need = 0;
    TFileRequest request;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_stop || m_next >= m_order.size()) break;
      const std::size_t turn = m_next++;
      index = m_order[turn];
      request = m_requests[index];
      if (!request.AdvancePath && m_options.MemoryBudget != 0) {
        need = EstimatedDocumentMemory(m_sizes[index], m_options);
        // Alone it would not fit: the file-to-file path keeps memory
        // bounded whatever the file's size.
        if (need > m_options.MemoryBudget) {
          request.AdvancePath = true;
          need = 0;
        }
      }
      // In turn, once the files in hand leave room for this one, so a large
      // file is not passed over for ever by smaller ones.
      m_changed.wait(lock, [&] {
        return m_stop || (m_admitTurn == turn && m_memoryInUse + need <= m_options.MemoryBudget) ||
               (m_admitTurn == turn && (m_options.MemoryBudget == 0 || m_memoryInUse == 0));
      });
      if (m_stop) break;
      ++m_admitTurn;
      m_memoryInUse += need;
      m_changed.notify_all();
    }

    // Files still to write, this one among them: while fewer than the jobs
    // remain (the run's tail), a file may use the cores they leave idle.
    unsigned filesAtOnce = 1;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      filesAtOnce = static_cast<unsigned>(std::min<std::size_t>(m_options.Jobs, m_order.size() - m_written));
    }
    const FacadeFactory factory = [&] {
      std::unique_ptr<TFacadeInterface> facade = m_factory();
      if (facade) facade->SetFilesAtOnce(filesAtOnce, m_options.Jobs);
      return facade;
    };
    TWrittenFile written;
    try {
      written = WriteOneFile(m_snapshot, *m_plan, index, request, factory, {});
      written.Outcome.AdvanceForMemory = request.AdvancePath && !m_requests[index].AdvancePath;
    } catch (const std::exception& error) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_error.empty()) m_error = error.what();
      m_memoryInUse -= need;
      m_stop = true;
      m_changed.notify_all();
      break;
    }
    // The document is gone: its memory goes to the next file. The output
    // waits in line for its flush, one a job at most, so a slow disk holds
    // the jobs back rather than gathering temporaries.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_memoryInUse -= need;
    ++m_written;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_toFinish.size() < m_options.Jobs; });
    m_toFinish.emplace_back(index, std::move(written));
    m_changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_workersLeft;
  --m_running;
  m_changed.notify_all();
}

void TParallelRun::FinishLoop() {
  while (true) {
    std::pair<std::size_t, TWrittenFile> next;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_toFinish.empty() || m_workersLeft == 0; });
      if (m_toFinish.empty()) break;
      next = std::move(m_toFinish.front());
      m_toFinish.pop_front();
      m_changed.notify_all();
    }
    // Files end here, in the order their outputs were written: one job
    // reports in list order.
    const TFileOutcome outcome = FinishOneFile(std::move(next.second));
    if (m_onFileDone) m_onFileDone(next.first, outcome);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    m_changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_running;
  m_changed.notify_all();
}

}  // namespace lq
