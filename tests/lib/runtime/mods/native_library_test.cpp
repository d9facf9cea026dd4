// A code mod's native libraries: found beside the package, checked for their
// API version, their listed exports taken into the mod's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recomp/mod_context.h"
#include "recomp/native_library.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::CodeModLoadError;
using recomp::mods::load_native_library;

class NativeLibraries : public testing::Test {
protected:
    NativeLibraries() {
        fs::create_directories(folder_ / "mods");
        recomp::mods::ModManifest manifest;
        manifest.mod_id = "native_mod";
        manifest.mod_root_path = folder_ / "mods" / "x.rmod";
        context_.add_opened_mod(std::move(manifest), {}, {0}, {0}, {});
    }

    // Puts a built library beside the package under the name + ".so".
    void place(const char* built, const std::string& name) {
        fs::copy_file(built, folder_ / "mods" / (name + ".so"), fs::copy_options::overwrite_existing);
    }

    recomp::mods::ModHandle& mod() { return context_.opened_mods[0]; }

    zbc::test::TempDir folder_;
    recomp::mods::ModContext context_;
};

TEST_F(NativeLibraries, TheApiVersionDecides) {
    struct Case {
        const char* name;
        const char* built;
        CodeModLoadError result;
        std::string detail;
    };
    const Case cases[] = {
        {"One", ZBC_TEST_NATIVE_v1, CodeModLoadError::Good, ""},
        {"Two", ZBC_TEST_NATIVE_v2, CodeModLoadError::UnsupportedApiVersion, "extras.so:2"},
        {"MinusTwo", ZBC_TEST_NATIVE_vneg2, CodeModLoadError::UnsupportedApiVersion, "extras.so:4294967294"},
        {"Missing", ZBC_TEST_NATIVE_none, CodeModLoadError::NoSpecifiedApiVersion, "extras.so"},
    };
    for (const Case& c : cases) {
        // A folder per case: the loader keeps a library open by its path.
        const fs::path mods = folder_ / c.name;
        fs::create_directories(mods);
        fs::copy_file(c.built, mods / "extras.so");
        recomp::mods::ModManifest manifest;
        manifest.mod_id = c.name;
        manifest.mod_root_path = mods / "x.rmod";
        context_.add_opened_mod(std::move(manifest), {}, {0}, {0}, {});
        std::string detail;
        EXPECT_EQ(load_native_library(context_.opened_mods.back(), {"extras", {"extras_first"}}, detail), c.result)
            << c.name;
        EXPECT_EQ(detail, c.detail) << c.name;
        EXPECT_EQ(context_.opened_mods.back().native_libraries.size(), 1u) << c.name;
    }
}

TEST_F(NativeLibraries, ExportsOfTwoLibrariesAreCollectedAndCallable) {
    place(ZBC_TEST_NATIVE_v1, "extras");
    place(ZBC_TEST_NATIVE_other, "other");
    std::string detail;
    ASSERT_EQ(load_native_library(mod(), {"extras", {"extras_first", "extras_second"}}, detail), CodeModLoadError::Good);
    ASSERT_EQ(load_native_library(mod(), {"other", {"other_first"}}, detail), CodeModLoadError::Good);
    ASSERT_EQ(mod().native_library_exports.size(), 3u);
    recomp_context ctx{};
    mod().native_library_exports.at("extras_second")(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x101u);
    mod().native_library_exports.at("other_first")(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x200u);
}

TEST_F(NativeLibraries, MissingLibrariesExportsAndDuplicatesAreNamed) {
    place(ZBC_TEST_NATIVE_v1, "extras");
    place(ZBC_TEST_NATIVE_other, "other");
    std::string detail;
    EXPECT_EQ(load_native_library(mod(), {"absent", {}}, detail), CodeModLoadError::FailedToLoadNativeLibrary);
    EXPECT_EQ(detail, "absent.so");
    EXPECT_EQ(load_native_library(mod(), {"extras", {"extras_first", "not_there"}}, detail),
              CodeModLoadError::FailedToFindNativeExport);
    EXPECT_EQ(detail, "extras:not_there");
    mod().native_library_exports.clear();
    EXPECT_EQ(load_native_library(mod(), {"extras", {"extras_first", "extras_first"}}, detail),
              CodeModLoadError::DuplicateExport);
    EXPECT_EQ(detail, "extras_first");
    mod().native_library_exports.clear();
    ASSERT_EQ(load_native_library(mod(), {"extras", {"extras_first"}}, detail), CodeModLoadError::Good);
    EXPECT_EQ(load_native_library(mod(), {"other", {"extras_first"}}, detail), CodeModLoadError::DuplicateExport);
}

TEST(NativeLibraryApiVersion, OnlyOneIsAccepted) {
    std::string detail;
    EXPECT_EQ(recomp::mods::check_native_library_api_version(1, detail), CodeModLoadError::Good);
    EXPECT_EQ(recomp::mods::check_native_library_api_version(-1, detail), CodeModLoadError::NoSpecifiedApiVersion);
    EXPECT_EQ(detail, "");
    EXPECT_EQ(recomp::mods::check_native_library_api_version(7, detail), CodeModLoadError::UnsupportedApiVersion);
    EXPECT_EQ(detail, "7");
    EXPECT_EQ(recomp::mods::code_mod_load_error_to_string(CodeModLoadError::UnsupportedApiVersion),
              "Mod DLL has an unsupported API version");
}

} // namespace
