// The live recompiler emits one block per mod and one small trampoline per
// bound export: measured are the emitting rate over a large block shaped like
// translated MIPS code, and the whole cost of a small function from an empty
// emitter to mapped, callable code.
#include <benchmark/benchmark.h>

#include "x86emitter/emitter.h"

namespace {

using namespace x86emitter;

// One translated MIPS instruction's worth of host code: read two guest
// registers from the context, operate, sign-extend, store, plus a guest
// memory load and a conditional branch.
constexpr int instructions_per_step = 10;

void emit_step(Emitter& e, Label branch_target, int step) {
    int32_t field = 8 * (step % 32);
    e.load(Access::u64, Reg::rax, Mem(Reg::r13, field));
    e.load(Access::u64, Reg::rcx, Mem(Reg::r13, 8 * ((step + 7) % 32)));
    e.alu(AluOp::add, Width::w32, Reg::rax, Reg::rcx);
    e.extend(Access::s32, Reg::rax, Reg::rax);
    e.store(StoreSize::b64, Mem(Reg::r13, field), Reg::rax);
    e.load(Access::s16, Reg::rdx, Mem(Reg::rbx, Reg::rax, Scale::x1, step & 0x7FFF));
    e.shift(ShiftOp::sar, Width::w64, Reg::rdx, 3);
    e.alu(AluOp::cmp, Width::w64, Reg::rdx, Reg::rcx);
    e.jump_if(Condition::not_equal, branch_target);
    e.store(StoreSize::b64, Mem(Reg::r13, 8 * ((step + 3) % 32)), Reg::rdx);
}

void BM_EmitLargeBlock(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Emitter e;
        e.enter_function({Reg::rbx, Reg::r12, Reg::r13, Reg::r14, Reg::r15});
        Label labels[64];
        for (Label& label : labels) {
            label = e.new_label();
        }
        for (int step = 0; step < steps; ++step) {
            // Half the branches go back to a placed label, half forward.
            if (step % 64 == 0 && step / 64 < 64) {
                e.place(labels[step / 64]);
            }
            emit_step(e, labels[(step / 32) % 64], step);
        }
        for (Label label : labels) {
            if (!e.is_placed(label)) {
                e.place(label);
            }
        }
        e.return_from_function();
        benchmark::DoNotOptimize(e.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * steps * instructions_per_step);
}
BENCHMARK(BM_EmitLargeBlock)->Arg(10000);

int64_t bench_target(void*, void*, int64_t value) { return value; }

// The shape of a trampoline: a constant for a shared host function.
void BM_GenerateAndMapSmallFunction(benchmark::State& state) {
    for (auto _ : state) {
        Emitter e;
        Label entry = e.new_label();
        e.place(entry);
        e.enter_function({});
        e.mov(Width::w64, Reg::rdx, 42);
        e.tail_call_absolute(reinterpret_cast<const void*>(&bench_target));
        auto code = e.finalize();
        benchmark::DoNotOptimize(code->label_address(entry));
    }
}
BENCHMARK(BM_GenerateAndMapSmallFunction);

} // namespace
