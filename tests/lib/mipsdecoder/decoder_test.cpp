#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "golden_listing.h"
#include "mipsdecoder/instruction.h"
#include "temp_dir.h"

namespace {

using mipsdecoder::InstrId;
using mipsdecoder::Instruction;
using mipsdecoder::PseudoForms;
using zbc::test::GoldenLine;

constexpr PseudoForms all_pseudo_forms_off{false, false, false, false, false, false, false};
constexpr PseudoForms all_pseudo_forms_on{};

// The decoder's text with the run of spaces after the mnemonic made one space,
// to compare with the disassembler's tab.
std::string normalised(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) {
        return text;
    }
    return text.substr(0, space) + " " + text.substr(text.find_first_not_of(' ', space));
}

std::string golden_text(const GoldenLine& line) {
    return line.operands.empty() ? line.mnemonic : line.mnemonic + " " + line.operands;
}

bool is_pseudo(InstrId id) {
    switch (id) {
    case InstrId::nop:
    case InstrId::b:
    case InstrId::beqz:
    case InstrId::bnez:
    case InstrId::bal:
    case InstrId::move:
    case InstrId::not_:
    case InstrId::negu: return true;
    default: return false;
    }
}

enum class Compare { every_line, pseudo_forms_only };

// Decodes every word of a listing and expects identity (by mnemonic), operand
// text (which shows every register and immediate field) and target to match.
// Returns the identities that matched.
std::set<InstrId> compare_with_listing(const std::string& path, const PseudoForms& forms, Compare what) {
    mipsdecoder::set_pseudo_forms(forms);
    const std::vector<GoldenLine> listing = zbc::test::read_golden_listing(path);
    EXPECT_GT(listing.size(), 200u);
    std::set<InstrId> matched;
    for (const GoldenLine& line : listing) {
        const Instruction instruction(line.word, line.address);
        SCOPED_TRACE(testing::Message() << std::hex << "at 0x" << line.address << ": " << golden_text(line));
        if (what == Compare::pseudo_forms_only) {
            // GNU has no "not"; it keeps nor.
            const bool gnu_pseudo = line.mnemonic == "nop" || line.mnemonic == "b" || line.mnemonic == "beqz" ||
                                    line.mnemonic == "bnez" || line.mnemonic == "bal" || line.mnemonic == "move" ||
                                    line.mnemonic == "negu";
            if (!gnu_pseudo && (!is_pseudo(instruction.id()) || instruction.id() == InstrId::not_)) {
                continue;
            }
        } else if (line.word == 0 || line.mnemonic == "negu") {
            // The all-zero word is always nop here, and GNU writes negu even
            // without aliases: both are checked against the alias listing.
            continue;
        }
        if (zbc::test::golden_is_unknown(line)) {
            EXPECT_FALSE(instruction.is_valid()) << instruction.disassemble();
            EXPECT_EQ(instruction.mnemonic(), ".word");
            continue;
        }
        EXPECT_EQ(instruction.mnemonic(), line.mnemonic);
        std::string target_text;
        if (instruction.has_target()) {
            target_text = zbc::test::golden_target_text(line);
            EXPECT_EQ(instruction.target(), zbc::test::golden_target_address(line));
        }
        EXPECT_EQ(normalised(instruction.disassemble(target_text)), golden_text(line));
        if (instruction.mnemonic() == line.mnemonic) {
            matched.insert(instruction.id());
        }
    }
    return matched;
}

TEST(GnuAgreement, EveryWordMatchesTheDisassemblerWithPseudoFormsOff) {
    compare_with_listing(ZBC_GOLDEN_PLAIN, all_pseudo_forms_off, Compare::every_line);
}

TEST(GnuAgreement, PseudoFormsMatchTheDisassemblerAliases) {
    compare_with_listing(ZBC_GOLDEN_ALIASES, all_pseudo_forms_on, Compare::pseudo_forms_only);
}

