// The encrypting output stream and its worker thread.
#include "pdflib/crypto/SealingSink.h"

#include <stdexcept>
#include <utility>

#include "pdflib/crypto/CryptoError.h"
#include "pdflib/crypto/Rc4.h"

namespace lq {

std::uint64_t SealedLength(std::uint64_t length, bool aes) {
  if (!aes) return length;
  return kAesBlockSize + length + (kAesBlockSize - length % kAesBlockSize);
}

TSealingSink::TSealingSink(TRaduzORUStream& target, bool worker)
    : m_target(target), m_position(target.Position()), m_targetSize(target.Size()) {
  if (worker) m_worker = std::thread([this] { WorkerLoop(); });
}

TSealingSink::~TSealingSink() {
  if (!m_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  // The worker finishes the job in its hands, if any, and ends; the rest is dropped.
  m_worker.join();
}

std::size_t TSealingSink::Read(void*, std::size_t) {
  throw EStreamError("the encrypting output cannot be read");
}

void TSealingSink::Seek(std::int64_t position) {
  if (position != m_position) throw EStreamError("the encrypting output only appends");
}

void TSealingSink::Write(const void* buffer, std::size_t count) {
  if (!HasWorker()) {
    m_target.Write(buffer, count);
    m_position += static_cast<std::int64_t>(count);
    return;
  }
  if (NothingUnwritten()) {
    // Nothing is queued, so nothing can be written beside this: skip the queue and its copy.
    RaisePendingError();
    m_target.Write(buffer, count);
    m_position += static_cast<std::int64_t>(count);
    return;
  }
  RaisePendingError();
  m_plain.append(static_cast<const char*>(buffer), count);
  m_position += static_cast<std::int64_t>(count);
  if (m_plain.size() >= kPlainPiece) QueuePlain();
}

bool TSealingSink::NothingUnwritten() const {
  // Only the caller queues, so once this is true it stays true until the caller queues again.
  return m_plain.empty() && m_unwritten.load(std::memory_order_acquire) == 0;
}

void TSealingSink::WriteSealed(ByteString data, ByteView key, bool aes) {
  // Without a key RC4 would leave the bytes as they are: plain text in a file that claims
  // to be encrypted.
  if (key.empty()) throw std::invalid_argument("no encryption key");
  const auto length = static_cast<std::int64_t>(SealedLength(data.size(), aes));
  if (HasWorker() && data.size() < kSmallSeal) {
    RaisePendingError();
    AddSmallSeal(data, key, aes);
    m_position += length;
    if (m_plain.size() >= kPlainPiece) QueuePlain();
    return;
  }
  TJob job;
  job.Kind = aes ? TJobKind::Aes : TJobKind::Rc4;
  job.Data = std::move(data);
  job.Key.Assign(key);
  if (!HasWorker()) {
    Seal(job, m_cipher);
    Emit(job);
  } else {
    QueuePlain();
    Queue(std::move(job));
  }
  m_position += length;
}

void TSealingSink::WriteSealedCopy(ByteView data, ByteView key, bool aes) {
  if (key.empty()) throw std::invalid_argument("no encryption key");
  if (HasWorker() && data.size() < kSmallSeal) {
    RaisePendingError();
    AddSmallSeal(data, key, aes);
    m_position += static_cast<std::int64_t>(SealedLength(data.size(), aes));
    if (m_plain.size() >= kPlainPiece) QueuePlain();
    return;
  }
  WriteSealed(ByteString(data), key, aes);
}

void TSealingSink::Flush() {
  if (HasWorker()) {
    QueuePlain();
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // A job being written has left the queue already: wait for the writer too, even after
      // an error, so that nothing writes to the target once Flush returns or raises.
      while (m_writing || (!m_jobs.empty() && !m_error)) {
        if (!WriteReadyJobs(lock) && !HelpSeal(lock)) m_changed.wait(lock);
      }
    }
    RaisePendingError();
  }
  m_target.Flush();
}

void TSealingSink::AddSmallSeal(ByteView data, ByteView key, bool aes) {
  // Encrypted on the worker with the plain bytes around it, so that the caller goes on
  // reading while many small streams in a row are encrypted.
  TSmallSeal seal;
  seal.Aes = aes;
  seal.Length = data.size();
  if (m_plainKeys.empty() || m_plainKeys.back().View() != key) m_plainKeys.emplace_back(key);
  seal.Key = m_plainKeys.size() - 1;
  if (aes) m_plain.append(kAesBlockSize, '\0');
  seal.Offset = m_plain.size();
  m_plain += data;
  if (aes) m_plain.append(kAesBlockSize - data.size() % kAesBlockSize, '\0');
  m_plainSeals.push_back(seal);
}

void TSealingSink::Seal(TJob& job, TAesStringCipher& cipher) {
  switch (job.Kind) {
    case TJobKind::Plain:
      for (const TSmallSeal& seal : job.Seals) {
        const ByteView key = job.Keys[seal.Key].View();
        char* data = job.Data.data() + seal.Offset;
        if (!seal.Aes) {
          Rc4CryptInPlace(key, data, seal.Length);
          continue;
        }
        auto* bytes = reinterpret_cast<std::uint8_t*>(data);
        const std::size_t whole = seal.Length - seal.Length % kAesBlockSize;
        if (!cipher.EncryptInPlace(key, bytes - kAesBlockSize, bytes, seal.Length, bytes + whole))
          throw ECrypto("AES refused the stream key");
      }
      job.Seals.clear();
      job.Keys.clear();
      break;
    case TJobKind::Rc4:
      Rc4CryptInPlace(job.Key.View(), job.Data.data(), job.Data.size());
      break;
    case TJobKind::Aes:
      if (!cipher.EncryptInPlace(job.Key.View(), job.Iv, reinterpret_cast<std::uint8_t*>(job.Data.data()),
                                 job.Data.size(), job.Tail))
        throw ECrypto("AES refused the stream key");
      break;
  }
  job.Key.Clear();
}

void TSealingSink::Emit(const TJob& job) {
  if (job.Kind != TJobKind::Aes) {
    m_target.Write(job.Data);
    return;
  }
  m_target.Write(job.Iv, sizeof job.Iv);
  m_target.Write(job.Data.data(), job.Data.size() - job.Data.size() % kAesBlockSize);
  m_target.Write(job.Tail, sizeof job.Tail);
}

void TSealingSink::QueuePlain() {
  if (m_plain.empty()) return;
  TJob job;
  job.Data = std::exchange(m_plain, ByteString());
  job.Seals = std::exchange(m_plainSeals, {});
  job.Keys = std::exchange(m_plainKeys, {});
  Queue(std::move(job));
}

void TSealingSink::Queue(TJob job) {
  const std::size_t size = job.Data.size();
  job.Ready = job.Kind == TJobKind::Plain && job.Seals.empty();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The caller writes what is ready itself, leaving the worker to encrypt; while there is
    // no room it encrypts too, from the back of the queue.
    WriteReadyJobs(lock);
    while (!m_error && m_queuedBytes != 0 && m_queuedBytes + size > kQueueLimit) {
      if (!WriteReadyJobs(lock) && !HelpSeal(lock)) m_changed.wait(lock);
    }
    if (!m_error) {
      m_queuedBytes += size;
      m_jobs.push_back(std::move(job));
      m_unwritten.fetch_add(1, std::memory_order_relaxed);
    }
  }
  m_changed.notify_all();
  RaisePendingError();
}

