// The frame state's own operations: construction, RDRAM access, the MI
// interrupts, the display-list return stack and the per-frame settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "state_fixture.h"

namespace {

using frame_test::StateTest;

TEST_F(StateTest, ConstructionMarksEveryAttributeChanged) {
    EXPECT_EQ(state->changeMask.changedMask, 0x0FFFFFFFu);
    EXPECT_EQ(state->drawCall.changeMask, 0u);
    EXPECT_TRUE(state->ramWritesCheckPending);
    EXPECT_EQ(state->drawCall.minWorldTransformIndex, 0xFFFF);
    EXPECT_EQ(state->drawCall.rectLeftOrigin, 0x800);
    EXPECT_TRUE(state->drawCall.scissor.isNull());
}

TEST_F(StateTest, ResetDrawCallKeepsKeyAndConvertButClearsColours) {
    state->drawCall.rdpParams.convertK[2] = 77;
    state->drawCall.rdpParams.keyScale = {1.0f, 2.0f, 3.0f};
    state->drawCall.rdpParams.envColor = {0.5f, 0.5f, 0.5f, 0.5f};
    state->drawCall.vertexTestIndex = 9;
    state->drawCall.triangleCount = 4;
    state->changeMask.clearChanges();
    state->resetDrawCall();
    EXPECT_EQ(state->drawCall.rdpParams.convertK[2], 77);
    EXPECT_EQ(state->drawCall.rdpParams.keyScale.y, 2.0f);
    EXPECT_EQ(state->drawCall.vertexTestIndex, 9u);
    EXPECT_EQ(state->drawCall.rdpParams.envColor.x, 0.0f);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(state->changeMask.changedMask, 0x0FFFFFFFu);
}

TEST_F(StateTest, PopDisplayListOnEmptyStackEndsTheList) {
    EXPECT_EQ(state->popDisplayList(), nullptr);
    uint8_t* first = rdram.data() + 0x100;
    uint8_t* second = rdram.data() + 0x200;
    state->pushDisplayList(first);
    state->pushDisplayList(second);
    EXPECT_EQ(state->popDisplayList(), second);
    EXPECT_EQ(state->popDisplayList(), first);
    EXPECT_EQ(state->popDisplayList(), nullptr);
}

uint32_t interruptCalls = 0;
void countInterrupt() {
    interruptCalls++;
}

TEST(StateInterrupts, EachRaiseSetsOnlyItsBitAndCallsBack) {
    std::vector<uint8_t> rdram(64);
    uint32_t mi = 0x0C;
    interruptCalls = 0;
    Prism::State state(rdram.data(), rdram.size(), &mi, countInterrupt);
    state.raiseDPInterrupt();
    EXPECT_EQ(mi, 0x0Cu | 0x20u);
    EXPECT_EQ(interruptCalls, 1u);
    mi = 0x0C;
    state.raiseSPInterrupt();
    EXPECT_EQ(mi, 0x0Cu | 0x01u);
    EXPECT_EQ(interruptCalls, 2u);
}

TEST_F(StateTest, MultisamplingIndexFollowsSampleCount) {
    struct Case {
        uint32_t samples;
        uint32_t index;
    };
    // A count other than 1, 2, 4 or 8 keeps the previous index.
    const Case cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 3}, {16, 3}, {0, 3}, {4, 2}, {6, 2}};
    for (const Case& c : cases) {
        state->updateMultisamplingIndex(c.samples);
        EXPECT_EQ(state->multisamplingIndex, c.index) << c.samples << " samples";
    }
}

TEST_F(StateTest, SetupTakesMultisamplingFromTheUserConfiguration) {
    userConfig.antialiasing = Prism::Antialiasing::MSAA8X;
    Prism::StateExternals externals = state->externals;
    state->setup(externals);
    EXPECT_EQ(state->multisamplingIndex, 3u);
}

