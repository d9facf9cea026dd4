#include "recompiler/jump_tables.h"

#include <fmt/format.h>

#include <algorithm>

namespace Recompiler {

using mipsdecoder::InstrId;

namespace {

constexpr int reg_zero = 0;
constexpr int reg_gp = 28;
constexpr int reg_sp = 29;

uint32_t sign_extended(uint16_t imm) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm))); }

// A move (or, daddu, addu with $zero) carries the state over; any other
// combination of two tracked values is not a pattern we follow.
RegisterTrackState moved_state(const std::array<RegisterTrackState, 32>& registers, int rs, int rt) {
    if (rs == reg_zero) {
        return registers[static_cast<size_t>(rt)];
    }
    if (rt == reg_zero) {
        return registers[static_cast<size_t>(rs)];
    }
    return {};
}

RegisterTrackState with_addend(RegisterTrackState state, int addend_register, uint32_t addu_vram) {
    state.addend_register = static_cast<uint8_t>(addend_register);
    state.addu_vram = addu_vram;
    state.addend_valid = true;
    return state;
}

RegisterTrackState addu_state(const std::array<RegisterTrackState, 32>& registers, int rs, int rt,
                              uint32_t vram) {
    const RegisterTrackState& s = registers[static_cast<size_t>(rs)];
    const RegisterTrackState& t = registers[static_cast<size_t>(rt)];
    if (s.got_offset_valid != t.got_offset_valid) {
        return s.got_offset_valid ? with_addend(s, rt, vram) : with_addend(t, rs, vram);
    }
    // The final add of a GOT-relative access: entry plus $gp.
    if ((rs == reg_gp || rt == reg_gp) && s.got_loaded_valid != t.got_loaded_valid) {
        return s.got_loaded_valid ? s : t;
    }
    if (s.lui_valid != t.lui_valid) {
        return s.lui_valid ? with_addend(s, rt, vram) : with_addend(t, rs, vram);
    }
    return moved_state(registers, rs, rt);
}

// The slot of a stack word, or nothing (with the message printed) for an
// offset the frame cannot hold.
std::optional<size_t> stack_slot(uint16_t imm, const char* access) {
    const int16_t offset = static_cast<int16_t>(imm);
    if (offset % 4 != 0) {
        fmt::print(stderr, "Invalid alignment on offset for {}: {}\n", access, offset);
        return std::nullopt;
    }
    if (offset < 0) {
        fmt::print(stderr, "Negative offset for {}: {}\n", access, offset);
        return std::nullopt;
    }
    return static_cast<size_t>(offset / 4);
}

RegisterTrackState& stack_entry(std::vector<RegisterTrackState>& stack, size_t slot) {
    if (stack.size() <= slot) {
        stack.resize(slot + 1);
    }
    return stack[slot];
}

RegisterTrackState lw_state(const mipsdecoder::Instruction& instruction, const RegisterTrackState& base,
                            bool gp_defined) {
    const uint16_t imm = instruction.imm16();
    RegisterTrackState state{};
    if (base.lui_valid && base.addend_valid) {
        // lui, addiu and a non-zero offset together is not a table access.
        if (imm != 0 && base.addiu_valid) {
            return {};
        }
        const uint32_t low = imm != 0 ? sign_extended(imm) : (base.addiu_valid ? base.addiu_immediate : 0);
        state.loaded_address = base.lui_value + low;
        state.loaded_lw_vram = instruction.vram();
        state.loaded_addu_vram = base.addu_vram;
        state.loaded_addend_register = base.addend_register;
        state.loaded_valid = true;
        return state;
    }
    if (!base.lui_valid && base.got_offset_valid && base.addend_valid) {
        state.loaded_address = imm;
        state.loaded_lw_vram = instruction.vram();
        state.loaded_addu_vram = base.addu_vram;
        state.loaded_addend_register = base.addend_register;
        state.got_offset = base.got_offset;
        state.got_loaded_valid = true;
        return state;
    }
    if (instruction.rs() == reg_gp && gp_defined) {
        state.got_offset = imm;
        state.got_offset_valid = true;
    }
    return state;
}

// The big-endian word at a ROM offset, or nothing past the end of the image.
std::optional<uint32_t> rom_word(const Context& context, uint32_t offset) {
    if (uint64_t{offset} + 4 > context.rom.size()) {
        return std::nullopt;
    }
    const uint8_t* bytes = context.rom.data() + offset;
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

} // namespace