void TSealingSink::SetError(std::exception_ptr error) {
  m_error = std::move(error);
  m_failed.store(true, std::memory_order_release);
}

void TSealingSink::RaisePendingError() {
  // Checked on every write: the flag spares the lock while nothing has failed.
  if (!m_failed.load(std::memory_order_acquire)) return;
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    error = m_error;
  }
  if (error) std::rethrow_exception(error);
}

bool TSealingSink::WriteReadyJobs(std::unique_lock<std::mutex>& lock) {
  if (m_writing || m_jobs.empty() || !m_jobs.front().Ready) return false;
  m_writing = true;
  while (!m_jobs.empty() && m_jobs.front().Ready) {
    TJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    const std::size_t size = job.Data.size();
    std::exception_ptr error;
    if (!m_error) {
      lock.unlock();
      try {
        Emit(job);
      } catch (...) {
        error = std::current_exception();
      }
      // The bytes are let go before the queue makes room for more.
      job = TJob();
      lock.lock();
    }
    m_queuedBytes -= size;
    if (error && !m_error) SetError(error);
    // After the bytes (and any error): a caller that sees no job left may write on its own.
    m_unwritten.fetch_sub(1, std::memory_order_release);
  }
  m_writing = false;
  m_changed.notify_all();
  return true;
}

bool TSealingSink::HelpSeal(std::unique_lock<std::mutex>& lock) {
  for (auto job = m_jobs.rbegin(); job != m_jobs.rend(); ++job) {
    if (job->Ready || job->Taken) continue;
    TJob& taken = *job;
    taken.Taken = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      Seal(taken, m_callerCipher);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    taken.Ready = true;
    if (error && !m_error) SetError(error);
    m_changed.notify_all();
    return true;
  }
  return false;
}

void TSealingSink::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    // The oldest job not yet encrypted, then whatever is ready to be written.
    TJob* next = nullptr;
    for (TJob& job : m_jobs) {
      if (!job.Ready && !job.Taken) {
        next = &job;
        break;
      }
    }
    if (next != nullptr) {
      next->Taken = true;
      lock.unlock();
      std::exception_ptr error;
      try {
        Seal(*next, m_cipher);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      next->Ready = true;
      if (error && !m_error) SetError(error);
      m_changed.notify_all();
      continue;
    }
    if (WriteReadyJobs(lock)) continue;
    m_changed.wait(lock);
  }
}

}  // namespace lq
