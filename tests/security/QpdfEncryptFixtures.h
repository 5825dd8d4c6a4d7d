// Encrypt dictionaries written by an independent tool, with their passwords,
// file keys and one encrypted stream: known answers for the security tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pdflib/crypto/Hex.h"
#include "platform/ByteString.h"

namespace lq::test {

inline ByteString Unhex(std::string_view text) {
  const auto bytes = HexDecode(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(ByteString());
}

// The content stream of the fixtures' page (object 4), unfiltered.
inline constexpr std::string_view kContent = "BT /F1 12 Tf 20 100 Td (Lockquill) Tj ET";
inline constexpr std::string_view kFileId = "00112233445566778899aabbccddeeff";

// Encrypt dictionaries written by qpdf 11.3.0. Made once from a hand-written
// one-page PDF whose trailer ID is <00112233445566778899aabbccddeeff>, with
//   qpdf --compress-streams=n --object-streams=disable [--allow-weak-crypto]
//        --encrypt USER OWNER 40|128|256 [--use-aes=y|n] [--force-R5]
//        [--print=none --modify=none] -- in.pdf out.pdf
// O, U, OE, UE, Perms and P read with `qpdf --json=2 --json-key=qpdf`, the
// file key with `qpdf --show-encryption-key --show-encryption --password=USER`,
// and object 4's stream data (encrypted by qpdf) copied from the file.
struct QpdfFixture {
  std::string_view name;
  int r;
  int v;
  int length;  // as the reader records it: bits, or the crypt filter's bytes for AES
  bool aes;
  std::int32_t p;
  std::string_view user;
  std::string_view owner;
  std::string_view o;
  std::string_view u;
  std::string_view oe;
  std::string_view ue;
  std::string_view perms;
  std::string_view fileKey;
  std::string_view stream4;
};

inline const QpdfFixture kFixtures[] = {
    {"r2", 2, 1, 40, false, -4, "user", "owner",
     "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
     "b1f625689bca1356d125453c43cfa750c0296b5c271c03f1cc359fa658a4fa21", "", "", "", "77867d7fae",
     "7b563e77df154ffa39c9873650365662ca24a47ae5d4eb1976776837a08e8b1f98e7eca76a3f941f"},
    {"r2 both empty", 2, 1, 40, false, -4, "", "",
     "2055c756c72e1ad702608e8196acad447ad32d17cff583235f6dd15fed7dab67",
     "e6f8e044f4f9dc0158c31560c11e2dbda4fe3487341bc7a11c77e297701a83cc", "", "", "", "85fe7c5d51",
     "7bf5436ae689446c27350d65bf63644b18f726e8826eb7ed2bcb7b719124eee713719ed35bf740a0"},
    {"r3", 3, 2, 128, false, -4, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "d798239dd347dc3afe3dd10515bb58430122456a91bae5134273a6db134c87c4", "", "", "",
     "2e76247e4b9d5c6aa46d224a2e740d27",
     "49b440561e497913e3fae1a709a0bc36f827451a1c6cf2cf264a02ca1aa902f738a781e48def98df"},
    {"r3 restricted", 3, 2, 128, false, -3376, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "33d59f65c1b9d91b461610e84d067c440122456a91bae5134273a6db134c87c4", "", "", "",
     "797291e49ba7f3838b58e240d286a6e7",
     "13f2604c52818d8cfe26f78e7bae6dbe0d530f1b983827e1fd34f094762ac7fbaf773f4c41a06376"},
    {"r4", 4, 4, 16, true, -4, "user", "owner",
     "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
     "d798239dd347dc3afe3dd10515bb58430122456a91bae5134273a6db134c87c4", "", "", "",
     "2e76247e4b9d5c6aa46d224a2e740d27",
     "45d84fed611ddd2b6f0162d86250aaa798095386cfc07ee1704eedeb912f5127c70716ebc446a30710fa0efd408db733"
     "02e068933fd7a9f0beea759282d81377"},
    {"r4 empty user", 4, 4, 16, true, -4, "", "owner",
     "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "60cb14e897d58381f951427876a780410122456a91bae5134273a6db134c87c4", "", "", "",
     "8307780609c4a1fb1c5420a245859290",
     "da05e1933099b4690a19424c499b9169846d3c40596446f2ff819e689e8db499b1a15ef48cc614d3bbe90ef88dc3f8bd"
     "520ccef62de925c134ea9b87c5192532"},
    {"r5", 5, 5, 32, true, -4, "user", "owner",
     "9987096d389eef030e183ee733679bcaad25cc1059d0e6aaa73f877a1f64512c54ee31d49751d2ae1b0edc4374b60ca5",
     "32c9bb627e9f0979f56391900347552caf468e709d52ae826287da1a5a6773f49d630d60e659c7a597615d852af8dd24",
     "ec4c6d4de6086dcfd90f33cc77c52001d6facaea7cc59aa887ddcc99c3d0e85e",
     "8ef8e9de31bf8fd5531dd993ffbd895ca0f9f343eb8e6a1954e0c4da3f40b212", "c063008b85323fa09928e2dc45db4c7e",
     "aa262ed05d39ec1cd421d4333c3694cc401c953426ef1e3e3bd58d59cbb170df",
     "af629eb14380b98afb41fe45ecc1093abc1611e05305bd81a4441bcd2d569814108642920ba70e3e27d59c1cbc659bc4"
     "32abcba179794784d1648db60707fe1d"},
    // Two revision 6 files, kept because the hash loop's end differs between
    // the two readings of ISO 32000-2 for them: for the user password in the
    // first, for the owner password in the second.
    {"r6", 6, 5, 32, true, -4, "user", "owner",
     "2392b89db6548d1f82a037b70d0f02ec8972d524ca2c76925abd6e63d92f6e45328dd0ac5d25fdd84cc98fe456c83716",
     "e3f91581b4d8d285df783ba1c8c64a7b83f921b97bfb06c39634763301deba18866f1e0000c739a8109eb69c73ed0381",
     "1d421b900729c86857b4d39e72a70f1d6306ee8c7e1ebc4dd907443eaefc0ae6",
     "ce1396ee532473efebabfa0198a7c99f41dbb43ed6d51330e15eab0d4e70a2fe", "df5626d7d69d480b1972de0bb4dbd2c4",
     "03697ae305f8f35d2f687c363a236f01dab96219014925f72a2ede0d69d398ab",
     "388e30d49d4acf713c7fa2feb32b1971a763544e88f6729b2a28ffbd43a1a3e22d54ec389aff428c0986e80d7a7ce761"
     "de040cbbf6289919a0ebbb6445d42d89"},
    {"r6 owner", 6, 5, 32, true, -4, "user", "owner",
     "f309843a3be31cb4c9c15f1b1431ba7efdac94d5c4a75d2bf7e1a61c3d937879936b73ffa3091d7c6b3a2c729a6309f6",
     "3e317c0e10a9076aca54f4ebd021366be63a6d26641b65b3db6da5cee3371d213411ec2f4db9b263d35c76fe0a584df5",
     "ec473437805623fd1f89984a811ee2b9f67a86f274711f60a99c7200afcd592c",
     "55737d14ce495777e860605e9db97048688839b9185601408d5ecf8e0cc2c563", "b5244dc3f81b7f614fe01464e27dd6d5",
     "7535142c829b2a25c84fb1093d19d832495ea8d5db61895ccbdb87a2fa5a544d",
     "732c736d41ad5133d4c06ebefd6e285dfbf35db7d7c966ca527c9fd418d11095ff3900897e608e916cb4c3c26a5195d2"
     "adbae96f822fe710ddb26126ad297ffa"},
};

inline const QpdfFixture& Fixture(std::string_view name) {
  for (const QpdfFixture& f : kFixtures) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << "no fixture " << name;
  return kFixtures[0];
}

}  // namespace lq::test
