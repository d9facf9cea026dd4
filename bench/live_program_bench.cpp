// A compiled MIPS program (fill, shell sort, matrix multiply and checksums,
// several functions calling each other) translated live and run on the real
// guest memory reservation, against the same program run by the tests'
// reference interpreter. The image is placed away from the address it was
// linked at, so every address the code forms comes through its relocations,
// as a mod's does. Both runs must give the same checksum: a mismatch ends the
// benchmark with a failure before anything is timed. Reported:
// "live_seconds_per_run" and "reference_seconds_per_run" (one run each),
// "reference_over_live" (how many times faster the translated code is) and
// "guest_instructions_per_run".
//
// The anchor, where qemu-mips is installed: the same C program built as a
// static big-endian MIPS32 Linux program, run by the user-mode emulator. Its
// time per run is the difference of the CPU times of two processes, one run
// and 1 + emulator_runs runs, so start-up drops out (the runs are raised until
// that difference is at least ten times the one-run process's time, and a
// difference that is not positive fails the benchmark); it must print the
// checksum the translated code gave. Emulator and live rounds (the live ones
// in this thread's CPU time) alternate, and the medians are reported:
// "emulator_seconds_per_run", "live_seconds_per_run" and "emulator_over_live"
// (how many times faster the translated code is than the emulator).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mips_reference.h"
#include "recomp.h"
#include "recomp/guest_memory.h"
#include "recompiler/instruction_decoder.h"
#include "recompiler/live_generator.h"

namespace {

using namespace Recompiler;

constexpr uint32_t link_address = 0x80000000;
// The image runs here, its stack growing down from the end of the window the
// reference interpreter sees.
constexpr uint32_t run_address = 0x80400000;
constexpr uint32_t window_size = 0x10000;
constexpr uint32_t stack_top = run_address + window_size;
constexpr uint8_t reloc_mips_26 = 4;
constexpr uint8_t reloc_mips_hi16 = 5;
constexpr uint8_t reloc_mips_lo16 = 6;

constexpr uint32_t program_seed = 0x2F6B1D03;
constexpr uint32_t program_rounds = 2;

uint64_t guest_register(uint32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "live_program_bench: %s\n", message.c_str());
    std::exit(EXIT_FAILURE);
}

std::string program_file(const char* extension) { return std::string(ZBC_MIPS_PROGRAM_DIR) + "/live_bench_program" + extension; }

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Program {
    Context context; // one relocatable section: the whole image
    size_t entry = 0; // function index of live_bench_main
};

uint32_t image_word(const Context& context, uint32_t address) {
    const uint32_t offset = address - link_address;
    if (offset + 4 > context.rom.size()) {
        fail("a relocation outside the image");
    }
    const uint8_t* bytes = context.rom.data() + offset;
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The linked image holds each address half as the linker resolved it for
// link_address; the relocations turn them back into offsets in the section.
// A high half takes its carry from the low half the linker paired with it
// (the next low relocation of the same symbol in the listing), a low half
// takes the high half before it, a call its target field.
void read_relocations(Context& context) {
    struct Entry {
        uint32_t address;
        std::string type;
        std::string symbol;
    };
    std::vector<Entry> entries;
    std::ifstream listing(program_file(".relocs"));
    std::string line;
    while (std::getline(listing, line)) {
        if (line.rfind("Relocation section", 0) == 0 && line.find("'.rel.text'") == std::string::npos) {
            fail("relocations outside the code are not applied: " + line);
        }
        std::istringstream fields(line);
        std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (parts.size() < 5 || parts[2].rfind("R_MIPS_", 0) != 0) {
            continue;
        }
        entries.push_back({static_cast<uint32_t>(std::stoul(parts[0], nullptr, 16)), parts[2], parts[4]});
    }
    std::map<std::string, uint32_t> last_high;
    std::vector<Reloc>& relocs = context.sections[0].relocs;
    for (size_t n = 0; n < entries.size(); n++) {
        const Entry& entry = entries[n];
        const auto low_half = [&](uint32_t address) {
            return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(image_word(context, address))));
        };
        uint32_t target = 0;
        uint8_t type = 0;
        if (entry.type == "R_MIPS_HI16") {
            const uint32_t high = image_word(context, entry.address) & 0xFFFF;
            size_t pair = n + 1;
            while (pair < entries.size() && (entries[pair].type != "R_MIPS_LO16" || entries[pair].symbol != entry.symbol)) {
                pair++;
            }
            if (pair == entries.size()) {
                fail("a high half without its low half");
            }
            target = (high << 16) + low_half(entries[pair].address);
            last_high[entry.symbol] = high;
            type = reloc_mips_hi16;
        } else if (entry.type == "R_MIPS_LO16") {
            const auto high = last_high.find(entry.symbol);
            if (high == last_high.end()) {
                fail("a low half before any high half");
            }
            target = (high->second << 16) + low_half(entry.address);
            type = reloc_mips_lo16;
        } else if (entry.type == "R_MIPS_26") {
            target = ((entry.address + 4) & 0xF0000000u) | ((image_word(context, entry.address) & 0x3FFFFFF) << 2);
            type = reloc_mips_26;
        } else {
            fail("relocation " + entry.type + " is not applied");
        }
        if (target - link_address >= context.rom.size()) {
            fail("a relocation that points outside the image");
        }
        relocs.push_back({entry.address, target - link_address, 0, 0, type, false});
    }
    std::stable_sort(relocs.begin(), relocs.end(), [](const Reloc& a, const Reloc& b) { return a.address < b.address; });
    if (relocs.empty()) {
        fail("the program has no relocations to apply");
    }
}

