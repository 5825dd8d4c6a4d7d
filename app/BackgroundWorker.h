// TBackgroundWorker runs one piece of work on a thread of its own and reports
// back on the user-interface thread through its message queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/MessageQueue.h"

namespace lq {

// Misuse of a worker: starting it twice, accepting a cancellation outside the
// work, destroying it while busy.
class EBackgroundWorker : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  static EBackgroundWorker AlreadyRunning(const std::string& workerName);
  static EBackgroundWorker OnlyInsideOnWork(const std::string& workerName, const std::string& operation);
  static EBackgroundWorker MustBeStopped(const std::string& workerName);
};

// The worker's messages; each is handled on the thread that pumps the queue.
inline constexpr std::uint32_t kMsgFeedback = kWmUser + 1;      // 1025, posted
inline constexpr std::uint32_t kMsgFeedbackWait = kWmUser + 2;  // 1026, sender waits
inline constexpr std::uint32_t kMsgProgress = kWmUser + 3;      // 1027, posted
inline constexpr std::uint32_t kMsgProgressWait = kWmUser + 4;  // 1028, sender waits
inline constexpr std::uint32_t kMsgSynchronize = kWmUser + 5;   // 1029, a call to make
inline constexpr std::uint32_t kMsgWorkComplete = kWmUser + 6;  // 1030, WParam = Cancelled

// Seven levels; the work thread is niced accordingly where the system allows.
enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// The caption of the box that shows an error escaping the work.
inline constexpr char kApplicationErrorCaption[] = "Application Error";

class TBackgroundWorker;

// The work thread of one run. It is created suspended and ends when the work
// has ended and the completion message is posted.
class TBackgroundWorkerThread {
 public:
  TBackgroundWorkerThread(TBackgroundWorker& worker, TThreadPriority priority);
  // Waits until the thread has ended; a thread that was never resumed ends
  // without running the work.
  ~TBackgroundWorkerThread();
  TBackgroundWorkerThread(const TBackgroundWorkerThread&) = delete;
  TBackgroundWorkerThread& operator=(const TBackgroundWorkerThread&) = delete;

  void Resume();
  std::thread::id Id() const { return m_thread.get_id(); }
  // The native thread handle as a number; never 0 for a running thread.
  std::uint64_t Handle();

 private:
  void Execute(std::future<bool> go);

  TBackgroundWorker& m_worker;
  TThreadPriority m_priority;
  std::promise<bool> m_go;
  bool m_resumed = false;
  std::thread m_thread;
};

// One run at a time: Start runs OnWork on a new thread; when it ends,
// OnWorkComplete runs on the thread that pumps the worker's messages, with
// the worker already idle, so it may start the next run.
//
// Pumping: the user-interface thread calls ProcessPendingMessages whenever
// the message-posted hook fires (a Qt window re-posts it with
// QMetaObject::invokeMethod(..., Qt::QueuedConnection)), or sits in
// WaitUntilDone, which pumps until the run is over (a console front end
// needs nothing else).
class TBackgroundWorker {
 public:
  using TWorkEvent = std::function<void(TBackgroundWorker& worker)>;
  using TWorkCompleteEvent = std::function<void(TBackgroundWorker& worker, bool cancelled)>;
  using TWorkProgressEvent = std::function<void(TBackgroundWorker& worker, int percentDone)>;
  using TWorkFeedbackEvent =
      std::function<void(TBackgroundWorker& worker, int feedbackId, int feedbackValue)>;
  // Shows a message in an error box with the given caption.
  using ErrorBoxFunction = std::function<void(const std::string& message, const std::string& caption)>;

  explicit TBackgroundWorker(std::string name);
  // A busy worker is cancelled and waited for here, without its completion;
  // a derived class that overrides DoWork must do that in its own destructor.
  virtual ~TBackgroundWorker();
  TBackgroundWorker(const TBackgroundWorker&) = delete;
  TBackgroundWorker& operator=(const TBackgroundWorker&) = delete;

