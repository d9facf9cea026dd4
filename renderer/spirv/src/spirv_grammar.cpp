#define SPV_ENABLE_UTILITY_CODE
#include "spirv_grammar.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace Prism {

namespace {

using Layout = SpirvShader::OperandLayout;
constexpr uint32_t All = SpirvShader::All;

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

constexpr OpcodeName opcodeNames[] = {
#include "spirv_opcode_names.inc"
};

// Every opcode the parser accepts is below this.
constexpr uint32_t tableSize = spv::OpCopyLogical + 1;

struct OpcodeFacts {
    bool supported = false;
    bool hasLayout = false;
    Layout layout{};
    uint32_t minimumWordCount = 1;
};

using FactTable = std::array<OpcodeFacts, tableSize>;

void setLayout(FactTable& table, uint32_t opcode, Layout layout) {
    table[opcode].hasLayout = true;
    table[opcode].layout = layout;
}

void setLayoutRange(FactTable& table, uint32_t first, uint32_t last, Layout layout) {
    for (uint32_t opcode = first; opcode <= last; opcode++) {
        setLayout(table, opcode, layout);
    }
}

void setSupportedRange(FactTable& table, uint32_t first, uint32_t last) {
    for (uint32_t opcode = first; opcode <= last; opcode++) {
        table[opcode].supported = true;
    }
}

FactTable buildFacts() {
    FactTable table{};

    for (uint32_t opcode : {spv::OpExecutionMode, spv::OpDecorate, spv::OpMemberDecorate, spv::OpBranchConditional,
                            spv::OpSwitch, spv::OpReturnValue}) {
        setLayout(table, opcode, {1, 1});
    }
    setLayout(table, spv::OpStore, {1, 2});
    for (uint32_t opcode : {spv::OpTypeVector, spv::OpTypeImage, spv::OpTypeSampledImage, spv::OpTypeRuntimeArray}) {
        setLayout(table, opcode, {2, 1});
    }
    setLayout(table, spv::OpTypeArray, {2, 2});
    setLayout(table, spv::OpTypeStruct, {2, All});
    setLayout(table, spv::OpTypeFunction, {2, All});
    for (uint32_t opcode :
         {spv::OpTypePointer, spv::OpLoad, spv::OpCompositeExtract, spv::OpCopyObject, spv::OpTranspose, spv::OpImage,
          spv::OpImageQueryLevels, spv::OpConvertFToU, spv::OpConvertFToS, spv::OpConvertSToF, spv::OpConvertUToF,
          spv::OpBitcast, spv::OpSNegate, spv::OpFNegate, spv::OpAny, spv::OpAll, spv::OpLogicalNot, spv::OpNot,
          spv::OpBitReverse, spv::OpBitCount, spv::OpDPdx, spv::OpDPdy, spv::OpFwidth, spv::OpCopyLogical}) {
        setLayout(table, opcode, {3, 1});
    }
    for (uint32_t opcode : {spv::OpVectorShuffle, spv::OpCompositeInsert, spv::OpSampledImage, spv::OpImageQuerySizeLod,
                            spv::OpLogicalEqual, spv::OpLogicalNotEqual, spv::OpLogicalOr, spv::OpLogicalAnd}) {
        setLayout(table, opcode, {3, 2});
    }
    setLayoutRange(table, spv::OpIAdd, spv::OpSMulExtended, {3, 2});
    setLayoutRange(table, spv::OpIEqual, spv::OpFUnordGreaterThanEqual, {3, 2});
    setLayoutRange(table, spv::OpShiftRightLogical, spv::OpBitwiseAnd, {3, 2});
    for (uint32_t opcode : {spv::OpSelect, spv::OpBitFieldSExtract, spv::OpBitFieldUExtract}) {
        setLayout(table, opcode, {3, 3});
    }
    setLayout(table, spv::OpBitFieldInsert, {3, 4});
    for (uint32_t opcode : {spv::OpConstantComposite, spv::OpFunctionCall, spv::OpAccessChain, spv::OpCompositeConstruct}) {
        setLayout(table, opcode, {3, All});
    }
    setLayout(table, spv::OpFunction, {4, 1});
    setLayout(table, spv::OpVariable, {4, 1});
    setLayout(table, spv::OpExtInst, {3, All, 1, 1});
    setLayout(table, spv::OpEntryPoint, {2, All, 1, 1, true});
    for (uint32_t opcode : {spv::OpImageSampleImplicitLod, spv::OpImageSampleExplicitLod, spv::OpImageSampleProjImplicitLod,
                            spv::OpImageSampleProjExplicitLod, spv::OpImageFetch, spv::OpImageRead}) {
        setLayout(table, opcode, {3, All, 1, 2});
    }
    for (uint32_t opcode : {spv::OpImageSampleDrefImplicitLod, spv::OpImageSampleDrefExplicitLod,
                            spv::OpImageSampleProjDrefImplicitLod, spv::OpImageSampleProjDrefExplicitLod,
                            spv::OpImageGather, spv::OpImageDrefGather}) {
        setLayout(table, opcode, {3, All, 1, 3});
    }
    setLayout(table, spv::OpImageWrite, {1, All, 1, 3});
    setLayout(table, spv::OpPhi, {3, All, 2});

    for (uint32_t opcode :
         {spv::OpUndef, spv::OpSource, spv::OpName, spv::OpMemberName, spv::OpExtension, spv::OpExtInstImport,
          spv::OpExtInst, spv::OpMemoryModel, spv::OpEntryPoint, spv::OpExecutionMode, spv::OpCapability,
          spv::OpTypeVoid, spv::OpTypeBool, spv::OpTypeInt, spv::OpTypeFloat, spv::OpTypeVector, spv::OpTypeMatrix,
          spv::OpTypeImage, spv::OpTypeSampler, spv::OpTypeSampledImage, spv::OpTypeArray, spv::OpTypeRuntimeArray,
          spv::OpTypeStruct, spv::OpTypePointer, spv::OpTypeFunction, spv::OpConstantTrue, spv::OpConstantFalse,
          spv::OpConstant, spv::OpConstantComposite, spv::OpConstantNull, spv::OpSpecConstant, spv::OpFunction,
          spv::OpFunctionParameter, spv::OpFunctionEnd, spv::OpFunctionCall, spv::OpVariable, spv::OpLoad, spv::OpStore,
          spv::OpAccessChain, spv::OpDecorate, spv::OpMemberDecorate, spv::OpVectorShuffle, spv::OpCompositeConstruct,
          spv::OpCompositeExtract, spv::OpCompositeInsert, spv::OpCopyObject, spv::OpTranspose, spv::OpSampledImage,
          spv::OpImageQuerySizeLod, spv::OpImageQueryLevels, spv::OpConvertFToU, spv::OpConvertFToS,
          spv::OpConvertSToF, spv::OpConvertUToF, spv::OpBitcast, spv::OpSNegate, spv::OpFNegate, spv::OpAny,
          spv::OpAll, spv::OpDPdx, spv::OpDPdy, spv::OpFwidth, spv::OpPhi, spv::OpLoopMerge, spv::OpSelectionMerge,
          spv::OpLabel, spv::OpBranch, spv::OpBranchConditional, spv::OpSwitch, spv::OpKill, spv::OpReturn,
          spv::OpReturnValue, spv::OpUnreachable, spv::OpCopyLogical}) {
        table[opcode].supported = true;
    }
    setSupportedRange(table, spv::OpImageSampleImplicitLod, spv::OpImage);
    setSupportedRange(table, spv::OpIAdd, spv::OpSMulExtended);
    setSupportedRange(table, spv::OpLogicalEqual, spv::OpFUnordGreaterThanEqual);
    setSupportedRange(table, spv::OpShiftRightLogical, spv::OpBitCount);

    for (uint32_t opcode = 0; opcode < tableSize; opcode++) {
        OpcodeFacts& facts = table[opcode];
        bool hasResult = false;
        bool hasResultType = false;
        spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
        facts.minimumWordCount = 1 + uint32_t(hasResult) + uint32_t(hasResultType);
        // A fixed count of operands is read in full; an OpVariable's
        // initializer is optional.
        if (facts.hasLayout && facts.layout.count != All && opcode != spv::OpVariable) {
            uint32_t last = facts.layout.first + (facts.layout.count - 1) * facts.layout.step;
            facts.minimumWordCount = std::max(facts.minimumWordCount, last + 1);
        }
    }
    // Fixed literal words and labels that are read by position.
    table[spv::OpTypeInt].minimumWordCount = 4;
    table[spv::OpConstant].minimumWordCount = 4;
    table[spv::OpDecorate].minimumWordCount = 3;
    table[spv::OpMemberDecorate].minimumWordCount = 4;
    table[spv::OpBranch].minimumWordCount = 2;
    table[spv::OpSelectionMerge].minimumWordCount = 3;
    table[spv::OpLoopMerge].minimumWordCount = 4;
    table[spv::OpBranchConditional].minimumWordCount = 4;
    table[spv::OpSwitch].minimumWordCount = 3;
    return table;
}

const FactTable& facts() {
    static const FactTable table = buildFacts();
    return table;
}

} // namespace

SpirvResultFlags spirvResultFlags(uint32_t opcode) {
    bool hasResult = false;
    bool hasResultType = false;
    spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
    return {hasResult, hasResultType};
}

const char* spirvOpcodeName(uint32_t opcode) {
    const OpcodeName* end = std::end(opcodeNames);
    const OpcodeName* found = std::lower_bound(std::begin(opcodeNames), end, opcode,
                                               [](const OpcodeName& entry, uint32_t value) { return entry.opcode < value; });
    return (found != end && found->opcode == opcode) ? found->name : "Unknown";
}

bool spirvOpcodeSupported(uint32_t opcode) {
    return opcode < tableSize && facts()[opcode].supported;
}

const SpirvShader::OperandLayout* spirvOperandLayout(uint32_t opcode) {
    if (opcode >= tableSize || !facts()[opcode].hasLayout) {
        return nullptr;
    }
    return &facts()[opcode].layout;
}

uint32_t spirvMinimumWordCount(uint32_t opcode) {
    if (opcode < tableSize) {
        return facts()[opcode].minimumWordCount;
    }
    SpirvResultFlags flags = spirvResultFlags(opcode);
    return 1 + uint32_t(flags.hasResult) + uint32_t(flags.hasResultType);
}

} // namespace Prism
