// A thread-safe queue of numbered messages that stands in for a hidden
// message window: any thread posts, the user-interface thread dispatches.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lq {

// The first message number that is free for a program's own messages.
inline constexpr std::uint32_t kWmUser = 1024;

struct TMessage {
  std::uint32_t Number = 0;
  std::int64_t WParam = 0;
  std::int64_t LParam = 0;
  // A call carried by the message, for messages that run code on the
  // dispatching thread.
  std::function<void()> Method;
};

// Messages are dispatched in the order they were posted, one at a time, to
// the handler given at construction, on whichever thread calls a Dispatch
// operation (the user-interface thread). A closed queue refuses posts; it
// starts closed.
class TMessageQueue {
 public:
  using Handler = std::function<void(const TMessage&)>;
  // Called on the posting thread after each accepted post, outside the
  // queue's lock, so a front end can wake its user-interface thread (a Qt
  // window by queueing a call to its pump, a console loop through its own
  // condition variable).
  using PostedEvent = std::function<void()>;

  explicit TMessageQueue(Handler handler);
  // Closes the queue first, so no sender stays blocked.
  ~TMessageQueue();
  TMessageQueue(const TMessageQueue&) = delete;
  TMessageQueue& operator=(const TMessageQueue&) = delete;

  void SetOnPosted(PostedEvent onPosted);

  void Open();
  // Drops every pending message, releases every sender still waiting and
  // refuses further posts until the next Open.
  void Close();
  bool IsOpen() const;

  // Appends a message and returns at once; false when the queue is closed.
  bool Post(TMessage message);
  // Appends a message and waits until it has been dispatched (also when its
  // handler threw). False when the queue was closed before that. Never call
  // it on the dispatching thread: nobody would dispatch the message.
  bool Send(TMessage message);

  // Takes the oldest pending message and dispatches it; false when none is
  // pending. An exception from the handler passes on to the caller; the
  // message counts as dispatched.
  bool DispatchOne();
  // Dispatches the messages that are pending at the call, no more, so a busy
  // sender cannot keep the caller here. Returns how many were dispatched.
  std::size_t DispatchPending();
  // Blocks until a message is pending or the queue is closed.
  void WaitForMessage();

 private:
  struct ReplyState {
    bool Done = false;
    bool Dispatched = false;
  };
  struct Entry {
    TMessage Message;
    std::shared_ptr<ReplyState> Reply;
  };

  bool Enqueue(Entry entry);
  void Finish(const std::shared_ptr<ReplyState>& reply, bool dispatched);

  Handler m_handler;
  PostedEvent m_onPosted;
  mutable std::mutex m_mutex;
  std::condition_variable m_posted;
  std::condition_variable m_replied;
  std::deque<Entry> m_pending;
  bool m_open = false;
};

}  // namespace lq
