// Builds a small function with the emitter and maps it, for tests that run
// what they generate.
#pragma once

#include <functional>
#include <memory>

#include "x86emitter/emitter.h"

namespace zbc::test {

template <typename Function>
struct Generated {
    std::unique_ptr<x86emitter::ExecutableCode> code;
    Function* function = nullptr;
};

// The function starts at the beginning of what body emits.
template <typename Function>
Generated<Function> generate(const std::function<void(x86emitter::Emitter&)>& body) {
    x86emitter::Emitter emitter;
    x86emitter::Label entry = emitter.new_label();
    emitter.place(entry);
    body(emitter);
    Generated<Function> result;
    result.code = emitter.finalize();
    if (result.code != nullptr) {
        result.function = result.code->template function_at<Function>(entry);
    }
    return result;
}

} // namespace zbc::test
