// Replays saved fuzz inputs through a fuzz target without libFuzzer, so the normal (gcc,
// sanitizer) test build checks every seed and every crash ever found on each run.
// Usage: fuzz_NAME FILE_OR_FOLDER...  (folders are read recursively, in name order).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional in a target, as with libFuzzer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

namespace {

// Collects the files to replay; a missing path or an unreadable folder is an error, because
// a replay that silently runs nothing would pass for the wrong reason.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, error)) {
    std::fprintf(stderr, "replay: %s: no such file or folder\n", path.c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) found.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "replay: %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  if (found.empty()) {
    std::fprintf(stderr, "replay: %s: no inputs in this folder\n", path.c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = CollectInputs(argv[i], inputs) && ok;
  if (!ok) return 1;

  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  int failures = 0;
  std::vector<uint8_t> bytes;
  for (const fs::path& input : inputs) {
    // Named before the run, so a sanitizer report that ends the process shows the culprit.
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    if (!ReadFile(input, bytes)) {
      std::fprintf(stderr, "replay: %s: cannot read\n", input.c_str());
      ++failures;
      continue;
    }
    try {
      int result = LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      // libFuzzer allows 0 and -1 (keep out of the corpus); anything else is a target bug.
      if (result != 0 && result != -1) {
        std::fprintf(stderr, "replay: %s: target returned %d\n", input.c_str(), result);
        ++failures;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "replay: %s: uncaught exception: %s\n", input.c_str(), e.what());
      ++failures;
    } catch (...) {
      std::fprintf(stderr, "replay: %s: uncaught exception\n", input.c_str());
      ++failures;
    }
  }
  std::fprintf(stderr, "replay: %zu inputs, %d failed\n", inputs.size(), failures);
  return failures == 0 ? 0 : 1;
}