bool track_instruction(const mipsdecoder::Instruction& instruction, const Function&, FunctionAnalysis& analysis,
                       std::array<RegisterTrackState, 32>& registers, std::vector<RegisterTrackState>& stack,
                       bool gp_defined) {
    const int rs = instruction.rs();
    const int rt = instruction.rt();
    const int rd = instruction.rd();
    const uint16_t imm = instruction.imm16();
    auto reg = [&registers](int index) -> RegisterTrackState& { return registers[static_cast<size_t>(index)]; };

    switch (instruction.id()) {
    case InstrId::lui:
        reg(rt) = {};
        reg(rt).lui_value = uint32_t{imm} << 16;
        reg(rt).lui_valid = true;
        break;
    case InstrId::addiu: {
        RegisterTrackState state = reg(rs);
        if (state.addiu_valid) {
            // A second addiu in a row is not a pattern we follow.
            state = {};
        } else {
            state.addiu_immediate = sign_extended(imm);
            state.addiu_valid = true;
        }
        reg(rt) = state;
        break;
    }
    case InstrId::addu: reg(rd) = addu_state(registers, rs, rt, instruction.vram()); break;
    case InstrId::or_:
    case InstrId::daddu: reg(rd) = moved_state(registers, rs, rt); break;
    case InstrId::sw:
        if (rs == reg_sp) {
            const std::optional<size_t> slot = stack_slot(imm, "sw to stack");
            if (!slot) {
                return false;
            }
            stack_entry(stack, *slot) = reg(rt);
        }
        break;
    case InstrId::lw: {
        RegisterTrackState state;
        if (rs == reg_sp) {
            const std::optional<size_t> slot = stack_slot(imm, "lw from stack");
            if (!slot) {
                return false;
            }
            state = stack_entry(stack, *slot);
        } else {
            state = lw_state(instruction, reg(rs), gp_defined);
        }
        reg(rt) = state;
        break;
    }
    case InstrId::jr: {
        if (rs == reg_ra) {
            break;
        }
        const RegisterTrackState& target = reg(rs);
        if (!target.loaded_valid && !target.got_loaded_valid) {
            break; // an indirect jump that is not a table jump
        }
        JumpTable table{};
        table.vram = target.loaded_address;
        table.addend_register = target.loaded_addend_register;
        table.lw_vram = target.loaded_lw_vram;
        table.addu_vram = target.loaded_addu_vram;
        table.jr_vram = instruction.vram();
        if (!target.loaded_valid) {
            table.got_offset = target.got_offset;
        }
        analysis.jump_tables.push_back(std::move(table));
        break;
    }
    default:
        if (instruction.modifies_rd()) {
            reg(rd) = {};
        }
        if (instruction.modifies_rt()) {
            reg(rt) = {};
        }
        break;
    }
    return true;
}

bool find_jump_tables(const Context& context, const Function& function,
                      const std::vector<mipsdecoder::Instruction>& instructions, FunctionAnalysis& analysis) {
    const Section& section = context.sections[function.section_index];
    const std::optional<uint32_t> gp_value = section.gp_value;

    std::array<RegisterTrackState, 32> registers{};
    std::vector<RegisterTrackState> stack;
    for (const mipsdecoder::Instruction& instruction : instructions) {
        if (!track_instruction(instruction, function, analysis, registers, stack, gp_value.has_value())) {
            return false;
        }
    }

    // Tables are assumed to lie in the function's own section, at the same
    // ROM-to-vram distance as the function.
    const uint32_t rom_minus_vram = function.rom - function.vram;
    if (gp_value) {
        for (JumpTable& table : analysis.jump_tables) {
            if (!table.got_offset) {
                continue;
            }
            const uint32_t got_entry = *gp_value + rom_minus_vram + *table.got_offset;
            const std::optional<uint32_t> word = rom_word(context, got_entry);
            if (!word) {
                fmt::print(stderr, "GOT entry at ROM offset 0x{:08X} for jump table at 0x{:08X} is outside the image\n",
                           got_entry, table.jr_vram);
                return false;
            }
            table.vram = section.vram + table.vram + *word;
        }
    }

    std::sort(analysis.jump_tables.begin(), analysis.jump_tables.end(),
              [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    const uint64_t function_end = uint64_t{function.vram} + function.code_words.size() * 4;
    for (size_t i = 0; i < analysis.jump_tables.size(); i++) {
        JumpTable& table = analysis.jump_tables[i];
        // A table ends where the next one begins.
        const uint64_t bound = i + 1 < analysis.jump_tables.size() ? analysis.jump_tables[i + 1].vram : 0xFFFFFFFFu;
        table.rom = function.rom + table.vram - function.vram;
        table.section_index = function.section_index;
        for (uint64_t cursor = table.vram; cursor < bound; cursor += 4) {
            const std::optional<uint32_t> word = rom_word(context, static_cast<uint32_t>(cursor) + rom_minus_vram);
            if (!word) {
                break; // the image ends: no further entry
            }
            uint32_t entry = *word;
            // Entries of GOT-relative tables are relative to the GOT pointer.
            if (table.got_offset && gp_value) {
                entry += *gp_value;
            }
            if (entry < function.vram || entry >= function_end) {
                break;
            }
            table.entries.push_back(entry);
        }
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
                       table.jr_vram);
            return false;
        }
    }
    return true;
}

} // namespace Recompiler
