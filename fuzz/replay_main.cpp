// A main for the reader harnesses without libFuzzer, so that their seeds and
// past findings run in the ordinary test suite with any compiler:
//
//   <harness>_replay PATH...
//
// Every regular file under the folders given (recursively) and every file
// given goes once through LLVMFuzzerTestOneInput, in sorted order. A check of
// the harness that fails, or any exception escaping it, counts as a failure;
// the run goes on with the next input and ends with status 1 if any failed.
// A missing path, or no input at all, fails the run as well. A sanitizer
// report or a crash ends the run at once; the last "Running:" line names
// the input. The harness gets a scratch folder of its own as TMPDIR.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined by the harnesses that need set-up (the loading harness's file names).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// The files named by the arguments, sorted; false (with a message) when an
// argument names nothing readable.
bool collectInputs(int argc, char** argv, std::vector<fs::path>& inputs) {
    for (int a = 1; a < argc; ++a) {
        const fs::path path(argv[a]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
                if (it->is_regular_file()) inputs.push_back(it->path());
        } else if (fs::is_regular_file(path, error)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "replay: no file or folder %s\n", argv[a]);
            return false;
        }
        if (error) {
            std::fprintf(stderr, "replay: cannot list %s: %s\n", argv[a], error.message().c_str());
            return false;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return true;
}

bool readInput(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream is(path, std::ios::binary);
    is.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return is && static_cast<std::uintmax_t>(is.gcount()) == size;
}

// The input through the harness: true when it ran to its end.
bool replay(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    if (!readInput(path, bytes)) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    try {
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        return true;
    } catch (const fuzzcheck::Failure&) {
        // The check has printed what failed.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\n*** an exception escaped the harness\n%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "\n*** an exception of an unknown type escaped the harness\n");
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    if (!collectInputs(argc, argv, inputs)) return 2;
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs (usage: %s FOLDER_OR_FILE...)\n", argv[0]);
        return 2;
    }

    std::error_code error;
    std::string scratch = (fs::temp_directory_path(error) / "shapekit-replay.XXXXXX").string();
    if (error || !mkdtemp(&scratch[0]) || setenv("TMPDIR", scratch.c_str(), 1) != 0) {
        std::fprintf(stderr, "replay: cannot make a scratch folder\n");
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::string> failed;
    for (const fs::path& path : inputs) {
        std::fprintf(stderr, "Running: %s\n", path.c_str());
        if (!replay(path)) failed.push_back(path.string());
    }
    fs::remove_all(scratch, error);

    std::fprintf(stderr, "replayed %zu inputs, %zu failed\n", inputs.size(), failed.size());
    for (const std::string& f : failed) std::fprintf(stderr, "  failed: %s\n", f.c_str());
    return failed.empty() ? 0 : 1;
}
