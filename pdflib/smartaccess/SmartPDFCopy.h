// Copying a PDF file object by object through the direct reader and writer:
// the one loop that both the copy tool and file-to-file encryption run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pdflib/smartaccess/SmartPDFReader.h"
#include "pdflib/smartaccess/SmartPDFVerify.h"
#include "pdflib/smartaccess/SmartPDFWriter.h"
#include "platform/Streams.h"

namespace lq {

// The working pool is renewed once it holds more than this many objects,
// so memory stays bounded for files of any size.
inline constexpr int kCopyPoolLimit = 100;

// What the loop does to each object between reading and writing (encrypt
// it, for instance); object is nullptr for a listed number without one.
using TCopyObjectStep =
    std::function<void(TPDFObject* object, std::int32_t objectNumber, std::int32_t generation)>;

// Lets CopyObjects copy a dictionary object as its own text with only its strings
// rewritten (see RewriteDictionaryStrings), rather than parse it into objects and print
// them back, where the step would change nothing but those strings. Objects not in that
// strict form, and streams, go through the step as usual.
struct TTextCopy {
  // Whether the step changes nothing but the strings of this object.
  std::function<bool(std::int32_t objectNumber)> Applies;
  // The bytes a string of the object becomes: the step's own rule for strings.
  // Written into result as TStringRewrite::String does.
  std::function<void(ByteView bytes, std::int32_t objectNumber, std::int32_t generation, ByteString& result)>
      String;
  // Called (when set) for each object copied as text with a dictionary of the pool that holds
  // only the object's top-level Type and Kids entries as read.
  std::function<void(TPDFDictionary& outline, std::int32_t objectNumber)> Outline;
  // Where (when set) each object copied as text is recorded for counting pages
  // (TPageTreeRecord::RecordText), in place of an outline made for Outline.
  TPageTreeRecord* PageTree = nullptr;
};

// Lets CopyObjects leave the encryption of stream data to a writer made over a sealing sink,
// so that it runs beside the reading: the step leaves each stream's data plain (and encrypts
// the rest), and each stream's data is written encrypted under Key's key.
struct TStreamSealing {
  std::function<ByteString(std::int32_t objectNumber, std::int32_t generation)> Key;
  bool Aes = false;
};

// Reads every object 1 to the reader's ObjectCount, passes it to step (when
// given) and writes it under its own number and generation. A number whose
// entry is free, or that no section lists, is left out of the output (it
// reads as null everywhere); a listed object that cannot be read is
// written as "null". A stream's Length is set to its data's byte count,
// since the data is written exactly as held. progress (when given) is
// called with i * 100 / N before object i. The pool is renewed past
// kCopyPoolLimit objects; nothing may keep a pointer into it across step
// calls. Errors raised by reader, step or writer pass to the caller. textCopy (when given)
// lets objects it applies to skip the step as it describes; sealing (when given) has the
// data of streams encrypted as they are written, with Length set to match.
void CopyObjects(TSmartPDFReader& reader, TSmartPDFWriter& writer, const TCopyObjectStep& step,
                 const std::function<void(std::int32_t percent)>& progress = {},
                 const TTextCopy* textCopy = nullptr, const TStreamSealing* sealing = nullptr);

struct TPdfCopyResult {
  bool Ok = false;
  // Why the copy was refused, when it was.
  std::string Message;
  std::int32_t Objects = 0;
};

// Reads source with TSmartPDFReader and copies it without encryption with
// CopyObjects into target, then writes a single cross-reference table and
// the prepared trailer (new file identifier, no "Prev"). An unreadable or
// encrypted source is refused before anything is written; stream errors
// pass to the caller as EStreamError.
TPdfCopyResult CopyPdfObjectByObject(TRaduzORUStream& source, TRaduzORUStream& target);

}  // namespace lq
