#include "c_compiler.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace zbc::test {

CompiledC::~CompiledC() { dlclose(handle_); }

recomp_func_t* CompiledC::function(const std::string& name) const {
    return reinterpret_cast<recomp_func_t*>(dlsym(handle_, name.c_str()));
}

int32_t* CompiledC::section_addresses() const {
    return static_cast<int32_t*>(dlsym(handle_, "section_addresses"));
}

int32_t* CompiledC::reference_section_addresses() const {
    return static_cast<int32_t*>(dlsym(handle_, "reference_section_addresses"));
}

std::unique_ptr<CompiledC> compile_c(const std::string& text, std::string& messages) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zbc_c_generator_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        messages = "no temporary directory";
        return nullptr;
    }
    const std::filesystem::path directory = pattern;
    const std::filesystem::path source = directory / "generated.c";
    const std::filesystem::path library = directory / "generated.so";
    const std::filesystem::path log = directory / "compiler.log";
    {
        std::ofstream out(source);
        out << "#include \"c_generator_test.h\"\n" << text;
    }
    // No optimisation: the float operations must stay between the rounding
    // mode changes, as they run in the translated code.
    const std::string command =
        fmt::format("'{}' -std=gnu2x -O0 -frounding-math -fPIC -shared -I'{}' -o '{}' '{}' -lm > '{}' 2>&1",
                    ZBC_SYSTEM_C_COMPILER, ZBC_C_TEST_HEADER_DIR, library.string(), source.string(), log.string());
    const int status = std::system(command.c_str());
    std::stringstream log_text;
    log_text << std::ifstream(log).rdbuf();
    messages = log_text.str();
    void* handle = status == 0 ? dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (status == 0 && handle == nullptr) {
        messages += dlerror();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return handle == nullptr ? nullptr : std::make_unique<CompiledC>(handle);
}

} // namespace zbc::test
