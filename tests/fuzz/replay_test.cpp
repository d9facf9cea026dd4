// Runs one fuzz target's entry point, in the regular tests, over the target's
// seeds and over every input kept in regressions/<target>/: the inputs that
// once crashed it stay fixtures, and a target that stops working is noticed
// without a fuzzing run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "seeds.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::vector<uint8_t> bytes = zbc::test::read_file(input);
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

TEST(ZBC_FUZZ_SUITE, Seeds) {
    zbc::test::TempDir corpus;
    zbc::test::write_all_seeds(corpus.path());
    std::vector<fs::path> seeds = files_in(corpus / ZBC_FUZZ_TARGET);
    ASSERT_FALSE(seeds.empty());
    replay(seeds);
}

TEST(ZBC_FUZZ_SUITE, Regressions) {
    replay(files_in(fs::path(ZBC_FUZZ_REGRESSIONS) / ZBC_FUZZ_TARGET));
}

} // namespace