// Every identity the recompiler's instruction walker and operation tables act
// on, each checked against the disassembler in at least one encoding.
TEST(GnuAgreement, CoversEveryIdentityTheRecompilerUses) {
    std::set<InstrId> matched = compare_with_listing(ZBC_GOLDEN_PLAIN, all_pseudo_forms_off, Compare::every_line);
    matched.merge(compare_with_listing(ZBC_GOLDEN_ALIASES, all_pseudo_forms_on, Compare::pseudo_forms_only));
    using enum InstrId;
    const InstrId used[] = {
        // binary operations
        add, addu, sub, subu, negu, dadd, daddu, dsub, dsubu, addi, addiu, daddi, daddiu, and_, or_, nor, xor_, andi,
        ori, xori, sllv, dsllv, srlv, dsrlv, srav, dsrav, sll, dsll, dsll32, srl, dsrl, dsrl32, sra, dsra, dsra32, slt,
        sltu, slti, sltiu, add_s, sub_s, mul_s, div_s, add_d, sub_d, mul_d, div_d, c_f_s, c_un_s, c_eq_s, c_ueq_s,
        c_olt_s, c_ult_s, c_ole_s, c_ule_s, c_sf_s, c_ngle_s, c_seq_s, c_ngl_s, c_lt_s, c_nge_s, c_le_s, c_ngt_s,
        c_f_d, c_un_d, c_eq_d, c_ueq_d, c_olt_d, c_ult_d, c_ole_d, c_ule_d, c_sf_d, c_ngle_d, c_seq_d, c_ngl_d,
        c_lt_d, c_nge_d, c_le_d, c_ngt_d, ld, lw, lwu, lh, lhu, lb, lbu, ldl, ldr, lwl, lwr, lwc1, ldc1,
        // unary operations
        lui, mthi, mtlo, mfhi, mflo, mtc1, dmtc1, mfc1, dmfc1, mov_s, mov_d, neg_s, abs_s, sqrt_s, neg_d, abs_d,
        sqrt_d, cvt_s_w, cvt_w_s, cvt_d_w, cvt_w_d, cvt_d_s, cvt_s_d, cvt_d_l, cvt_l_d, cvt_s_l, cvt_l_s, trunc_w_s,
        round_w_s, ceil_w_s, floor_w_s, trunc_w_d, round_w_d, ceil_w_d, floor_w_d,
        // branches
        beq, beql, bne, bnel, bgez, bgezl, bgtz, bgtzl, blez, blezl, bltz, bltzl, bgezal, bgezall, bltzal, bltzall,
        bc1f, bc1fl, bc1t, bc1tl,
        // stores
        sd, sdl, sdr, sw, swl, swr, sh, sb, sdc1, swc1,
        // handled by the walker itself
        j, b, jal, jr, jalr, mult, multu, div, divu, dmult, dmultu, ddiv, ddivu, syscall, break_, nop, mfc0, mtc0,
        cfc1, ctc1};
    for (InstrId id : used) {
        EXPECT_TRUE(matched.contains(id)) << mipsdecoder::mnemonic_of(id) << " was not checked against the listing";
    }
}

// Words over every selecting field, with the other fields each zero or not, and
// random words with fields often zero: far more words than golden.s holds,
// disassembled by GNU at test time from a raw big-endian image.
std::vector<uint32_t> sweep_words() {
    uint32_t state = 0x2545F491;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const auto nonzero_field = [&next](int bits) { return 1 + next() % ((1u << bits) - 1); };
    std::vector<uint32_t> words;
    for (uint32_t opcode = 0; opcode < 64; opcode++) {
        for (uint32_t funct = 0; funct < 64; funct++) {
            for (uint32_t zero_fields = 0; zero_fields < 16; zero_fields++) {
                uint32_t word = opcode << 26 | funct;
                for (int f = 0; f < 4; f++) {
                    if (zero_fields & (1u << f)) {
                        word |= nonzero_field(5) << (21 - 5 * f);
                    }
                }
                words.push_back(word);
            }
        }
        for (uint32_t rs = 0; rs < 32; rs++) {
            for (uint32_t rt = 0; rt < 32; rt++) {
                const uint32_t fields = opcode << 26 | rs << 21 | rt << 16;
                words.push_back(fields);
                words.push_back(fields | (next() & 0xFFFF));
                words.push_back(fields | (next() & 0x07FF));
            }
        }
    }
    for (int i = 0; i < 32768; i++) {
        uint32_t word = next();
        for (uint32_t field : {0x03E00000u, 0x001F0000u, 0x0000F800u, 0x000007C0u}) {
            if (next() % 2) {
                word &= ~field;
            }
        }
        words.push_back(word);
    }
    return words;
}

