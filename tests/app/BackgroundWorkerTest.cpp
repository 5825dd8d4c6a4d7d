// The background worker: its lifecycle, misuse errors, cancellation, errors
// escaping the work, and the messages it carries to the pumping thread.
#include "app/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lq {
namespace {

// Runs f and returns the EBackgroundWorker message it raised ("" if none).
template <typename F>
std::string MisuseMessage(F&& f) {
  // Only EBackgroundWorker is caught, so any other exception escapes and fails the test.
  try {
    f();
  } catch (const EBackgroundWorker& e) {
    return e.what();
  }
  return "";
}

// The gate keeps the work running while IsBusy and ThreadId are checked from the test's thread.
TEST(BackgroundWorkerTest, Lifecycle) {
  TBackgroundWorker worker("BgWork");
  const std::thread::id uiThread = std::this_thread::get_id();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::thread::id workThread;
  std::thread::id completeThread;
  bool busyInWork = false;
  // Both values start opposite to what is expected, so passing checks show that OnWorkComplete
  // really ran and set them.
  bool busyInComplete = true;
  std::uint64_t threadIdInComplete = 1;
  std::vector<bool> completions;

  worker.SetOnWork([&](TBackgroundWorker& w) {
    workThread = std::this_thread::get_id();
    busyInWork = w.IsBusy();
    opened.wait();
  });
  worker.SetOnWorkComplete([&](TBackgroundWorker& w, bool cancelled) {
    completeThread = std::this_thread::get_id();
    busyInComplete = w.IsBusy();
    threadIdInComplete = w.ThreadId();
    completions.push_back(cancelled);
  });

  EXPECT_FALSE(worker.IsBusy());
  EXPECT_EQ(worker.ThreadId(), 0u);
  worker.Start();
  EXPECT_TRUE(worker.IsBusy());
  EXPECT_NE(worker.ThreadId(), 0u);
  // The gate is opened before WaitUntilDone, which would otherwise wait on a work that never ends.
  gate.set_value();
  EXPECT_FALSE(worker.WaitUntilDone());

  EXPECT_TRUE(busyInWork);
  EXPECT_NE(workThread, uiThread);
  EXPECT_EQ(completeThread, uiThread);
  EXPECT_FALSE(busyInComplete);  // idle already while OnWorkComplete runs
  EXPECT_EQ(threadIdInComplete, 0u);
  EXPECT_EQ(completions, std::vector<bool>{false});
  EXPECT_FALSE(worker.IsBusy());
  EXPECT_FALSE(worker.Cancelled());
}

// With no run started, WaitUntilDone gives false and never calls the completion handler.
TEST(BackgroundWorkerTest, WaitUntilDoneOnIdleWorkerReturnsAtOnce) {
  TBackgroundWorker worker("BgWork");
  int completions = 0;
  worker.SetOnWorkComplete([&](TBackgroundWorker&, bool) { ++completions; });
  EXPECT_FALSE(worker.WaitUntilDone());
  EXPECT_EQ(completions, 0);
}

TEST(BackgroundWorkerTest, StartWhileBusyIsRefusedAndChangesNothing) {
  TBackgroundWorker worker("BgWork_Encrypt");
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> works{0};
  std::vector<bool> completions;
  worker.SetOnWork([&](TBackgroundWorker&) {
    ++works;
    opened.wait();
  });
  worker.SetOnWorkComplete([&](TBackgroundWorker&, bool cancelled) { completions.push_back(cancelled); });

  worker.Start();
  // Cancellation is requested before the refused Start so that the test can check the request
  // survives it. The work never accepts the request, so the run completes with false.
  ASSERT_TRUE(worker.RequestCancel());
  EXPECT_EQ(MisuseMessage([&] { worker.Start(); }),
            "The background worker named 'BgWork_Encrypt' is already running");
  // The refused Start cleared nothing: the request still stands.
  EXPECT_TRUE(worker.CancelRequested());
  EXPECT_TRUE(worker.IsBusy());
  gate.set_value();
  worker.WaitUntilDone();
  EXPECT_EQ(works.load(), 1);
  EXPECT_EQ(completions, std::vector<bool>{false});
}

// The same message is expected both before any run and from inside OnWorkComplete, which runs
// outside OnWork.
TEST(BackgroundWorkerTest, AcceptCancellationOnlyInsideOnWork) {
  TBackgroundWorker worker("BgWork");
  const std::string expected =
      "You must call 'BgWork.AcceptCancellation' only inside the OnWork event handler";
  EXPECT_EQ(MisuseMessage([&] { worker.AcceptCancellation(); }), expected);

  std::string inComplete;
  worker.SetOnWorkComplete(
      [&](TBackgroundWorker& w, bool) { inComplete = MisuseMessage([&] { w.AcceptCancellation(); }); });
  worker.Start();
  worker.WaitUntilDone();
  EXPECT_EQ(inComplete, expected);
  EXPECT_FALSE(worker.Cancelled());
}

TEST(BackgroundWorkerTest, DestroyWhileBusyStopsTheWorkAndRaises) {
  TBackgroundWorker worker("BgWork");
  std::atomic<bool> sawRequest{false};
  bool completed = false;
  // The work spins until a cancel is requested, so the test only finishes if Destroy makes that
  // request and then waits for the work to return.
  worker.SetOnWork([&](TBackgroundWorker& w) {
    while (!w.CancelRequested())
      std::this_thread::yield();
    sawRequest = true;
  });
  worker.SetOnWorkComplete([&](TBackgroundWorker&, bool) { completed = true; });
  worker.Start();
  EXPECT_EQ(MisuseMessage([&] { worker.Destroy(); }),
            "Before closing the application, 'BgWork' must be stopped");
  EXPECT_TRUE(sawRequest);
  EXPECT_FALSE(worker.IsBusy());
  EXPECT_EQ(worker.ThreadId(), 0u);
  EXPECT_FALSE(worker.WaitUntilDone());
  // OnWorkComplete never runs for a run stopped by Destroy.
  EXPECT_FALSE(completed);
  EXPECT_EQ(MisuseMessage([&] { worker.Destroy(); }), "");  // idle: nothing to stop
}

// A work blocked on a call that nobody will handle must not hang the
// destruction of its worker.
TEST(BackgroundWorkerTest, DestroyReleasesAWorkWaitingForTheUserInterface) {
  std::atomic<bool> called{false};
  std::atomic<bool> returned{false};
  {
    // The worker is destroyed at the end of this scope while its work sits in Synchronize, and
    // nobody pumps messages. The work is expected to return without the callable having run.
    TBackgroundWorker worker("BgWork");
    std::promise<void> waiting;
    worker.SetOnWork([&](TBackgroundWorker& w) {
      waiting.set_value();
      w.Synchronize([&] { called = true; });
      returned = true;
    });
    worker.Start();
    waiting.get_future().wait();
  }
  EXPECT_TRUE(returned);
  EXPECT_FALSE(called);
}

TEST(BackgroundWorkerTest, Cancellation) {
  TBackgroundWorker idle("BgWork");
  // An idle worker refuses a request and keeps no pending request.
  EXPECT_FALSE(idle.RequestCancel());
  EXPECT_FALSE(idle.CancelRequested());

  struct Case {
    const char* name;
    bool workAccepts;
    bool expectedCancelled;
  };
  for (const Case& c : {Case{"work accepts", true, true}, Case{"work ignores", false, false}}) {
    SCOPED_TRACE(c.name);
    TBackgroundWorker worker("BgWork");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<bool> completions;
    worker.SetOnWork([&](TBackgroundWorker& w) {
      opened.wait();
      if (c.workAccepts && w.CancelRequested()) w.AcceptCancellation();
    });
    worker.SetOnWorkComplete([&](TBackgroundWorker&, bool cancelled) { completions.push_back(cancelled); });
    worker.Start();
    EXPECT_TRUE(worker.RequestCancel());
    EXPECT_TRUE(worker.CancelRequested());
    gate.set_value();
    worker.WaitUntilDone();
    EXPECT_EQ(completions, std::vector<bool>{c.expectedCancelled});
    EXPECT_EQ(worker.Cancelled(), c.expectedCancelled);
    // Accepting a request clears it. When the work ignores the request, it is still set after the
    // run.
    EXPECT_EQ(worker.CancelRequested(), !c.workAccepts);
  }
}

TEST(BackgroundWorkerTest, StartFromInsideOnWorkComplete) {
  TBackgroundWorker worker("BgWork");
  int works = 0;
  std::vector<bool> completions;
  worker.SetOnWork([&](TBackgroundWorker&) { ++works; });
  worker.SetOnWorkComplete([&](TBackgroundWorker& w, bool cancelled) {
    completions.push_back(cancelled);
    // Only the first completion starts another run, so exactly two runs and two completions are
    // expected.
    if (completions.size() == 1) w.Start();
  });
  worker.Start();
  // The second run started inside the first completion is waited for too.
  EXPECT_FALSE(worker.WaitUntilDone());
  EXPECT_EQ(works, 2);
  EXPECT_EQ(completions, (std::vector<bool>{false, false}));
}

TEST(BackgroundWorkerTest, ErrorEscapingTheWorkIsShownAndCancels) {
  TBackgroundWorker worker("BgWork");
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<std::string> events;
  worker.SetOnWork([](TBackgroundWorker&) { throw std::runtime_error("disk on fire"); });
  // The box is modal: while it waits for its answer it keeps handling the
  // thread's messages, the worker's among them. The run must not end under
  // it (its completion may quit the application and close the box unread).
  worker.SetErrorBox([&](const std::string& message, const std::string& caption) {
    EXPECT_EQ(std::this_thread::get_id(), uiThread);
    events.push_back(caption + ": " + message);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until && events.size() == 1) {
      worker.ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    events.push_back("box answered");
  });
  worker.SetOnWorkComplete([&](TBackgroundWorker& w, bool cancelled) {
    events.push_back(std::string("complete ") + (cancelled ? "cancelled" : "done"));
    EXPECT_FALSE(w.IsBusy());
  });
  worker.Start();
  worker.WaitUntilDone();
  // The caption is "Application Error", and a run ended by an escaping error reports cancelled.
  EXPECT_EQ(events, (std::vector<std::string>{"Application Error: disk on fire", "box answered",
                                              "complete cancelled"}));

  // The worker is idle and usable afterwards.
  events.clear();
  worker.SetOnWork([](TBackgroundWorker&) {});
  worker.Start();
  worker.WaitUntilDone();
  EXPECT_EQ(events, std::vector<std::string>{"complete done"});
}

TEST(BackgroundWorkerTest, MessagesArriveInOrderAndWaitingSendersWait) {
  TBackgroundWorker worker("BgWork");
  std::vector<std::string> log;
  std::atomic<int> handled{0};
  int handledAfterProgressWait = -1;
  int handledAfterSynchronize = -1;
  int handledAfterFeedbackWait = -1;
  worker.SetOnWorkFeedback([&](TBackgroundWorker&, int id, int value) {
    log.push_back("feedback " + std::to_string(id) + "=" + std::to_string(value));
    ++handled;
  });
  worker.SetOnWorkProgress([&](TBackgroundWorker&, int percent) {
    log.push_back("progress " + std::to_string(percent));
    ++handled;
  });
  // The plain reports are queued without waiting and the Wait forms block until handled, so
  // everything is handled in order. After ReportProgressWait(20) the feedback and both progress
  // reports are done (3), Synchronize makes 4 and ReportFeedbackWait makes 5. Queue does not wait,
  // but its callable still runs before the completion.
  worker.SetOnWork([&](TBackgroundWorker& w) {
    w.ReportFeedback(1, 2);
    w.ReportProgress(10);
    w.ReportProgressWait(20);
    handledAfterProgressWait = handled.load();
    w.Synchronize([&] {
      log.push_back("synchronize");
      ++handled;
    });
    handledAfterSynchronize = handled.load();
    w.ReportFeedbackWait(3, 4);
    handledAfterFeedbackWait = handled.load();
    w.Queue([&] { log.push_back("queued"); });
  });
  worker.SetOnWorkComplete([&](TBackgroundWorker&, bool) { log.push_back("complete"); });
  worker.Start();
  worker.WaitUntilDone();
  EXPECT_EQ(log, (std::vector<std::string>{"feedback 1=2", "progress 10", "progress 20", "synchronize",
                                           "feedback 3=4", "queued", "complete"}));
  EXPECT_EQ(handledAfterProgressWait, 3);
  EXPECT_EQ(handledAfterSynchronize, 4);
  EXPECT_EQ(handledAfterFeedbackWait, 5);
}

// A window does not sit in WaitUntilDone: the posted hook wakes its event
// loop, which pumps. This loop stands in for Qt's.
TEST(BackgroundWorkerTest, PostedHookDrivesAnEventLoop) {
  TBackgroundWorker worker("BgWork");
  const std::thread::id uiThread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable wake;
  int wakeups = 0;
  std::atomic<bool> hookOnUiThread{false};
  // The hook runs on the posting thread, which the test checks is not the test's thread. It only
  // counts the wake-up under the mutex and signals, and pumping is left to the loop below.
  worker.SetOnMessagePosted([&] {
    if (std::this_thread::get_id() == uiThread) hookOnUiThread = true;
    std::lock_guard lock(mutex);
    ++wakeups;
    wake.notify_one();
  });
  std::vector<int> progress;
  bool done = false;
  worker.SetOnWorkProgress([&](TBackgroundWorker&, int percent) { progress.push_back(percent); });
  worker.SetOnWorkComplete([&](TBackgroundWorker&, bool) {
    EXPECT_EQ(std::this_thread::get_id(), uiThread);
    done = true;
  });
  worker.SetOnWork([](TBackgroundWorker& w) {
    for (int p = 0; p <= 100; p += 25)
      w.ReportProgress(p);
  });
  worker.Start();
  while (!done) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return wakeups > 0; });
    // The count is reset so that the next wait blocks until another message is posted.
    wakeups = 0;
    lock.unlock();
    worker.ProcessPendingMessages();
  }
  EXPECT_FALSE(hookOnUiThread);
  EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75, 100}));
  EXPECT_FALSE(worker.IsBusy());
}