// The functions are the sized code symbols of the listing, in address order.
Program load_program() {
    configure_instruction_decoder();
    Program program;
    Context& context = program.context;
    context.rom = read_bytes(program_file(".bin"));
    if (context.rom.size() + 0x1000 > window_size) {
        fail("the program outgrew its window");
    }
    Section& section = context.sections.emplace_back();
    section.vram = link_address;
    section.size = static_cast<uint32_t>(context.rom.size());
    section.relocatable = true;
    section.name = "live_bench_program";
    context.functions_by_section.resize(1);

    std::ifstream listing(program_file(".syms"));
    std::string line;
    bool found_entry = false;
    while (std::getline(listing, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (parts.size() != 4 || (parts[2] != "T" && parts[2] != "t")) {
            continue;
        }
        Function function;
        function.vram = static_cast<uint32_t>(std::stoull(parts[0], nullptr, 16));
        function.rom = function.vram - link_address;
        function.name = parts[3];
        const uint32_t size = static_cast<uint32_t>(std::stoul(parts[1], nullptr, 16));
        for (uint32_t offset = 0; offset < size; offset += 4) {
            // Code words are kept in host order of their big-endian bytes.
            function.code_words.push_back(__builtin_bswap32(image_word(context, function.vram + offset)));
        }
        const size_t index = context.functions.size();
        if (function.name == "live_bench_main") {
            program.entry = index;
            found_entry = true;
        }
        context.function_indices_by_vram[function.vram].push_back(index);
        context.functions_by_section[0].push_back(index);
        context.functions.push_back(std::move(function));
    }
    if (!found_entry) {
        fail("no live_bench_main in the program");
    }
    read_relocations(context);
    return program;
}

// Translated once, with the image placed at run_address in the reservation.
struct LiveProgram {
    Program program = load_program();
    uint8_t* rdram = recomp::reserve_guest_memory();
    int32_t section_addresses[1] = {static_cast<int32_t>(run_address)};
    LiveGeneratorOutput output;

    LiveProgram() {
        if (rdram == nullptr) {
            fail("cannot reserve guest memory");
        }
        recomp::guest_write_bytes(rdram, run_address, program.context.rom.data(), program.context.rom.size());
        LiveGeneratorInputs inputs;
        inputs.local_section_addresses = section_addresses;
        LiveGenerator generator(program.context.functions.size(), inputs);
        std::ostringstream text;
        std::vector<std::vector<uint32_t>> static_funcs;
        for (size_t i = 0; i < program.context.functions.size(); i++) {
            if (!recompile_function_live(generator, program.context, i, text, static_funcs, true)) {
                fail("function " + program.context.functions[i].name + " did not translate");
            }
        }
        output = generator.finish();
        if (!output.good) {
            fail("the program did not translate");
        }
    }
    ~LiveProgram() { recomp::release_guest_memory(rdram); }

    uint32_t run() {
        recomp_context context{};
        context.r29 = guest_register(stack_top);
        context.r4 = guest_register(program_seed);
        context.r5 = program_rounds;
        output.functions.at(program.entry)(rdram, &context);
        return static_cast<uint32_t>(context.r2);
    }
};

// The image as a loader leaves it at `address`: every relocated field
// rewritten for where the section now sits.
std::vector<uint8_t> relocated_image(const Context& context, uint32_t address) {
    std::vector<uint8_t> image = context.rom;
    for (const Reloc& reloc : context.sections[0].relocs) {
        const uint32_t target = address + reloc.target_offset;
        uint32_t word = image_word(context, reloc.address);
        switch (reloc.type) {
        case reloc_mips_hi16: word = (word & 0xFFFF0000u) | ((target + 0x8000) >> 16); break;
        case reloc_mips_lo16: word = (word & 0xFFFF0000u) | (target & 0xFFFF); break;
        case reloc_mips_26: word = (word & 0xFC000000u) | ((target >> 2) & 0x3FFFFFF); break;
        default: fail("relocation type " + std::to_string(reloc.type) + " is not applied");
        }
        uint8_t* bytes = image.data() + (reloc.address - link_address);
        for (int b = 0; b < 4; b++) {
            bytes[b] = static_cast<uint8_t>(word >> (24 - 8 * b));
        }
    }
    return image;
}

// The reference interpreter's window: the relocated image with the stack
// after it.
std::vector<uint8_t> reference_window(const Program& program) {
    std::vector<uint8_t> window = relocated_image(program.context, run_address);
    window.resize(window_size, 0);
    return window;
}

struct ReferenceRun {
    uint32_t result;
    uint64_t instructions;
    std::vector<uint8_t> memory; // the window afterwards
};

ReferenceRun run_reference(const Program& program, const std::vector<uint8_t>& window) {
    zbc::test::MipsState state;
    state.memory_vram = run_address;
    state.memory = window;
    state.gpr[29] = guest_register(stack_top);
    state.gpr[4] = guest_register(program_seed);
    state.gpr[5] = program_rounds;
    const uint64_t instructions =
        zbc::test::interpret_program(state, run_address + program.context.functions[program.entry].rom);
    return {static_cast<uint32_t>(state.gpr[2]), instructions, std::move(state.memory)};
}

double seconds_of(const std::function<void()>& run, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < repeats; n++) {
        run();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

#ifdef ZBC_QEMU_MIPS
// The emulator's start-up costs many runs; the many-run process does enough
// runs that the work outweighs start-up at least work_over_start_up times.
constexpr int emulator_first_runs = 400;
constexpr double work_over_start_up = 10;
constexpr int emulator_runs_limit = 1 << 20;
constexpr int emulator_rounds = 3;

// CPU seconds (user and system) of one emulator process doing `runs` runs;
// fails unless it printed the expected checksum. CPU time, not wall time:
// on a loaded machine the wait for a core is neither side's cost.
double emulator_process_seconds(int runs, uint32_t expected) {
    const std::string runs_text = std::to_string(runs);
    const std::string seed_text = std::to_string(program_seed);
    const std::string rounds_text = std::to_string(program_rounds);
    const char* arguments[] = {ZBC_QEMU_MIPS, ZBC_MIPS_LINUX_PROGRAM, runs_text.c_str(), seed_text.c_str(),
                               rounds_text.c_str(), nullptr};
    int output[2];
    if (pipe(output) != 0) {
        fail("cannot make a pipe for the emulator");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, ZBC_QEMU_MIPS, &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        fail(std::string("cannot start ") + ZBC_QEMU_MIPS);
    }
    std::string printed;
    char buffer[64];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<size_t>(got));
    }
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("the emulator run failed");
    }
    if (printed.size() < 8 || std::strtoul(printed.substr(0, 8).c_str(), nullptr, 16) != expected) {
        char message[128];
        std::snprintf(message, sizeof message, "the emulated program gave '%s', the translated one 0x%08X",
                      printed.substr(0, 8).c_str(), expected);
        fail(message);
    }
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of this thread per call of run.
double cpu_seconds_of(const std::function<void()>& run, int repeats) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + time.tv_nsec * 1e-9;
    };
    const double start = now();
    for (int n = 0; n < repeats; n++) {
        run();
    }
    return (now() - start) / repeats;
}
#endif

