#include <gtest/gtest.h>

#include "zbc_test_shaders_shaders.h"

namespace {

constexpr uint32_t spirv_magic = 0x07230203;
constexpr uint32_t execution_model_fragment = 4;
constexpr uint32_t execution_model_glcompute = 5;
constexpr uint32_t op_entry_point = 15;

// The first OpEntryPoint's execution model, read from the instruction stream.
uint32_t entry_point_model(std::span<const uint32_t> module) {
    for (size_t i = 5; i < module.size();) {
        uint32_t word_count = module[i] >> 16;
        if ((module[i] & 0xFFFF) == op_entry_point) {
            return module[i + 1];
        }
        if (word_count == 0) {
            break;
        }
        i += word_count;
    }
    return ~0u;
}

TEST(ShaderEmbedding, ShadersArriveAsWholeSpirvModules) {
    struct Case {
        std::span<const uint32_t> module;
        uint32_t model;
    };
    for (Case c : {Case{zbc::test_shaders::fill_comp, execution_model_glcompute},
                   Case{zbc::test_shaders::blit_frag, execution_model_fragment}}) {
        ASSERT_GT(c.module.size(), 5u);
        EXPECT_EQ(c.module[0], spirv_magic);
        EXPECT_EQ(entry_point_model(c.module), c.model);
    }
}

TEST(ShaderEmbedding, IncludedFilesAreResolved) {
    // FILL_VALUE comes from an included header; 7 appears as a constant.
    bool found_seven = false;
    std::span<const uint32_t> m = zbc::test_shaders::fill_comp;
    for (size_t i = 5; i < m.size();) {
        uint32_t word_count = m[i] >> 16;
        constexpr uint32_t op_constant = 43;
        if ((m[i] & 0xFFFF) == op_constant && word_count == 4 && m[i + 3] == 7) {
            found_seven = true;
        }
        if (word_count == 0) {
            break;
        }
        i += word_count;
    }
    EXPECT_TRUE(found_seven);
}

} // namespace
