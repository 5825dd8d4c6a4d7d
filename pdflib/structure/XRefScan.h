// Rebuilding the cross-reference data of a damaged file by reading it from end to end: every
// "N G obj", the objects listed by object streams, and the trailers and cross-reference
// streams met on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "pdflib/structure/XRefDecode.h"
#include "platform/ByteString.h"
#include "platform/Streams.h"

namespace lq {

// "N G obj" at the very start of text: the number, the generation and where "obj" ends.
struct TObjectHeader {
  std::int32_t Number = 0;
  std::int32_t Generation = 0;
  std::size_t End = 0;
};

// True when text starts with an object header: up to 10 digits (1 to 2^31 - 1), whitespace,
// up to 5 digits (at most 65535), whitespace, "obj", and then whitespace, a delimiter or the end.
bool MatchObjectHeader(ByteView text, TObjectHeader& header);

// True when the bytes at offset (after blanks) are the header of object number. plain, when
// given, says whether they are exactly "number generation obj" with single spaces, right at
// offset: the form our writers give every object.
bool ObjectHeaderAt(TRaduzORUStream& stream, std::int64_t offset, std::int32_t number,
                    std::int32_t generation = 0, bool* plain = nullptr);

// What a scan found.
struct TXRefScanResult {
  // Indexed by object number, the newest definition of each number winning: kind 'n' with
  // offset and generation, kind 'c' with the object stream and index.
  std::vector<TXRefEntry> Entries;
  // Where "xref", "trailer", "startxref" and cross-reference streams stand, and some object
  // headers (one at least every 64 KiB): objects end there. May name an entry's own offset.
  std::vector<std::int64_t> Sections;
  // The text of a trailer dictionary holding "Root" (an object the scan found) and "Info", "ID"
  // and "Encrypt" (from the root's trailer, else the newest trailer that has them). Empty when
  // no catalog was found.
  ByteString Trailer;
};

// How a file's first bytes (the header window) say it is to be read.
enum class TSourceStart {
  kHeader,      // a readable header: cross-reference data is read from "startxref"
  kHeaderless,  // no readable header, but an object header: only a scan can read the file
  kNotPdf,      // neither: the header check refuses the file
};

// The header check (CheckPdfHeader) with the one way past it that both readers share. Damaged
// files whose header is lost or garbled ("$PDF-1.5", "PDF-1.5" without "%", text put between
// "%" and "PDF-", nothing at all) all have their first "N G obj" within the first hundred or so
// bytes, so a file is read by a scan only when its header window holds an object header where
// the scan itself would take one (at the start, or after whitespace or a delimiter). The rule
// looks only at bytes already read: an image, a text or random data of any size is refused at
// once, and a file let through still counts only when the scan finds a catalog with a page
// tree. version is left empty without a header.
TSourceStart CheckSourceStart(ByteView window, ByteString& version, std::int64_t& headerOffset);

// Reads the stream once from start to end in windows (never the whole file at once).
// - An object header counts at the start of the file or after whitespace or a delimiter; a
//   later definition of a number replaces an earlier one.
// - A stream's data is passed over (its "/Length" when "endstream" follows it, else the next
//   "endstream"), so headers inside binary data are not taken; without any "endstream" after
//   it the data is read like any other bytes, so that no object after it is lost.
// - An object stream's header adds its objects as compressed entries (only the header is
//   decoded, so a stream that inflates without end costs no more than its header).
// - The last trailer or cross-reference stream naming a "Root" supplies the trailer; without
//   one, or when that root is a plain object without "Pages", the last object of type
//   "Catalog" with "Pages" becomes the root.
// Object numbers at or above maxEntries are not kept, so the table stays bounded.
TXRefScanResult ScanForObjects(TRaduzORUStream& stream, std::int64_t maxEntries);

}  // namespace lq
