// TBackgroundWorker, its thread and its message handling.
#include "app/BackgroundWorker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace lq {

namespace {

// Linux has no per-thread priority for ordinary threads, but a thread can
// be niced on its own. Raising it needs privileges; a refusal is ignored.
void ApplyPriority(TThreadPriority priority) {
  // The nice value is set on the calling thread's own id, so this must run on the work thread
  // itself; a higher value means less CPU time, from 19 for Idle down to -20 for TimeCritical.
  int nice = 0;
  switch (priority) {
    case TThreadPriority::Idle:
      nice = 19;
      break;
    case TThreadPriority::Lowest:
      nice = 10;
      break;
    case TThreadPriority::Lower:
      nice = 5;
      break;
    case TThreadPriority::Normal:
      // Normal calls nothing, so the thread keeps the nice value it inherited.
      return;
    case TThreadPriority::Higher:
      nice = -5;
      break;
    case TThreadPriority::Highest:
      nice = -10;
      break;
    case TThreadPriority::TimeCritical:
      nice = -20;
      break;
  }
  // With PRIO_PROCESS and a thread id, Linux applies the value to that one thread; the result is
  // not checked, so a refused negative value leaves the thread at its inherited priority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

}  // namespace

EBackgroundWorker EBackgroundWorker::AlreadyRunning(const std::string& workerName) {
  return EBackgroundWorker("The background worker named '" + workerName + "' is already running");
}

EBackgroundWorker EBackgroundWorker::OnlyInsideOnWork(const std::string& workerName,
                                                      const std::string& operation) {
  return EBackgroundWorker("You must call '" + workerName + "." + operation +
                           "' only inside the OnWork event handler");
}

EBackgroundWorker EBackgroundWorker::MustBeStopped(const std::string& workerName) {
  return EBackgroundWorker("Before closing the application, '" + workerName + "' must be stopped");
}

// The thread starts at once but blocks in Execute on the future until Resume or the destructor
// sets the promise; m_go is declared before m_thread, so it is already constructed when get_future
// runs here.
TBackgroundWorkerThread::TBackgroundWorkerThread(TBackgroundWorker& worker, TThreadPriority priority)
    : m_worker(worker),
      m_priority(priority),
      m_thread(&TBackgroundWorkerThread::Execute, this, m_go.get_future()) {}

TBackgroundWorkerThread::~TBackgroundWorkerThread() {
  // A thread that was never resumed is still blocked on the future; setting false lets it return
  // without running the work, so the join below cannot hang.
  if (!m_resumed) m_go.set_value(false);
  if (m_thread.joinable()) m_thread.join();
}

void TBackgroundWorkerThread::Resume() {
  // A promise's value can be set only once, so a second call must return here instead of calling
  // set_value again.
  if (m_resumed) return;
  m_resumed = true;
  m_go.set_value(true);
}

std::uint64_t TBackgroundWorkerThread::Handle() {
  return static_cast<std::uint64_t>(m_thread.native_handle());
}

void TBackgroundWorkerThread::Execute(std::future<bool> go) {
  // False comes only from the destructor of a thread that was never resumed.
  if (!go.get()) return;
  ApplyPriority(m_priority);
  m_worker.Execute();
}

TBackgroundWorker::TBackgroundWorker(std::string name)
    : m_name(std::move(name)), m_queue([this](const TMessage& message) { HandleMessage(message); }) {}

TBackgroundWorker::~TBackgroundWorker() {
  StopNow();
}

void TBackgroundWorker::SetOnMessagePosted(TMessageQueue::PostedEvent onPosted) {
  m_queue.SetOnPosted(std::move(onPosted));
}

void TBackgroundWorker::Start() {
  // Thrown before any field is touched, so the run that is going is unaffected.
  if (IsBusy()) throw EBackgroundWorker::AlreadyRunning(m_name);
  m_cancelled = false;
  m_cancelRequested = false;
  try {
    m_queue.Open();
    m_busy = true;
    m_thread = std::make_unique<TBackgroundWorkerThread>(*this, m_priority);
    // The id is stored before Resume, so by the time the work can call AcceptCancellation its
    // thread already matches.
    m_workThreadId = m_thread->Id();
    m_thread->Resume();
  } catch (...) {
    // Cleanup destroys a thread that may not have been resumed (it then exits without work),
    // closes the queue and clears busy, so the worker is left idle.
    Cleanup();
    throw;
  }
}

std::uint64_t TBackgroundWorker::ThreadId() const {
  return m_thread ? m_thread->Handle() : 0;
}

bool TBackgroundWorker::RequestCancel() {
  if (!IsBusy()) return false;
  // Only a flag: the work sees it by polling CancelRequested, and a work that never checks runs to
  // its end.
  m_cancelRequested = true;
  return true;
}

void TBackgroundWorker::AcceptCancellation() {
  // Every thread but the run's work thread throws, the pumping thread included; while idle the
  // stored id is the empty id, which matches no running thread.
  if (std::this_thread::get_id() != m_workThreadId.load()) {
    throw EBackgroundWorker::OnlyInsideOnWork(m_name, "AcceptCancellation");
  }
  m_cancelled = true;
  m_cancelRequested = false;
}

bool TBackgroundWorker::WaitUntilDone() {
  while (IsBusy()) {
    // Each pass dispatches one message, or blocks until one arrives; busy becomes false in the
    // completion's Cleanup, so the loop ends right after the dispatch that ran OnWorkComplete.
    if (!m_queue.DispatchOne()) m_queue.WaitForMessage();
  }
  return IsBusy();
}

void TBackgroundWorker::Destroy() {
  if (!IsBusy()) return;
  StopNow();
  // The work has already been stopped and its thread joined when this is raised.
  throw EBackgroundWorker::MustBeStopped(m_name);
}

void TBackgroundWorker::StopNow() {
  if (!IsBusy()) return;
  // A thread cannot be killed safely; the work is asked to stop, and closing
  // the queue first releases a work that waits for the user-interface thread.
  m_cancelRequested = true;
  m_queue.Close();
  Cleanup();
}

void TBackgroundWorker::Cleanup() {
  // Resetting m_thread joins the work thread; called from the completion message, the work has
  // already posted its last message and is returning, so the join is short.
  m_thread.reset();
  m_queue.Close();
  // The empty id matches no thread, so AcceptCancellation throws until the next Start stores a new
  // id.
  m_workThreadId = std::thread::id();
  m_busy = false;
}

void TBackgroundWorker::Execute() {
  std::string error;
  bool failed = false;
  try {
    DoWork();
  } catch (const std::exception& e) {
    failed = true;
    error = e.what();
  } catch (...) {
    failed = true;
    error = "Unknown error.";
  }
  if (failed) {
    // This marks the run cancelled, so an exception that escaped the work reaches OnWorkComplete
    // as cancelled = true; it also clears CancelRequested.
    AcceptCancellation();
    // The box is shown on the pumping thread, where a window can show it.
    // This thread waits until it has been answered: a box is modal and runs
    // a loop of its own, which would otherwise handle the completion (which
    // may end the application and close the box) while it is still open.
    Synchronize([this, error] {
      if (m_errorBox) {
        m_errorBox(error, kApplicationErrorCaption);
      } else {
        std::fprintf(stderr, "%s: %s\n", kApplicationErrorCaption, error.c_str());
      }
    });
  }
  // Posted after every earlier Post and after the blocking Synchronize, so the completion is
  // dispatched last; WParam is 1 for a cancelled run and 0 otherwise.
  m_queue.Post({kMsgWorkComplete, m_cancelled.load() ? 1 : 0, 0, {}});
}

void TBackgroundWorker::HandleMessage(const TMessage& message) {
  switch (message.Number) {
    case kMsgFeedback:
    case kMsgFeedbackWait:
      DoWorkFeedback(static_cast<int>(message.WParam), static_cast<int>(message.LParam));
      break;
    case kMsgProgress:
    case kMsgProgressWait:
      DoWorkProgress(static_cast<int>(message.WParam));
      break;
    case kMsgSynchronize:
      if (message.Method) message.Method();
      break;
    case kMsgWorkComplete:
      // Cleanup runs before the handler, so OnWorkComplete sees an idle worker and may call Start
      // again, which reopens the queue.
      Cleanup();
      DoWorkComplete(message.WParam != 0);
      break;
    // Unknown message numbers are ignored.
    default:
      break;
  }
}

void TBackgroundWorker::ReportFeedback(int feedbackId, int feedbackValue) {
  m_queue.Post({kMsgFeedback, feedbackId, feedbackValue, {}});
}

void TBackgroundWorker::ReportFeedbackWait(int feedbackId, int feedbackValue) {
  // Send blocks the work thread until the pumping thread has run DoWorkFeedback for this message.
  m_queue.Send({kMsgFeedbackWait, feedbackId, feedbackValue, {}});
}

void TBackgroundWorker::ReportProgress(int percentDone) {
  m_queue.Post({kMsgProgress, percentDone, 0, {}});
}

void TBackgroundWorker::ReportProgressWait(int percentDone) {
  m_queue.Send({kMsgProgressWait, percentDone, 0, {}});
}

void TBackgroundWorker::Synchronize(std::function<void()> method) {
  m_queue.Send({kMsgSynchronize, 0, 0, std::move(method)});
}

bool TBackgroundWorker::Queue(std::function<void()> method) {
  // The same message as Synchronize, but posted, so the work thread does not wait for the call to
  // run.
  return m_queue.Post({kMsgSynchronize, 0, 0, std::move(method)});
}

void TBackgroundWorker::DoWork() {
  // Without an OnWork handler the run ends at once, and the completion follows with cancelled =
  // false.
  if (m_onWork) m_onWork(*this);
}

void TBackgroundWorker::DoWorkComplete(bool cancelled) {
  if (m_onWorkComplete) m_onWorkComplete(*this, cancelled);
}

void TBackgroundWorker::DoWorkProgress(int percentDone) {
  if (m_onWorkProgress) m_onWorkProgress(*this, percentDone);
}

void TBackgroundWorker::DoWorkFeedback(int feedbackId, int feedbackValue) {
  if (m_onWorkFeedback) m_onWorkFeedback(*this, feedbackId, feedbackValue);
}

}  // namespace lq