// Both runs, checked against each other and timed side by side; the
// counters carry the comparison, the iteration time is the live run's.
void BM_LiveProgramAgainstReference(benchmark::State& state) {
    LiveProgram live;
    const std::vector<uint8_t> window = reference_window(live.program);
    const ReferenceRun reference = run_reference(live.program, window);
    const uint32_t live_result = live.run();
    if (live_result != reference.result) {
        char message[128];
        std::snprintf(message, sizeof message, "translated program gave 0x%08X, the reference interpreter 0x%08X",
                      live_result, reference.result);
        fail(message);
    }
    // The sorted array and the product are left in the program's data: the
    // copies must match too, which also shows the translated code used the
    // placed image and not the addresses it was linked at.
    const Context& context = live.program.context;
    uint32_t data_begin = 0;
    for (const Function& function : context.functions) {
        data_begin = std::max(data_begin, function.rom + static_cast<uint32_t>(function.code_words.size() * 4));
    }
    std::vector<uint8_t> live_data(context.rom.size() - data_begin);
    recomp::guest_read_bytes(live.rdram, run_address + data_begin, live_data.data(), live_data.size());
    if (!std::equal(live_data.begin(), live_data.end(), reference.memory.begin() + data_begin)) {
        fail("the translated program left other data than the reference interpreter");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(live.run());
    }
#ifdef ZBC_QEMU_MIPS
    // The work of `runs` runs: the CPU time of a process doing 1 + runs runs
    // less that of a process doing one (left in `one`).
    const auto emulator_work = [&](int runs, double& one) {
        one = emulator_process_seconds(1, live_result);
        return emulator_process_seconds(1 + runs, live_result) - one;
    };
    int emulator_runs = emulator_first_runs;
    for (;;) {
        double one = 0;
        const double work = emulator_work(emulator_runs, one);
        if (work >= work_over_start_up * one) {
            break;
        }
        if (emulator_runs >= emulator_runs_limit) {
            fail("the emulator's work does not outgrow its start-up within " + std::to_string(emulator_runs_limit) +
                 " runs");
        }
        // A fifth more runs than this try says are needed, but at least twice
        // and at most eight times as many: one try's two CPU times carry the
        // noise of a loaded machine, and a start-up that happened to be slow
        // beside a quick many-run process must not end the run at once.
        const double needed =
            work > 0 ? emulator_runs * work_over_start_up * one / work * 1.2 : emulator_runs * 8.0;
        emulator_runs = static_cast<int>(
            std::min<double>(emulator_runs_limit, std::clamp(needed, emulator_runs * 2.0, emulator_runs * 8.0)));
    }
    std::vector<double> live_rounds;
    std::vector<double> emulator_rounds_seconds;
    std::vector<double> work_over_one;
    for (int round = 0; round < emulator_rounds; round++) {
        live_rounds.push_back(cpu_seconds_of([&] { benchmark::DoNotOptimize(live.run()); }, 400));
        double one = 0;
        const double work = emulator_work(emulator_runs, one);
        // Not positive means start-up swamped the work: the figure would
        // say nothing.
        if (!(work > 0)) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "the emulator's %d runs took no CPU time beyond its start-up (%.3f s against %.3f s)",
                          emulator_runs, work + one, one);
            fail(message);
        }
        emulator_rounds_seconds.push_back(work / emulator_runs);
        work_over_one.push_back(work / one);
    }
    const double live_seconds = median(live_rounds);
    const double emulator_seconds = median(emulator_rounds_seconds);
    state.counters["emulator_seconds_per_run"] = emulator_seconds;
    state.counters["emulator_runs"] = emulator_runs;
    state.counters["emulator_work_over_start_up"] = median(work_over_one);
    state.counters["emulator_over_live"] = emulator_seconds / live_seconds;
#else
    static bool told = false;
    if (!told) {
        std::fprintf(stderr, "live_program_bench: qemu-mips is not installed; the emulator anchor is skipped\n");
        told = true;
    }
    const double live_seconds = seconds_of([&] { benchmark::DoNotOptimize(live.run()); }, 20);
#endif
    const double reference_seconds = seconds_of([&] { benchmark::DoNotOptimize(run_reference(live.program, window)); }, 2);
    state.counters["live_seconds_per_run"] = live_seconds;
    state.counters["reference_seconds_per_run"] = reference_seconds;
    state.counters["reference_over_live"] = reference_seconds / live_seconds;
    state.counters["guest_instructions_per_run"] = static_cast<double>(reference.instructions);
}
BENCHMARK(BM_LiveProgramAgainstReference)->Unit(benchmark::kMicrosecond);

} // namespace
