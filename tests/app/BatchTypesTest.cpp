// Output paths, strength codes and permission choices of a run.
#include "app/BatchTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pdflib/facade/FacadePermissions.h"

namespace lq {
namespace {

// Each case joins the folder, a slash, the item with its last extension dropped, the suffix and
// ".pdf". For example, "/data/out", "-Secured" and "report.final.pdf" give
// "/data/out/report.final-Secured.pdf". A dot that comes before a slash, as in "v1.2/notes", is
// not taken as an extension.
TEST(OutputPathTest, Cases) {
  struct Case {
    std::string_view name;
    std::string folder;
    std::string suffix;
    std::string item;
    std::string expected;
  };
  const Case cases[] = {
      {"last extension only", "/data/out", "-Secured", "report.final.pdf",
       "/data/out/report.final-Secured.pdf"},
      {"empty suffix", "/data/out", "", "a.pdf", "/data/out/a.pdf"},
      {"trailing separator kept, so it doubles", "/data/out/", "-Secured", "a.pdf",
       "/data/out//a-Secured.pdf"},
      {"name without extension", "/data/out", "-S", "README", "/data/out/README-S.pdf"},
      {"dot in folder name", "/data/my.docs", "-S", "notes", "/data/my.docs/notes-S.pdf"},
      {"dot before a separator in the name", "/o", "-S", "v1.2/notes", "/o/v1.2/notes-S.pdf"},
      {"extension of any case goes", "/o", "-S", "SCAN.PDF", "/o/SCAN-S.pdf"},
      {"name that is only an extension", "/o", "-S", ".pdf", "/o/-S.pdf"},
      {"nothing trimmed", " /o ", " -S ", "a b.pdf", " /o /a b -S .pdf"},
  };
  for (const Case& c : cases) {
    // The case name labels any failure inside the loop, so a broken row is named in the output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputPath(c.folder, c.suffix, c.item), c.expected);
  }
}

// FolderPart keeps everything up to and including the last slash, so "/data/out" gives "/data/". A
// path with no slash gives an empty string.
TEST(OutputPathTest, FolderPart) {
  EXPECT_EQ(FolderPart("/data/out"), "/data/");
  EXPECT_EQ(FolderPart("/data/out/"), "/data/out/");
  EXPECT_EQ(FolderPart("/"), "/");
  EXPECT_EQ(FolderPart("out"), "");
}

// Method 0 is RC4 and method 1 is AES, and method -1 counts as AES. Key 0, 1 and 2 are 40, 128 and
// 256 bits. Any pairing outside the table, such as AES with 40-bit, gives code 0.
TEST(StrengthTest, Table) {
  struct Case {
    int method;
    int key;
    std::int32_t expected;
    // Rows that leave out the revision run as revision 5. Revision 6 changes the result only for
    // AES 256-bit.
    int revision = 5;
  };
  const Case cases[] = {
      {1, 2, kStrengthAes256R6, 6},
      {-1, 2, kStrengthAes256R6, 6},
      {1, 1, kStrengthAes128, 6},  // the revision counts for AES 256-bit only
      {0, 1, kStrengthRc4_128, 6},
      {1, 2, kStrengthAes256, 7},  // anything but 6 is revision 5
      {0, 0, kStrengthRc4_40},
      {0, 1, kStrengthRc4_128},
      {1, 1, kStrengthAes128},
      {1, 2, kStrengthAes256},
      {1, 0, 0},  // AES with 40-bit
      {0, 2, 0},  // RC4 with 256-bit
      {0, -1, 0},
      {1, -1, 0},  // no key length chosen
      {-1, 1, kStrengthAes128},
      {-1, 2, kStrengthAes256},  // no method counts as AES
      {1, 3, 0},
  };
  for (const Case& c : cases) {
    // The trace prints all three inputs, since the cases have no names.
    SCOPED_TRACE(::testing::Message()
                 << "method " << c.method << " key " << c.key << " revision " << c.revision);
    EXPECT_EQ(StrengthCode(c.method, c.key, c.revision), c.expected);
  }
}

// Pack passes the choices in the parameter order of EncodePermissionFlags, so each test compares
// one packed integer.
std::int32_t Pack(const PermissionChoices& p) {
  return EncodePermissionFlags(p.Print, p.Copy, p.Change, p.Annotate, p.FillForm, p.AccessibilityCopy,
                               p.Assemble, p.HighPrint);
}

TEST(PermissionChoicesTest, FromSettings) {
  EncryptionSettings none;
  // Default settings leave every permission off, and they must still pack to this exact value.
  EXPECT_EQ(Pack(PermissionChoicesFromSettings(none)), 0xCD0000);

  EncryptionSettings all;
  all.AllowPrint = all.AllowCopy = all.AllowChange = all.AllowAnnotations = true;
  all.AllowFillForm = all.AllowAccessibilityCopy = all.AllowAssemble = true;
  all.HighQualityPrint = true;
  EXPECT_EQ(Pack(PermissionChoicesFromSettings(all)), 0x3200FF);

  struct Case {
    std::string_view name;
    bool print;
    bool high;
    int expectedPrint;
    int expectedHigh;
  };
  // HighPrint is set only when printing is allowed. Choosing high quality with print unticked
  // gives 0 for both.
  const Case cases[] = {
      {"print unticked, high chosen", false, true, 0, 0},
      {"print unticked, low chosen", false, false, 0, 0},
      {"print with low quality", true, false, 1, 0},
      {"print with high quality", true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncryptionSettings s;
    s.AllowPrint = c.print;
    s.HighQualityPrint = c.high;
    const PermissionChoices p = PermissionChoicesFromSettings(s);
    EXPECT_EQ(p.Print, c.expectedPrint);
    EXPECT_EQ(p.HighPrint, c.expectedHigh);
  }
}

// The snapshot copies the passwords and the folder untouched, spaces included, even with the
// permission password box off. The method and key indexes become a strength code: 0 and 1 give RC4
// 128-bit.
TEST(PermissionChoicesTest, SnapshotTakesSettingsWhateverThePermissionPasswordBox) {
  EncryptionSettings s;
  s.UsePermissionPassword = false;
  s.OwnerPassword = " owner ";
  s.UserPassword = " user ";
  s.AllowAssemble = true;
  s.MethodIndex = 0;
  s.KeyLengthIndex = 1;
  // The fourth argument comes back as AdvanceMode, and each item starts with the status "Ready".
  const RunSnapshot snapshot = TakeSnapshot({{"a.pdf", "/in/a.pdf"}}, " /out ", "-S", true, s);
  EXPECT_EQ(snapshot.OwnerPassword, " owner ");
  EXPECT_EQ(snapshot.UserPassword, " user ");
  EXPECT_EQ(snapshot.OutputFolder, " /out ");
  EXPECT_EQ(snapshot.Permissions.Assemble, 1);
  EXPECT_EQ(snapshot.Strength, kStrengthRc4_128);
  EXPECT_TRUE(snapshot.AdvanceMode);
  ASSERT_EQ(snapshot.Items.size(), 1u);
  EXPECT_EQ(snapshot.Items[0].Status, "Ready");
}

}  // namespace
}  // namespace lq