TEST(GnuAgreement, ASweepOfEncodingsDecodesAsTheDisassemblerReadsIt) {
    mipsdecoder::set_pseudo_forms(all_pseudo_forms_off);
    const std::vector<uint32_t> words = sweep_words();
    zbc::test::TempDir temp;
    std::vector<uint8_t> image;
    for (uint32_t word : words) {
        image.insert(image.end(), {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                   static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    }
    zbc::test::write_file(temp / "sweep.bin", image);
    const std::string command = std::string(ZBC_MIPS_OBJDUMP) +
                                " -D -b binary -EB -m mips:4300 -M no-aliases,cp0-names=numeric " +
                                (temp / "sweep.bin").string() + " > " + (temp / "sweep.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<GoldenLine> listing = zbc::test::read_golden_listing((temp / "sweep.txt").string());
    ASSERT_EQ(listing.size(), words.size());

    size_t both_know = 0;
    std::set<std::string> known_only_to_gnu;
    for (const GoldenLine& line : listing) {
        ASSERT_EQ(line.word, words[line.address / 4]);
        // The all-zero word is nop here.
        if (line.word == 0) {
            continue;
        }
        const Instruction instruction(line.word, line.address);
        // Built only for a failure: a trace per word would cost more than the decoding.
        const auto where = [&line] { return "GNU: " + golden_text(line); };
        // Even without aliases GNU writes a subtraction from zero as a
        // negation and an or-immediate with zero as a load.
        static const std::map<std::string, std::string_view> gnu_forms_of_rs_zero = {
            {"neg", "sub"}, {"negu", "subu"}, {"dneg", "dsub"}, {"dnegu", "dsubu"}, {"dli", "ori"}};
        if (const auto form = gnu_forms_of_rs_zero.find(line.mnemonic); form != gnu_forms_of_rs_zero.end()) {
            ASSERT_EQ(instruction.mnemonic(), form->second) << where();
            ASSERT_EQ(instruction.rs(), 0) << where();
            continue;
        }
        if (zbc::test::golden_is_unknown(line)) {
            ASSERT_FALSE(instruction.is_valid()) << instruction.disassemble() << " / " << where();
            continue;
        }
        if (!instruction.is_valid()) {
            known_only_to_gnu.insert(line.mnemonic);
            continue;
        }
        both_know++;
        ASSERT_EQ(instruction.mnemonic(), line.mnemonic) << where();
        std::string target_text;
        if (instruction.has_target()) {
            target_text = zbc::test::golden_target_text(line);
            ASSERT_EQ(instruction.target(), zbc::test::golden_target_address(line)) << where();
        }
        ASSERT_EQ(normalised(instruction.disassemble(target_text)), golden_text(line));
    }
    EXPECT_GT(both_know, words.size() / 4);
    // What GNU knows beyond this decoder: coprocessor 2, which the console's
    // CPU lacks, the coprocessor 0 branches and control moves, and jalx.
    const std::set<std::string> expected_only_to_gnu = {
        "bc0f", "bc0fl", "bc0t", "bc0tl", "bc2f",  "bc2fl", "bc2t", "bc2tl", "c2",   "cfc0", "cfc2",
        "ctc0", "ctc2",  "dmfc2", "dmtc2", "jalx", "ldc2",  "lwc2", "mfc2",  "mtc2", "sdc2", "swc2"};
    EXPECT_EQ(known_only_to_gnu, expected_only_to_gnu);
}

struct PseudoCase {
    const char* name;
    PseudoForms forms;
    uint32_t word;
    InstrId id;
    const char* text;
};

// The recompiler's choice: b and negu on; beqz, bnez, move, not and bal off.
constexpr PseudoForms recompiler_forms{true, false, false, false, false, false, true};
constexpr PseudoForms only_beqz{false, true, false, false, false, false, false};

class PseudoForm : public testing::TestWithParam<PseudoCase> {};

TEST_P(PseudoForm, DecodesAsConfigured) {
    const PseudoCase& c = GetParam();
    mipsdecoder::set_pseudo_forms(c.forms);
    const Instruction instruction(c.word, 0x80001000);
    EXPECT_EQ(instruction.id(), c.id);
    EXPECT_EQ(normalised(instruction.disassemble()), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PseudoForm,
    testing::Values(
        PseudoCase{"BeqZeroZeroIsB", recompiler_forms, 0x10000003, InstrId::b, "b 0x80001010"},
        PseudoCase{"BeqWithZeroStaysBeq", recompiler_forms, 0x10800003, InstrId::beq, "beq a0,zero,0x80001010"},
        PseudoCase{"BneWithZeroStaysBne", recompiler_forms, 0x14800003, InstrId::bne, "bne a0,zero,0x80001010"},
        PseudoCase{"OrWithZeroStaysOr", recompiler_forms, 0x00a02025, InstrId::or_, "or a0,a1,zero"},
        PseudoCase{"AdduWithZeroStaysAddu", recompiler_forms, 0x00a02021, InstrId::addu, "addu a0,a1,zero"},
        PseudoCase{"DadduWithZeroStaysDaddu", recompiler_forms, 0x00a0202d, InstrId::daddu, "daddu a0,a1,zero"},
        PseudoCase{"NorWithZeroStaysNor", recompiler_forms, 0x00a02027, InstrId::nor, "nor a0,a1,zero"},
        PseudoCase{"BgezalZeroStaysBgezal", recompiler_forms, 0x04110003, InstrId::bgezal, "bgezal zero,0x80001010"},
        PseudoCase{"SubuFromZeroIsNegu", recompiler_forms, 0x00052023, InstrId::negu, "negu a0,a1"},
        PseudoCase{"ZeroWordIsNop", recompiler_forms, 0x00000000, InstrId::nop, "nop"},
        PseudoCase{"ZeroWordIsNopWithEveryFormOff", all_pseudo_forms_off, 0x00000000, InstrId::nop, "nop"},
        PseudoCase{"NorWithZeroIsNotWhenOn", all_pseudo_forms_on, 0x00a02027, InstrId::not_, "not a0,a1"},
        PseudoCase{"NorOfTwoRegistersIsNeverNot", all_pseudo_forms_on, 0x00c52027, InstrId::nor, "nor a0,a2,a1"},
        PseudoCase{"BeqZeroZeroIsBeqzWithoutB", only_beqz, 0x10000003, InstrId::beqz, "beqz zero,0x80001010"},
        PseudoCase{"BeqZeroRegisterIsNeverBeqz", all_pseudo_forms_on, 0x10040003, InstrId::beq,
                   "beq zero,a0,0x80001010"}),
    [](const testing::TestParamInfo<PseudoCase>& info) { return info.param.name; });

TEST(Fields, EachFieldComesFromItsBits) {
    // add.s $f6,$f8,$f10 has fd 6 (bits 6-10), fs 8 (bits 11-15), ft 10
    // (bits 16-20), and rs holds the format.
    const Instruction add_s(0x460a4180, 0);
    EXPECT_EQ(add_s.id(), InstrId::add_s);
    EXPECT_EQ(add_s.fd(), 6);
    EXPECT_EQ(add_s.fs(), 8);
    EXPECT_EQ(add_s.ft(), 10);
    EXPECT_EQ(add_s.sa(), 6);
    EXPECT_EQ(add_s.rd(), 8);
    EXPECT_EQ(add_s.rt(), 10);
    EXPECT_EQ(add_s.rs(), 0x10);
    // cfc1 t2,$31 and mtc0 a2,$12: the control and coprocessor-0 register
    // numbers are bits 11-15.
    EXPECT_EQ(Instruction(0x444af800, 0).fpu_control_reg(), 31);
    EXPECT_EQ(Instruction(0x40866000, 0).cop0_reg(), 12);
    // addiu sp,sp,-24: the immediate as encoded.
    const Instruction addiu(0x27bdffe8, 0);
    EXPECT_EQ(addiu.imm16(), 0xffe8);
    EXPECT_EQ(addiu.rs(), 29);
    EXPECT_EQ(addiu.rt(), 29);
}

struct TargetCase {
    const char* name;
    uint32_t word;
    uint32_t vram;
    uint32_t target;
};

class Target : public testing::TestWithParam<TargetCase> {};

TEST_P(Target, IsComputedFromTheInstructionAddress) {
    const TargetCase& c = GetParam();
    const Instruction instruction(c.word, c.vram);
    EXPECT_TRUE(instruction.has_target());
    EXPECT_EQ(instruction.target(), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Target,
    testing::Values(
        // j keeps the top four bits of its delay slot's address.
        TargetCase{"JumpKeepsTheRegionOfItsDelaySlot", 0x08000100, 0x80001000, 0x80000400},
        TargetCase{"JumpInTheLastSlotOfARegionUsesTheNextRegion", 0x0c000100, 0x8FFFFFFC, 0x90000400},
        TargetCase{"BranchBackwardFromTheDelaySlot", 0x1000ffff, 0x80001000, 0x80001000},
        TargetCase{"BranchForwardFromTheDelaySlot", 0x10007fff, 0x80001000, 0x80021000},
        TargetCase{"BranchBackwardWrapsInThirtyTwoBits", 0x1000fffe, 0x00000000, 0xFFFFFFFC}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST(Target, NoneForOtherInstructions) {
    for (uint32_t word : {0x03e00008u /* jr ra */, 0x0320f809u /* jalr t9 */, 0x27bdffe8u /* addiu */}) {
        const Instruction instruction(word, 0x80001000);
        EXPECT_FALSE(instruction.has_target()) << instruction.disassemble();
        EXPECT_FALSE(instruction.is_branch()) << instruction.disassemble();
        EXPECT_EQ(instruction.target(), 0u);
    }
}

TEST(Classes, BranchesAreTheConditionalLinkAndBForms) {
    mipsdecoder::set_pseudo_forms(recompiler_forms);
    EXPECT_TRUE(Instruction(0x10000003, 0).is_branch());  // b
    EXPECT_TRUE(Instruction(0x04110003, 0).is_branch());  // bgezal zero
    EXPECT_TRUE(Instruction(0x45010003, 0).is_branch());  // bc1t
    EXPECT_TRUE(Instruction(0x50800003, 0).is_branch());  // beql
    EXPECT_FALSE(Instruction(0x08000100, 0).is_branch()); // j
    EXPECT_FALSE(Instruction(0x0c000100, 0).is_branch()); // jal
}

struct WritesCase {
    const char* name;
    uint32_t word;
    bool rd;
    bool rt;
};

class Writes : public testing::TestWithParam<WritesCase> {};

TEST_P(Writes, NamesTheGeneralRegisterTheInstructionChanges) {
    const WritesCase& c = GetParam();
    mipsdecoder::set_pseudo_forms(all_pseudo_forms_on);
    const Instruction instruction(c.word, 0);
    EXPECT_EQ(instruction.modifies_rd(), c.rd) << instruction.disassemble();
    EXPECT_EQ(instruction.modifies_rt(), c.rt) << instruction.disassemble();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Writes,
    testing::Values(WritesCase{"Addu", 0x00c72821, true, false}, WritesCase{"Move", 0x00a02021, true, false},
                    WritesCase{"Negu", 0x00052023, true, false}, WritesCase{"Sll", 0x000520c0, true, false},
                    WritesCase{"Mfhi", 0x00001010, true, false}, WritesCase{"Jalr", 0x0320f809, true, false},
                    WritesCase{"Lui", 0x3c168004, false, true}, WritesCase{"Addiu", 0x27bdffe8, false, true},
                    WritesCase{"Lw", 0x8fbf0014, false, true}, WritesCase{"Mfc1", 0x44040800, false, true},
                    WritesCase{"Cfc1", 0x4446f800, false, true}, WritesCase{"Mfc0", 0x40046000, false, true},
                    WritesCase{"Sc", 0xe18b0000, false, true},
                    // Coprocessor loads and moves write no general register.
                    WritesCase{"Lwc1", 0xc7a40008, false, false}, WritesCase{"Mtc1", 0x44871800, false, false},
                    WritesCase{"Sw", 0xafbf0014, false, false}, WritesCase{"Jr", 0x03e00008, false, false},
                    WritesCase{"Jal", 0x0c000100, false, false}, WritesCase{"Mult", 0x00850018, false, false},
                    WritesCase{"Beq", 0x10850003, false, false}, WritesCase{"Unknown", 0x7c000000, false, false}),
    [](const testing::TestParamInfo<WritesCase>& info) { return info.param.name; });

struct ReservedCase {
    const char* name;
    uint32_t word;           // a known instruction with a must-be-zero field set
    uint32_t reserved_field; // clearing it gives the instruction
    InstrId id;
};

class ReservedField : public testing::TestWithParam<ReservedCase> {};

// Compilers never set these fields, and the GNU disassembler reads such a word
// as data: the decoder calls it unknown, so the recompiler stops at it instead
// of translating data as code.
TEST_P(ReservedField, SetMakesTheWordUnknownAndClearedGivesTheInstruction) {
    const ReservedCase& c = GetParam();
    mipsdecoder::set_pseudo_forms(all_pseudo_forms_off);
    const Instruction reserved(c.word, 0x80001000);
    EXPECT_FALSE(reserved.is_valid()) << reserved.disassemble();
    EXPECT_FALSE(reserved.has_target());
    EXPECT_FALSE(reserved.modifies_rd() || reserved.modifies_rt());
    EXPECT_EQ(Instruction(c.word & ~c.reserved_field, 0x80001000).id(), c.id);
}

constexpr uint32_t rs_field = 0x03E00000;
constexpr uint32_t rt_field = 0x001F0000;
constexpr uint32_t rd_field = 0x0000F800;
constexpr uint32_t sa_field = 0x000007C0;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedField,
    testing::Values(ReservedCase{"BlezWithRt", 0x18a10003, rt_field, InstrId::blez},
                    ReservedCase{"BgtzlWithRt", 0x5ca10003, rt_field, InstrId::bgtzl},
                    ReservedCase{"LuiWithRs", 0x3c258004, rs_field, InstrId::lui},
                    ReservedCase{"SllWithRs", 0x00a52080, rs_field, InstrId::sll},
                    ReservedCase{"JrWithRd", 0x00a00808, rd_field, InstrId::jr},
                    ReservedCase{"JalrWithSa", 0x00a0f849, sa_field, InstrId::jalr},
                    ReservedCase{"MfloWithRt", 0x00012012, rt_field, InstrId::mflo},
                    ReservedCase{"MultuWithSa", 0x00850059, sa_field, InstrId::multu},
                    ReservedCase{"DivuWithRd", 0x0085101b, rd_field, InstrId::divu},
                    ReservedCase{"OrWithSa", 0x00a52065, sa_field, InstrId::or_},
                    ReservedCase{"Mtc0WithSa", 0x40866040, sa_field, InstrId::mtc0},
                    ReservedCase{"EretWithRt", 0x42010018, rt_field, InstrId::eret},
                    ReservedCase{"Cfc1WithSa", 0x444af840, sa_field, InstrId::cfc1},
                    ReservedCase{"MovDWithFt", 0x46222006, rt_field, InstrId::mov_d},
                    ReservedCase{"CLtSWithFd", 0x4602213c, sa_field, InstrId::c_lt_s}),
    [](const testing::TestParamInfo<ReservedCase>& info) { return info.param.name; });

// Every combination of the selecting fields (opcode, rs, rt, function) with
// the other bits set: unknown words give the .word text of their own word, and
// no combination reaches outside a decoding or text table.
TEST(UnknownWords, DecodeAsUnknownWithTheirOwnWord) {
    size_t unknown = 0;
    for (uint32_t opcode = 0; opcode < 64; opcode++) {
        for (uint32_t rs = 0; rs < 32; rs++) {
            for (uint32_t rt = 0; rt < 32; rt++) {
                for (uint32_t funct = 0; funct < 64; funct++) {
                    const uint32_t word = (opcode << 26) | (rs << 21) | (rt << 16) | 0xA5C0 | funct;
                    const Instruction instruction(word, 0x80000000);
                    const std::string text = instruction.disassemble();
                    ASSERT_EQ(text.rfind(instruction.mnemonic(), 0), 0u) << text;
                    if (!instruction.is_valid()) {
                        unknown++;
                        ASSERT_EQ(normalised(text), ".word 0x" + [&] {
                            char hex[9];
                            snprintf(hex, sizeof hex, "%x", word);
                            return std::string(hex);
                        }());
                        ASSERT_FALSE(instruction.has_target());
                        ASSERT_FALSE(instruction.modifies_rd() || instruction.modifies_rt());
                    }
                }
            }
        }
    }
    EXPECT_GT(unknown, 0u);
}

} // namespace
