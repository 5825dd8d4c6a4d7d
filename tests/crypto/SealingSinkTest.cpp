// The encrypting output stream: order and sizes of what it writes, with and without its
// worker thread, and errors raised on the worker reaching the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pdflib/crypto/Aes.h"
#include "pdflib/crypto/CryptoError.h"
#include "pdflib/crypto/Rc4.h"
#include "pdflib/crypto/SealingSink.h"

namespace lq {
namespace {

// Bytes of every value, so that a piece written out of place or twice shows.
ByteString Pattern(std::size_t length, int seed) {
  ByteString out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    out += static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xFF);
  return out;
}

// The plain text written before piece i. Built with += : GCC 12 warns falsely on
// "literal" + string at -O3.
ByteString Marker(std::size_t i) {
  ByteString out = "<";
  out += std::to_string(i);
  out += ">";
  return out;
}

// A memory stream that refuses every write once it holds limit bytes.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(std::size_t limit) : m_limit(limit) {}
  void Write(const void* buffer, std::size_t count) override {
    if (static_cast<std::size_t>(Size()) + count > m_limit) throw EStreamError("disk full", 28);
    TMemoryStream::Write(buffer, count);
  }
  using TMemoryStream::Write;

 private:
  std::size_t m_limit;
};

TEST(SealingSinkTest, SealedLengthCountsIvAndPadding) {
  EXPECT_EQ(SealedLength(0, true), 32u);
  EXPECT_EQ(SealedLength(15, true), 32u);
  EXPECT_EQ(SealedLength(16, true), 48u);
  EXPECT_EQ(SealedLength(17, true), 48u);
  EXPECT_EQ(SealedLength(0, false), 0u);
  EXPECT_EQ(SealedLength(17, false), 17u);
}

// Plain text and sealed pieces in turn: the output holds them in order, Position() always
// matches the bytes the output ends with, and each sealed piece decrypts to its data.
TEST(SealingSinkTest, WritesPiecesInOrderWithKnownLengths) {
  struct Case {
    const char* name;
    bool aes;
    std::size_t keyLength;
    std::vector<std::size_t> sizes;
    // Each piece under a key of its own, as RC4 and AES-128 objects are.
    bool keyPerPiece = false;
  };
  const Case cases[] = {
      {"aes-256 small and block edges", true, 32, {0, 1, 15, 16, 17, 31, 32, 33}},
      {"aes-128 past the queue limit", true, 16, {3 << 20, 5 << 20, 9 << 20, 100, 1 << 20}},
      {"rc4 mixed", false, 16, {0, 1, 4096, 6 << 20, 7}},
      {"aes-256 around the small size",
       true,
       32,
       {TSealingSink::kSmallSeal - 1, TSealingSink::kSmallSeal, 5, TSealingSink::kSmallSeal + 1, 100000, 3}},
      {"rc4-40 many small", false, 5, std::vector<std::size_t>(600, 1000)},
      {"aes-128 small, a key each", true, 16, {0, 1, 15, 16, 17, 4000, 33, 2}, true},
      {"rc4-128 small, a key each", false, 16, std::vector<std::size_t>(300, 1500), true},
      {"aes-256 small past a plain piece", true, 32, std::vector<std::size_t>(40, 20000)},
  };
  for (const Case& c : cases) {
    for (const bool worker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (worker ? " with worker" : " inline"));
      const auto keyOf = [&](std::size_t i) {
        return Pattern(c.keyLength, c.keyPerPiece ? 99 + static_cast<int>(i) : 99);
      };
      TMemoryStream target;
      target.Write(ByteView("head"));
      std::vector<std::size_t> starts;
      {
        TSealingSink sink(target, worker);
        EXPECT_EQ(sink.Position(), 4);
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
          const ByteString before = Marker(i);
          sink.Write(before);
          starts.push_back(static_cast<std::size_t>(sink.Position()));
          // Every other piece from bytes the caller keeps.
          if (i % 2 == 0) {
            sink.WriteSealed(Pattern(c.sizes[i], static_cast<int>(i)), keyOf(i), c.aes);
          } else {
            const ByteString kept = Pattern(c.sizes[i], static_cast<int>(i));
            sink.WriteSealedCopy(kept, keyOf(i), c.aes);
          }
          EXPECT_EQ(static_cast<std::uint64_t>(sink.Position()),
                    starts.back() + SealedLength(c.sizes[i], c.aes));
        }
        sink.Write(ByteView("tail"));
        sink.Flush();
        EXPECT_EQ(sink.Position(), target.Size());
      }
      const ByteView out = target.Data();
      ASSERT_EQ(out.substr(0, 4), "head");
      ASSERT_EQ(out.substr(out.size() - 4), "tail");
      for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const ByteString before = Marker(i);
        ASSERT_EQ(out.substr(starts[i] - before.size(), before.size()), before) << "piece " << i;
        const ByteView sealed = out.substr(starts[i], SealedLength(c.sizes[i], c.aes));
        const ByteString plain = c.aes ? AesDecryptString(keyOf(i), sealed) : Rc4Crypt(keyOf(i), sealed);
        ASSERT_EQ(plain, Pattern(c.sizes[i], static_cast<int>(i))) << "piece " << i;
      }
    }
  }
}