// Waiting for one worker must not run another worker's handlers.
TEST(BackgroundWorkerTest, WaitUntilDoneDispatchesOnlyItsOwnMessages) {
  TBackgroundWorker first("First");
  TBackgroundWorker second("Second");
  std::vector<std::string> log;
  std::promise<void> secondPosted;
  // The second worker's message is posted before the first worker starts, so it is already waiting
  // while the first worker is waited for.
  second.SetOnWork([&](TBackgroundWorker& w) {
    w.Queue([&] { log.push_back("second"); });
    secondPosted.set_value();
  });
  second.SetOnWorkComplete([&](TBackgroundWorker&, bool) { log.push_back("second complete"); });
  first.SetOnWorkComplete([&](TBackgroundWorker&, bool) { log.push_back("first complete"); });
  second.Start();
  secondPosted.get_future().wait();
  first.Start();
  first.WaitUntilDone();
  // Waiting for the first worker must leave the second worker's queued message unhandled.
  EXPECT_EQ(log, std::vector<std::string>{"first complete"});
  second.WaitUntilDone();
  // Waiting for the second worker then dispatches its queued message before its completion.
  EXPECT_EQ(log, (std::vector<std::string>{"first complete", "second", "second complete"}));
}

}  // namespace
}  // namespace lq
