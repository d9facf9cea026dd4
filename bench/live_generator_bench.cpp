// The live recompiler translates every function of a mod while the mod loads:
// measured are the rate in MIPS instructions translated per second over a
// batch shaped like compiled loops, and the whole cost of one function from
// its words to mapped, callable host code.
#include <benchmark/benchmark.h>

#include <sstream>

#include "recompiler/instruction_decoder.h"
#include "recompiler/live_generator.h"

namespace {

using namespace Recompiler;

// One loop of compiled code: a load, arithmetic, a store, and the branch back
// with its delay slot.
constexpr uint32_t loop_words[] = {
    0x8D090000, // lw    t1, 0(t0)
    0x2484FFFF, // addiu a0, a0, -1
    0x00491021, // addu  v0, v0, t1
    0x00095080, // sll   t2, t1, 2
    0x01425826, // xor   t3, t2, v0
    0xAD0B0004, // sw    t3, 4(t0)
    0x1480FFF9, // bne   a0, zero, (the lw)
    0x25080004, // addiu t0, t0, 4
};
constexpr uint32_t return_words[] = {0x03E00008, 0x00000000}; // jr ra; nop

Context batch_context(size_t function_count, size_t loops_per_function) {
    configure_instruction_decoder();
    Context context;
    Section& section = context.sections.emplace_back();
    section.vram = 0x80000000;
    section.relocatable = true;
    uint32_t vram = section.vram;
    for (size_t f = 0; f < function_count; f++) {
        Function& function = context.functions.emplace_back();
        function.vram = vram;
        function.rom = vram - section.vram;
        function.name = "bench_" + std::to_string(f);
        for (size_t n = 0; n < loops_per_function; n++) {
            for (uint32_t word : loop_words) {
                function.code_words.push_back(__builtin_bswap32(word));
            }
        }
        for (uint32_t word : return_words) {
            function.code_words.push_back(__builtin_bswap32(word));
        }
        context.function_indices_by_vram[vram].push_back(f);
        vram += static_cast<uint32_t>(function.code_words.size() * 4);
    }
    section.size = vram - section.vram;
    return context;
}

LiveGeneratorOutput translate(const Context& context, const LiveGeneratorInputs& inputs) {
    LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    for (size_t i = 0; i < context.functions.size(); i++) {
        recompile_function_live(generator, context, i, text, static_funcs, true);
    }
    return generator.finish();
}

size_t instruction_count(const Context& context) {
    size_t count = 0;
    for (const Function& function : context.functions) {
        count += function.code_words.size();
    }
    return count;
}

void BM_TranslateBatch(benchmark::State& state) {
    const Context context = batch_context(static_cast<size_t>(state.range(0)), 32);
    int32_t section_addresses[1] = {static_cast<int32_t>(0x81000000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = section_addresses;
    for (auto _ : state) {
        LiveGeneratorOutput output = translate(context, inputs);
        if (!output.good) {
            state.SkipWithError("the batch did not translate");
            break;
        }
        benchmark::DoNotOptimize(output.code.get());
    }
    state.counters["mips_instructions_per_second"] = benchmark::Counter(
        static_cast<double>(instruction_count(context)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TranslateBatch)->Arg(64);

void BM_TranslateAndMapOneFunction(benchmark::State& state) {
    const Context context = batch_context(1, static_cast<size_t>(state.range(0)));
    int32_t section_addresses[1] = {static_cast<int32_t>(0x81000000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = section_addresses;
    for (auto _ : state) {
        LiveGeneratorOutput output = translate(context, inputs);
        if (!output.good) {
            state.SkipWithError("the function did not translate");
            break;
        }
        benchmark::DoNotOptimize(output.functions[0]);
    }
}
BENCHMARK(BM_TranslateAndMapOneFunction)->Arg(4)->Arg(32);

} // namespace
