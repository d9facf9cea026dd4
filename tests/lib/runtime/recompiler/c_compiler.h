// Compiling C-generator text with the system's C compiler at test time, into
// a shared library loaded into the test, against fixtures/c_generator_test.h.
#pragma once

#include <memory>
#include <string>

#include "recomp.h"

namespace zbc::test {

class CompiledC {
public:
    explicit CompiledC(void* handle) : handle_(handle) {}
    CompiledC(const CompiledC&) = delete;
    CompiledC& operator=(const CompiledC&) = delete;
    ~CompiledC();

    // Null when the library has no such function.
    recomp_func_t* function(const std::string& name) const;
    // The section address tables the text's relocations read.
    int32_t* section_addresses() const;
    int32_t* reference_section_addresses() const;

private:
    void* handle_;
};

// The text is compiled after an include of the test header. Null on failure,
// with the compiler's messages in `messages`.
std::unique_ptr<CompiledC> compile_c(const std::string& text, std::string& messages);

} // namespace zbc::test
