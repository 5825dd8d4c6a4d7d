// The batch run's data: list rows, the settings dialog's choices, the run's
// snapshot, and the rules that derive output paths, strength and permissions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// The texts of a row's Status column.
inline constexpr char kStatusReady[] = "Ready";
inline constexpr char kStatusEncrypting[] = "Encrypting...";
inline constexpr char kStatusSucceed[] = "Succeed.";
inline constexpr char kStatusFailed[] = "Failed.";

// One row of the file list. Texts are UTF-8.
struct BatchItem {
  std::string Name;      // the source's file name with its extension
  std::string Location;  // the source's full path
  std::string Status = kStatusReady;
};

// The settings dialog's choices. Passwords are UTF-8 and taken unchanged.
struct EncryptionSettings {
  std::string UserPassword;
  int MethodIndex = 1;     // 0 "RC4", 1 "AES", -1 none chosen
  int KeyLengthIndex = 1;  // 0 "40-bit", 1 "128-bit", 2 "256-bit", -1 none chosen
  // The revision AES 256-bit writes: 5, or 6 as PDF 2.0 defines it.
  int Aes256Revision = 5;
  // Only enables the owner password and permission controls in the dialog;
  // the run uses their values either way.
  bool UsePermissionPassword = false;
  std::string OwnerPassword;
  bool AllowPrint = false;
  bool HighQualityPrint = true;  // false: "Low Quality Print" is chosen
  bool AllowCopy = false;
  bool AllowChange = false;
  bool AllowAnnotations = false;
  bool AllowFillForm = false;
  bool AllowAccessibilityCopy = false;
  bool AllowAssemble = false;
  // The password that opens encrypted sources so that they are protected
  // anew; without one they are refused.
  std::optional<std::string> SourcePassword;
};

// The eight arguments of EncodePermissionFlags, each 1 or 0, in its order.
struct PermissionChoices {
  int Print = 0;
  int Copy = 0;
  int Change = 0;
  int Annotate = 0;
  int FillForm = 0;
  int AccessibilityCopy = 0;
  int Assemble = 0;
  int HighPrint = 0;
};

// What a run takes at its start; nothing in it changes during the run.
struct RunSnapshot {
  std::vector<BatchItem> Items;
  std::string OutputFolder;  // as typed, not trimmed
  std::string Suffix;        // as typed
  bool AdvanceMode = false;
  std::int32_t Strength = 0;
  // Packed into the permissions value with each file's facade.
  PermissionChoices Permissions;
  std::string UserPassword;
  std::string OwnerPassword;
  // Opens encrypted sources, which are then decrypted and protected anew.
  std::optional<std::string> SourcePassword;
  // Read every output back before it is reported "Succeed." and renamed
  // into place.
  bool Verify = true;
};

// Strength code for a method and key-length index: RC4 40-bit 0, RC4 128-bit
// 1, AES (any method but 0) 128-bit 2, AES 256-bit 3, or 4 when
// aes256Revision is 6; any other pair 0.
std::int32_t StrengthCode(int methodIndex, int keyLengthIndex, int aes256Revision = 5);

// HighPrint needs Print as well; everything else is taken as ticked.
PermissionChoices PermissionChoicesFromSettings(const EncryptionSettings& settings);

// Builds the snapshot from the window's current values.
RunSnapshot TakeSnapshot(std::vector<BatchItem> items, std::string outputFolder, std::string suffix,
                         bool advanceMode, const EncryptionSettings& settings);

// The name without its last extension: everything from the last "." after
// the last "/" is removed; a name without such a "." stays whole.
std::string BaseName(std::string_view name);

// Output folder + "/" + BaseName(name) + suffix + ".pdf". Nothing is
// trimmed and no separator is added or removed, so a folder ending in "/"
// gives a doubled separator, which the file system accepts.
std::string OutputPath(std::string_view outputFolder, std::string_view suffix, std::string_view name);

// The folder part of a path: everything up to and including its last "/";
// empty when it has none.
std::string FolderPart(std::string_view path);

}  // namespace lq
