#include <gtest/gtest.h>

#include "mipsdecoder/instruction.h"
#include "recompiler/instruction_decoder.h"

namespace mipsdecoder {

void PrintTo(InstrId id, std::ostream* out) { *out << mnemonic_of(id); }

} // namespace mipsdecoder

namespace {

using mipsdecoder::InstrId;
using mipsdecoder::Instruction;

struct DecodeCase {
    const char* name;
    uint32_t word;
    InstrId id;
};

class ConfiguredDecoder : public testing::TestWithParam<DecodeCase> {};

TEST_P(ConfiguredDecoder, DecodesTheRecompilersPseudoForms) {
    mipsdecoder::set_pseudo_forms({});
    Recompiler::configure_instruction_decoder();
    EXPECT_EQ(Instruction(GetParam().word, 0x80000000).id(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfiguredDecoder,
                         testing::Values(DecodeCase{"BStaysB", 0x10000003, InstrId::b},
                                         DecodeCase{"NeguStaysNegu", 0x00052023, InstrId::negu},
                                         DecodeCase{"BeqzIsBeq", 0x10800003, InstrId::beq},
                                         DecodeCase{"BnezIsBne", 0x14800003, InstrId::bne},
                                         DecodeCase{"MoveIsAddu", 0x00a02021, InstrId::addu},
                                         DecodeCase{"MoveIsOr", 0x00a02025, InstrId::or_},
                                         DecodeCase{"MoveIsDaddu", 0x00a0202d, InstrId::daddu},
                                         DecodeCase{"NotIsNor", 0x00a02027, InstrId::nor},
                                         DecodeCase{"BalIsBgezal", 0x04110003, InstrId::bgezal},
                                         DecodeCase{"ZeroIsNop", 0x00000000, InstrId::nop}),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(ConfigureInstructionDecoder, LeavesBAndNeguAsTheyWere) {
    mipsdecoder::PseudoForms forms;
    forms.b = false;
    forms.negu = false;
    mipsdecoder::set_pseudo_forms(forms);
    Recompiler::configure_instruction_decoder();
    EXPECT_FALSE(mipsdecoder::pseudo_forms().b);
    EXPECT_FALSE(mipsdecoder::pseudo_forms().negu);
    EXPECT_EQ(Instruction(0x10000003, 0).id(), InstrId::beq);
}

} // namespace