TEST_F(StateTest, ResetExtendedStateRestoresDefaultsWithoutAnyCommand) {
    state->resetExtendedState();
    EXPECT_EQ(state->extendedRefreshRate, 0xFFFF);
    EXPECT_EQ(state->renderToRAMOverride, 255);
    EXPECT_EQ(state->vertexTestActive, 0);
    EXPECT_EQ(state->extendedFactor, 1.0f);
    EXPECT_FALSE(state->extendedRAMAddressing);
}

TEST_F(StateTest, ResetExtendedStateUndoesEverySetter) {
    state->setRefreshRate(30);
    state->setRenderToRAMOverride(1);
    state->setExtendedFactor(2.5f);
    state->setExtendedRAMAddressing(true);
    state->vertexTestActive = 1;
    state->rsp->viewportOrigin = 0;
    state->rsp->modelViewGroupStack.resize(5);
    state->rdp->scissorAlignment.leftOrigin = 0;
    state->rdp->rectangleAlignment.rightBound = 7;
    state->resetExtendedState();
    EXPECT_EQ(state->extendedRefreshRate, 0xFFFF);
    EXPECT_EQ(state->renderToRAMOverride, 255);
    EXPECT_EQ(state->vertexTestActive, 0);
    EXPECT_EQ(state->extendedFactor, 1.0f);
    EXPECT_FALSE(state->extendedRAMAddressing);
    EXPECT_EQ(state->rsp->viewportOrigin, 0x800);
    EXPECT_EQ(state->rsp->modelViewGroupStack.size(), 1u);
    EXPECT_EQ(state->rdp->scissorAlignment.leftOrigin, 0x800);
    EXPECT_EQ(state->rdp->rectangleAlignment.rightBound, INT32_MAX);
}

TEST_F(StateTest, ExtendedGBIOpcodeGoesToTheInterpreter) {
    state->enableExtendedGBI(0xDD);
    EXPECT_EQ(interpreter.extendedOpcode, 0xDD);
    state->disableExtendedGBI();
    EXPECT_EQ(interpreter.extendedOpcode, 0);
}

TEST_F(StateTest, FromRDRAMRefusesEveryRegionThatLeavesRDRAM) {
    struct Case {
        uint32_t address;
        uint64_t size;
        bool inside;
    };
    const uint64_t end = RDRAMSize;
    const Case cases[] = {
        {0, 8, true},
        {0, end, true},
        {uint32_t(end - 8), 8, true},
        // An empty region at the end reads nothing.
        {uint32_t(end), 0, true},
        {uint32_t(end - 8), 9, false},
        {uint32_t(end), 1, false},
        {0, end + 1, false},
        {0x00800000, 4, false},
        {0xFFFFFFFF, 1, false},
        // Would wrap to a small end in 32 bits.
        {0xFFFFFFF8, 16, false},
        // Would wrap in 64 bits.
        {8, std::numeric_limits<uint64_t>::max(), false},
        {8, std::numeric_limits<uint64_t>::max() - 7, false},
    };
    for (const Case& c : cases) {
        uint8_t* host = state->fromRDRAM(c.address, c.size);
        if (c.inside) {
            EXPECT_EQ(host, rdram.data() + c.address) << std::hex << c.address << " + " << c.size;
        } else {
            EXPECT_EQ(host, nullptr) << std::hex << c.address << " + " << c.size;
        }
    }
}

TEST_F(StateTest, InRDRAMTellsWhetherAHostRegionLiesInside) {
    const uint8_t* base = rdram.data();
    EXPECT_TRUE(state->inRDRAM(base, RDRAMSize));
    EXPECT_TRUE(state->inRDRAM(base + RDRAMSize - 8, 8));
    EXPECT_FALSE(state->inRDRAM(base + RDRAMSize - 8, 16));
    EXPECT_FALSE(state->inRDRAM(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) - 8), 8));
    EXPECT_FALSE(state->inRDRAM(base + RDRAMSize, 1));
    EXPECT_FALSE(state->inRDRAM(base + 8, std::numeric_limits<uint64_t>::max()));
}

} // namespace
