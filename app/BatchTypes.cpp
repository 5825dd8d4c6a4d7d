// The rules that derive output paths, strength codes and permission choices.
#include "app/BatchTypes.h"

#include <utility>

namespace lq {

std::int32_t StrengthCode(int methodIndex, int keyLengthIndex, int aes256Revision) {
  // Example: method 1, key length 2 and revision 6 give 4; RC4 with 256-bit and AES with 40-bit
  // give 0, and a method index of -1 is taken as AES.
  if (methodIndex == 0) {
    if (keyLengthIndex == 0) return 0;
    if (keyLengthIndex == 1) return 1;
    return 0;
  }
  if (keyLengthIndex == 1) return 2;
  if (keyLengthIndex == 2) return aes256Revision == 6 ? 4 : 3;
  return 0;
}

PermissionChoices PermissionChoicesFromSettings(const EncryptionSettings& settings) {
  PermissionChoices choices;
  choices.Print = settings.AllowPrint ? 1 : 0;
  // AllowPrint false with HighQualityPrint true still gives HighPrint 0.
  choices.HighPrint = settings.AllowPrint && settings.HighQualityPrint ? 1 : 0;
  choices.Copy = settings.AllowCopy ? 1 : 0;
  choices.Change = settings.AllowChange ? 1 : 0;
  choices.Annotate = settings.AllowAnnotations ? 1 : 0;
  choices.FillForm = settings.AllowFillForm ? 1 : 0;
  choices.AccessibilityCopy = settings.AllowAccessibilityCopy ? 1 : 0;
  choices.Assemble = settings.AllowAssemble ? 1 : 0;
  return choices;
}

RunSnapshot TakeSnapshot(std::vector<BatchItem> items, std::string outputFolder, std::string suffix,
                         bool advanceMode, const EncryptionSettings& settings) {
  RunSnapshot snapshot;
  snapshot.Items = std::move(items);
  snapshot.OutputFolder = std::move(outputFolder);
  snapshot.Suffix = std::move(suffix);
  snapshot.AdvanceMode = advanceMode;
  // Verify is not set here, so every snapshot keeps its default of true.
  snapshot.Strength = StrengthCode(settings.MethodIndex, settings.KeyLengthIndex, settings.Aes256Revision);
  snapshot.Permissions = PermissionChoicesFromSettings(settings);
  snapshot.UserPassword = settings.UserPassword;
  snapshot.OwnerPassword = settings.OwnerPassword;
  snapshot.SourcePassword = settings.SourcePassword;
  return snapshot;
}

std::string BaseName(std::string_view name) {
  // Searching for either character finds a "." only when no "/" follows it: "report.v2.pdf" gives
  // "report.v2", "a.b/c" stays whole, and ".hidden" gives an empty name.
  const std::size_t dot = name.find_last_of("./");
  if (dot == std::string_view::npos || name[dot] != '.') return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string OutputPath(std::string_view outputFolder, std::string_view suffix, std::string_view name) {
  // Example: "/out", "_enc" and "report.pdf" give "/out/report_enc.pdf".
  std::string path(outputFolder);
  path += '/';
  path += BaseName(name);
  path += suffix;
  path += ".pdf";
  return path;
}

std::string FolderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The slash is kept: "/tmp/out" gives "/tmp/" and "/x" gives "/".
  return std::string(path.substr(0, slash + 1));
}

}  // namespace lq
