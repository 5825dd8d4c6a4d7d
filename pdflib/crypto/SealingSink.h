// An output stream that encrypts stream data on its way to the file, on a worker thread of
// its own when a processor core is spare.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/SecretBytes.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// The byte count data of this length takes once encrypted: AES adds the 16-byte IV and 1 to
// 16 bytes of padding, RC4 adds nothing.
std::uint64_t SealedLength(std::uint64_t length, bool aes);

// Writes plain bytes and encrypted stream data to a target stream, appending, in the order
// given. The length of encrypted data is known before it is encrypted, so Position() moves on
// at once: a writer records offsets and writes Length entries ahead of the cipher.
//
// With a worker, encrypting and every write to the target run on a thread of the sink's own
// while the caller goes on reading and parsing. At most kQueueLimit bytes wait at once (a
// larger piece waits alone), so memory stays flat. An error raised on the worker (a failed
// write, a refused key) is raised again, as it was, by the next Write, WriteSealed or Flush
// on the caller's thread; nothing is written after it. Without a worker the same work is done
// inside the calls. The target must not be used otherwise until Flush has returned; the
// destructor drops what has not been written yet, so a caller that wants the output calls
// Flush. One caller thread at a time.
class TSealingSink : public TRaduzORUStream {
 public:
  static constexpr std::size_t kQueueLimit = std::size_t{8} << 20;
  // Plain bytes are handed to the worker in pieces of about this size.
  static constexpr std::size_t kPlainPiece = std::size_t{256} << 10;
  // Sealed data shorter than this joins the plain bytes around it (room for the IV and the
  // padding kept), and the worker encrypts it there with the piece it is handed in: a job of
  // its own would cost more than encrypting it.
  static constexpr std::size_t kSmallSeal = std::size_t{32} << 10;

  TSealingSink(TRaduzORUStream& target, bool worker);
  ~TSealingSink() override;
  TSealingSink(const TSealingSink&) = delete;
  TSealingSink& operator=(const TSealingSink&) = delete;

  // Write only: raises EStreamError.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Writes the bytes as they are.
  void Write(const void* buffer, std::size_t count) override;
  using TRaduzORUStream::Write;
  // Writes data encrypted under key, SealedLength(data.size(), aes) bytes: AES-CBC under a
  // fresh random IV written in front, with padding (aes), else RC4. The data is encrypted in
  // place, with no copy. Raises std::invalid_argument for an empty key, and (on the worker,
  // or here without one) ECrypto for a key length AES refuses.
  void WriteSealed(ByteString data, ByteView key, bool aes);
  // The same for data the caller keeps: copied once, where the encryption needs it.
  void WriteSealedCopy(ByteView data, ByteView key, bool aes);
  // Only to the current position (appending); raises EStreamError otherwise.
  void Seek(std::int64_t position) override;
  std::int64_t Position() const override { return m_position; }
  std::int64_t Size() const override { return m_position > m_targetSize ? m_position : m_targetSize; }
  // Waits until everything given is written, raises a worker's error, then flushes the
  // target.
  void Flush() override;

  bool HasWorker() const { return m_worker.joinable(); }

 private:
  enum class TJobKind { Plain, Aes, Rc4 };
  // Small sealed data inside a plain job: Length bytes at Offset of its data under
  // Keys[Key]; under AES the IV's 16 bytes stand in front and the padded last block is
  // written over the room after the data's whole blocks.
  struct TSmallSeal {
    std::size_t Offset = 0;
    std::size_t Length = 0;
    std::size_t Key = 0;
    bool Aes = false;
  };
  struct TJob {
    TJobKind Kind = TJobKind::Plain;
    ByteString Data;
    SecretBytes Key;
    // A plain job's small sealed data, and their keys (a key repeated in a row is kept once).
    std::vector<TSmallSeal> Seals;
    std::vector<SecretBytes> Keys;
    // AES: the IV and the last block with the padding, beside the data encrypted in place.
    std::uint8_t Iv[kAesBlockSize] = {};
    std::uint8_t Tail[kAesBlockSize] = {};
    bool Taken = false;  // being encrypted
    bool Ready = false;  // encrypted (or plain), waiting for its turn to be written
  };
  // Appends data to m_plain as a small sealed piece under key.
  void AddSmallSeal(ByteView data, ByteView key, bool aes);
  // Encrypts the job's data in place with cipher.
  static void Seal(TJob& job, TAesStringCipher& cipher);
  // Writes the job's bytes to the target.
  void Emit(const TJob& job);
  void Queue(TJob job);
  void QueuePlain();
  void RaisePendingError();
  void WorkerLoop();
  // With the lock held: writes the ready jobs at the front, in order, unless another thread
  // is writing. True when it wrote any.
  bool WriteReadyJobs(std::unique_lock<std::mutex>& lock);
  // With the lock held: encrypts the last job not yet taken (the worker takes them from the
  // front), for a caller that would wait for room. True when there was one.
  bool HelpSeal(std::unique_lock<std::mutex>& lock);
  // True when no byte given before waits in the queue or in m_plain (caller only).
  bool NothingUnwritten() const;
  // With the lock held: keeps the first error a job raised.
  void SetError(std::exception_ptr error);

  TRaduzORUStream& m_target;
  std::int64_t m_position = 0;
  std::int64_t m_targetSize = 0;
  // Plain bytes not yet queued (worker only), with the small sealed data among them.
  ByteString m_plain;
  std::vector<TSmallSeal> m_plainSeals;
  std::vector<SecretBytes> m_plainKeys;
  // The worker's cipher, or the caller's when there is no worker.
  TAesStringCipher m_cipher;
  // The caller's, for the jobs it encrypts itself while it would wait for room.
  TAesStringCipher m_callerCipher;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  // In output order. Jobs are only ever removed from the front, so a reference held to
  // another while the lock is released stays valid.
  std::deque<TJob> m_jobs;
  std::size_t m_queuedBytes = 0;
  bool m_writing = false;
  bool m_stopping = false;
  std::exception_ptr m_error;
  std::atomic<bool> m_failed{false};  // m_error is set; read without the lock
  // Jobs queued and not yet written: while none are, the caller writes straight through.
  std::atomic<std::size_t> m_unwritten{0};
  std::thread m_worker;
};

}  // namespace lq