// Two AES pieces under one key never share an IV: each is drawn fresh.
TEST(SealingSinkTest, EachAesPieceHasItsOwnIv) {
  const ByteString key = Pattern(32, 1);
  TMemoryStream target;
  TSealingSink sink(target, true);
  sink.WriteSealed(Pattern(40, 2), key, true);
  sink.WriteSealed(Pattern(40, 2), key, true);
  sink.Flush();
  const ByteView out = target.Data();
  ASSERT_EQ(out.size(), 2 * SealedLength(40, true));
  EXPECT_NE(out.substr(0, 16), out.substr(SealedLength(40, true), 16));
}

// A failed write on the worker comes back to the caller as the same error, at a later
// call or at Flush, and nothing is written after it.
TEST(SealingSinkTest, WorkerErrorsReachTheCaller) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::size_t keyLength;
    std::size_t pieceSize;
  };
  const Case cases[] = {
      {"write fails", 100000, 16, TSealingSink::kSmallSeal + 1000},
      {"AES refuses a 5-byte key", 1 << 30, 5, TSealingSink::kSmallSeal + 1000},
      {"write fails, small pieces", 100000, 16, 3000},
      {"AES refuses a 5-byte key, small pieces", 1 << 30, 5, 3000},
  };
  for (const Case& c : cases) {
    for (const bool worker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (worker ? " with worker" : " inline"));
      TFailingStream target(c.limit);
      TSealingSink sink(target, worker);
      bool raised = false;
      std::string message;
      try {
        // Pieces that go to the worker on their own, or within the plain bytes.
        for (int i = 0; i < 200; ++i) {
          sink.Write(ByteView("text"));
          sink.WriteSealed(Pattern(c.pieceSize, i), Pattern(c.keyLength, 3), true);
        }
        sink.Flush();
      } catch (const EStreamError& error) {
        raised = true;
        message = error.what();
        EXPECT_EQ(error.SystemError(), 28);
      } catch (const ECrypto& error) {
        raised = true;
        message = error.what();
      }
      EXPECT_TRUE(raised);
      const auto heldAtError = target.Size();
      EXPECT_LE(static_cast<std::size_t>(heldAtError), c.limit);
      // Later calls raise again rather than carry on past the hole.
      if (worker) {
        EXPECT_ANY_THROW(sink.Flush());
        EXPECT_EQ(target.Size(), heldAtError);
      }
      EXPECT_FALSE(message.empty());
    }
  }
}

// A memory stream slow to take each write, so that the worker is still writing when the
// caller flushes.
class TSlowStream : public TMemoryStream {
 public:
  void Write(const void* buffer, std::size_t count) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    TMemoryStream::Write(buffer, count);
  }
  using TMemoryStream::Write;
};

// The worker takes a piece off the queue before it writes it: Flush waits for that write
// too, so the caller never finds the output short or writes to it beside the worker.
TEST(SealingSinkTest, FlushWaitsForThePieceBeingWritten) {
  for (const bool aes : {false, true}) {
    SCOPED_TRACE(aes ? "aes" : "rc4");
    TSlowStream target;
    TSealingSink sink(target, true);
    sink.WriteSealed(Pattern(TSealingSink::kSmallSeal + 1000, 1), Pattern(16, 2), aes);
    // Long enough for the worker to encrypt the piece and start writing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.Flush();
    EXPECT_EQ(target.Size(), sink.Position());
  }
}

TEST(SealingSinkTest, RefusesEmptyKeyAndReading) {
  TMemoryStream target;
  TSealingSink sink(target, true);
  EXPECT_THROW(sink.WriteSealed(Pattern(10, 1), ByteView(), false), std::invalid_argument);
  EXPECT_THROW(sink.WriteSealedCopy(Pattern(10, 1), ByteView(), true), std::invalid_argument);
  char byte = 0;
  EXPECT_THROW(sink.Read(&byte, 1), EStreamError);
  EXPECT_THROW(sink.Seek(1), EStreamError);
  sink.Flush();
  EXPECT_EQ(target.Size(), 0);
}

// Pending work is dropped, not waited for, when the sink goes without Flush.
TEST(SealingSinkTest, DestroyingWithoutFlushEnds) {
  TMemoryStream target;
  {
    TSealingSink sink(target, true);
    for (int i = 0; i < 8; ++i)
      sink.WriteSealed(Pattern(2 << 20, i), Pattern(32, 4), true);
  }
  EXPECT_LE(target.Size(), static_cast<std::int64_t>(8 * SealedLength(2 << 20, true)));
}

}  // namespace
}  // namespace lq
