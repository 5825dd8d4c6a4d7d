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
  // Twice the jobs: a file that has been written and read back waits on the
  // disk for its flush and rename while another thread computes the next
  // one. Only m_options.Jobs files compute at once.
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      2 * std::size_t{m_options.Jobs}, std::max<std::size_t>(1, m_snapshot.Items.size())));
  std::lock_guard<std::mutex> lock(m_mutex);
  m_running = threads;
  for (unsigned i = 0; i < threads; ++i)
    m_threads.emplace_back([this] { WorkerLoop(); });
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
      m_changed.wait(lock,
                     [&] { return m_stop || m_next >= m_order.size() || m_computing < m_options.Jobs; });
      if (m_stop || m_next >= m_order.size()) break;
      const std::size_t turn = m_next++;
      ++m_computing;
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
      if (m_stop) {
        --m_computing;
        break;
      }
      ++m_admitTurn;
      m_memoryInUse += need;
      m_changed.notify_all();
    }

    // Files still to compute, this one among them: while fewer than the jobs
    // remain (the run's tail), a file may use the cores they leave idle.
    unsigned filesAtOnce = 1;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      filesAtOnce = static_cast<unsigned>(std::min<std::size_t>(m_options.Jobs, m_order.size() - m_computed));
    }
    const FacadeFactory factory = [&] {
      std::unique_ptr<TFacadeInterface> facade = m_factory();
      if (facade) facade->SetFilesAtOnce(filesAtOnce, m_options.Jobs);
      return facade;
    };
    // Once a file no longer computes, its job and its memory go to the next
    // file; called once, by the file's hook or after it ended. Lines are
    // reported in the order files stop computing, so that one job reports in
    // list order even while a file waits for its flush.
    bool computing = true;
    std::size_t reportTurn = 0;
    const auto computed = [&] {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!computing) return;
      computing = false;
      --m_computing;
      reportTurn = m_computed++;
      m_memoryInUse -= need;
      m_changed.notify_all();
    };
    const auto waitForReportTurn = [&] {
      computed();
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_reported == reportTurn; });
    };
    TFileOutcome outcome;
    try {
      outcome = EncryptOneFile(m_snapshot, *m_plan, index, request, factory, {}, computed);
      outcome.AdvanceForMemory = request.AdvancePath && !m_requests[index].AdvancePath;
    } catch (const std::exception& error) {
      waitForReportTurn();
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_error.empty()) m_error = error.what();
      ++m_reported;
      m_stop = true;
      m_changed.notify_all();
      break;
    }
    waitForReportTurn();
    // Only the thread whose turn it is gets here.
    if (m_onFileDone) m_onFileDone(index, outcome);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reported;
    ++m_done;
    m_changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_running;
  m_changed.notify_all();
}

}  // namespace lq
