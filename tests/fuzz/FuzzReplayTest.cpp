// Replays every input the fuzzers once failed on (tests/data/fuzz) through all
// five fuzzed entry points; under the sanitizer build a fault aborts the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzEntries.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FuzzInputs() {
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(LQ_SOURCE_DIR) / "tests/data/fuzz"))
    if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzReplayTest, EveryKeptInputPassesEveryEntryPoint) {
  const std::vector<fs::path> inputs = FuzzInputs();
  ASSERT_FALSE(inputs.empty()) << "tests/data/fuzz holds no inputs";
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read";
    const std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    lq::fuzz::ParseObjects(input);
    lq::fuzz::DecodeFilters(input);
    lq::fuzz::EncryptDirectly(input);
    lq::fuzz::LoadEncryptSave(input);
    lq::fuzz::AuthenticateAndDecrypt(input);
  }
}

}  // namespace
