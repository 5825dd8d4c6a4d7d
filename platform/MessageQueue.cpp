// A thread-safe queue of numbered messages, dispatched on the thread that
// pumps it.
#include "platform/MessageQueue.h"

#include <utility>

namespace lq {

TMessageQueue::TMessageQueue(Handler handler) : m_handler(std::move(handler)) {}

TMessageQueue::~TMessageQueue() {
  Close();
}

void TMessageQueue::SetOnPosted(PostedEvent onPosted) {
  std::lock_guard lock(m_mutex);
  m_onPosted = std::move(onPosted);
}

void TMessageQueue::Open() {
  std::lock_guard lock(m_mutex);
  m_open = true;
}

void TMessageQueue::Close() {
  // Pending entries move to a local, so the lock guards only the swap and the marking.
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_open = false;
    dropped.swap(m_pending);
    for (Entry& entry : dropped) {
      // Done stays with Dispatched false, so a blocked Send wakes and returns false.
      if (entry.Reply) entry.Reply->Done = true;
    }
  }
  // Wakes WaitForMessage callers, which see the queue closed, and the senders whose replies were
  // just marked.
  m_posted.notify_all();
  m_replied.notify_all();
  // The dropped messages' calls are destroyed here, outside the lock, as
  // they may own resources whose destructors take locks of their own.
}

bool TMessageQueue::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_open;
}

bool TMessageQueue::Enqueue(Entry entry) {
  PostedEvent onPosted;
  {
    std::lock_guard lock(m_mutex);
    if (!m_open) return false;
    m_pending.push_back(std::move(entry));
    // Copied under the lock, so a concurrent SetOnPosted cannot change the callback while it runs
    // unlocked below.
    onPosted = m_onPosted;
  }
  m_posted.notify_all();
  if (onPosted) onPosted();
  return true;
}

bool TMessageQueue::Post(TMessage message) {
  return Enqueue({std::move(message), nullptr});
}

bool TMessageQueue::Send(TMessage message) {
  // Shared with the entry, so the state stays alive for Finish or Close even after the entry
  // leaves the queue.
  auto reply = std::make_shared<ReplyState>();
  if (!Enqueue({std::move(message), reply})) return false;
  std::unique_lock lock(m_mutex);
  // Done is written only under m_mutex, by Finish or Close, so waiting on that same lock sees it.
  m_replied.wait(lock, [&] { return reply->Done; });
  return reply->Dispatched;
}

void TMessageQueue::Finish(const std::shared_ptr<ReplyState>& reply, bool dispatched) {
  // Entries from Post carry no reply.
  if (!reply) return;
  {
    std::lock_guard lock(m_mutex);
    reply->Done = true;
    reply->Dispatched = dispatched;
  }
  m_replied.notify_all();
}

bool TMessageQueue::DispatchOne() {
  Entry entry;
  {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) return false;
    // The handler runs without the lock, so it may post to this queue.
    entry = std::move(m_pending.front());
    m_pending.pop_front();
  }
  // A waiting sender is released also when the handler throws.
  struct Finisher {
    TMessageQueue& queue;
    const std::shared_ptr<ReplyState>& reply;
    // Runs on a normal return and on a throw alike, so Send reports the message as dispatched in
    // both cases.
    ~Finisher() { queue.Finish(reply, true); }
  } finisher{*this, entry.Reply};
  m_handler(entry.Message);
  return true;
}

std::size_t TMessageQueue::DispatchPending() {
  std::size_t available = 0;
  {
    std::lock_guard lock(m_mutex);
    // Messages posted while these are dispatched wait for the next call.
    available = m_pending.size();
  }
  std::size_t dispatched = 0;
  // DispatchOne stops the loop early when a Close has emptied the queue.
  while (dispatched < available && DispatchOne())
    ++dispatched;
  return dispatched;
}

void TMessageQueue::WaitForMessage() {
  std::unique_lock lock(m_mutex);
  // The predicate ignores spurious wakeups and returns at once on a closed queue.
  m_posted.wait(lock, [&] { return !m_pending.empty() || !m_open; });
}

}  // namespace lq