  const std::string& Name() const { return m_name; }
  TThreadPriority Priority() const { return m_priority; }
  void SetPriority(TThreadPriority priority) { m_priority = priority; }

  // Set these before Start; they are read by the run's threads.
  void SetOnWork(TWorkEvent onWork) { m_onWork = std::move(onWork); }
  void SetOnWorkComplete(TWorkCompleteEvent onComplete) { m_onWorkComplete = std::move(onComplete); }
  void SetOnWorkProgress(TWorkProgressEvent onProgress) { m_onWorkProgress = std::move(onProgress); }
  void SetOnWorkFeedback(TWorkFeedbackEvent onFeedback) { m_onWorkFeedback = std::move(onFeedback); }
  // Shows an error that escaped the work; called on the pumping thread, and
  // the completion is posted only once it has returned, so a modal box is
  // answered before the run ends. Without one the message goes to stderr.
  void SetErrorBox(ErrorBoxFunction errorBox) { m_errorBox = std::move(errorBox); }
  // Called on the posting thread after every message; see the class comment.
  void SetOnMessagePosted(TMessageQueue::PostedEvent onPosted);

  // Starts a run. Raises EBackgroundWorker when busy; nothing changes then.
  void Start();
  bool IsBusy() const { return m_busy.load(); }
  // The work thread's identifier; 0 when there is no run.
  std::uint64_t ThreadId() const;
  // Asks the work to stop; returns whether the worker was busy. An idle
  // worker sets nothing.
  bool RequestCancel();
  // Called by the work when it stops on request: Cancelled = true,
  // CancelRequested = false. Raises EBackgroundWorker on any other thread.
  void AcceptCancellation();
  bool CancelRequested() const { return m_cancelRequested.load(); }
  bool Cancelled() const { return m_cancelled.load(); }

  // Dispatches the worker's own messages until the run is over, that is
  // until OnWorkComplete has run. Returns whether the worker is busy at the
  // end: false, or true when the completion started a run that is still busy
  // (it is waited for as well). False at once when idle.
  bool WaitUntilDone();
  // Dispatches the messages pending now; returns how many. An exception from
  // an event handler passes on; the rest stay queued.
  std::size_t ProcessPendingMessages() { return m_queue.DispatchPending(); }

  // Stops a busy worker at the end of life: cancels the work, waits for its
  // thread without its completion and raises EBackgroundWorker; does nothing
  // when idle.
  void Destroy();

  // For the work thread. The posted forms return at once; the waiting forms
  // block until the pumping thread has handled the message (or the run was
  // torn down).
  void ReportFeedback(int feedbackId, int feedbackValue);
  void ReportFeedbackWait(int feedbackId, int feedbackValue);
  void ReportProgress(int percentDone);
  void ReportProgressWait(int percentDone);
  void Synchronize(std::function<void()> method);
  // Posts a call to the pumping thread; calls arrive in the order queued,
  // before the completion. False when the worker has no run.
  bool Queue(std::function<void()> method);

 protected:
  virtual void DoWork();
  virtual void DoWorkComplete(bool cancelled);
  virtual void DoWorkProgress(int percentDone);
  virtual void DoWorkFeedback(int feedbackId, int feedbackValue);

 private:
  friend class TBackgroundWorkerThread;

  void Execute();
  void HandleMessage(const TMessage& message);
  void Cleanup();
  void StopNow();

  std::string m_name;
  TThreadPriority m_priority = TThreadPriority::Normal;
  TWorkEvent m_onWork;
  TWorkCompleteEvent m_onWorkComplete;
  TWorkProgressEvent m_onWorkProgress;
  TWorkFeedbackEvent m_onWorkFeedback;
  ErrorBoxFunction m_errorBox;

  std::atomic<bool> m_busy{false};
  std::atomic<bool> m_cancelRequested{false};
  std::atomic<bool> m_cancelled{false};
  std::atomic<std::thread::id> m_workThreadId{};
  TMessageQueue m_queue;
  std::unique_ptr<TBackgroundWorkerThread> m_thread;
};

}  // namespace lq
