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
    m_jobs.clear();
  }
  m_changed.notify_all();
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
  RaisePendingError();
  m_plain.append(static_cast<const char*>(buffer), count);
  m_position += static_cast<std::int64_t>(count);
  if (m_plain.size() >= kPlainPiece) QueuePlain();
}

void TSealingSink::WriteSealed(ByteString data, ByteView key, bool aes) {
  // Without a key RC4 would leave the bytes as they are: plain text in a file that claims
  // to be encrypted.
  if (key.empty()) throw std::invalid_argument("no encryption key");
  const auto length = static_cast<std::int64_t>(SealedLength(data.size(), aes));
  TJob job{aes ? TJobKind::Aes : TJobKind::Rc4, std::move(data), SecretBytes(key)};
  if (!HasWorker()) {
    Run(job);
  } else {
    QueuePlain();
    Queue(std::move(job));
  }
  m_position += length;
}

void TSealingSink::Flush() {
  if (HasWorker()) {
    QueuePlain();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queuedBytes == 0 || m_error; });
    lock.unlock();
    RaisePendingError();
  }
  m_target.Flush();
}

void TSealingSink::Run(TJob& job) {
  switch (job.Kind) {
    case TJobKind::Plain:
      m_target.Write(job.Data);
      break;
    case TJobKind::Rc4:
      Rc4CryptInPlace(job.Key.View(), job.Data.data(), job.Data.size());
      m_target.Write(job.Data);
      break;
    case TJobKind::Aes: {
      std::uint8_t iv[kAesBlockSize];
      std::uint8_t tail[kAesBlockSize];
      auto* data = reinterpret_cast<std::uint8_t*>(job.Data.data());
      if (!m_cipher.EncryptInPlace(job.Key.View(), iv, data, job.Data.size(), tail))
        throw ECrypto("AES refused the stream key");
      m_target.Write(iv, sizeof iv);
      m_target.Write(data, job.Data.size() - job.Data.size() % kAesBlockSize);
      m_target.Write(tail, sizeof tail);
      break;
    }
  }
}

void TSealingSink::QueuePlain() {
  if (m_plain.empty()) return;
  Queue(TJob{TJobKind::Plain, std::exchange(m_plain, ByteString()), SecretBytes()});
}

void TSealingSink::Queue(TJob job) {
  const std::size_t size = job.Data.size();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock,
                   [&] { return m_error || m_queuedBytes == 0 || m_queuedBytes + size <= kQueueLimit; });
    if (!m_error) {
      m_queuedBytes += size;
      m_jobs.push_back(std::move(job));
    }
  }
  m_changed.notify_all();
  RaisePendingError();
}

void TSealingSink::RaisePendingError() {
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    error = m_error;
  }
  if (error) std::rethrow_exception(error);
}

void TSealingSink::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
    if (m_stopping) return;
    TJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    const std::size_t size = job.Data.size();
    lock.unlock();
    std::exception_ptr error;
    try {
      Run(job);
    } catch (...) {
      error = std::current_exception();
    }
    // The bytes are let go before the queue makes room for more.
    job = TJob();
    lock.lock();
    m_queuedBytes -= size;
    if (error) {
      m_error = error;
      for (const TJob& dropped : m_jobs)
        m_queuedBytes -= dropped.Data.size();
      m_jobs.clear();
    }
    m_changed.notify_all();
  }
}

}  // namespace lq
