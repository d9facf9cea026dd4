// The RSP task runner: what the microcode finds in DMEM, how its exit is
// judged, and the vector unit's tables.
#include <array>

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "recomp/rsp_runner.h"
#include "rsp/dmem.h"

namespace {

using namespace zbc::test;

constexpr uint32_t task_address = 0x80300000;
constexpr uint32_t ucode_data = 0x80310000;

struct MicrocodeRun {
    int calls = 0;
    uint32_t ucode_addr = 0;
    uint32_t dmem_task_type = 0;
    uint32_t dmem_data_ptr = 0;
    std::array<uint8_t, 16> dmem_start{};
    uint8_t dmem_last_data_byte = 0;
    int exit_reason = 1;
};
MicrocodeRun microcode_run;

int fake_microcode(uint8_t*, uint32_t ucode_addr) {
    microcode_run.calls++;
    microcode_run.ucode_addr = ucode_addr;
    microcode_run.dmem_task_type = rsp::dmem_read_u32(0xFC0);
    microcode_run.dmem_data_ptr = rsp::dmem_read_u32(0xFF0);
    for (uint32_t i = 0; i < 16; i++) {
        microcode_run.dmem_start[i] = rsp::dmem_read_u8(i);
    }
    microcode_run.dmem_last_data_byte = rsp::dmem_read_u8(0xF7F);
    return microcode_run.exit_reason;
}

recomp::RspUcodeFunc* audio_only(const oslayer::OSTask* task) {
    return task->type == oslayer::task_type_audio ? fake_microcode : nullptr;
}

class RspRunner : public GuestTest {
protected:
    RspRunner() {
        microcode_run = {};
        recomp::set_rsp_callbacks({audio_only});
        for (uint32_t i = 0; i < 0x1000; i++) {
            mem.set_u8(ucode_data + i, (uint8_t)(i * 3 + 5));
        }
    }

    const oslayer::OSTask* task(uint32_t type, uint32_t data_address) {
        mem.fill(task_address, 64, 0);
        mem.set_u32(task_address + 0x00, type);
        mem.set_u32(task_address + 0x10, 0x8006D570);
        mem.set_u32(task_address + 0x18, data_address);
        mem.set_u32(task_address + 0x30, 0x80123450);
        return oslayer::guest_record<oslayer::OSTask>(rdram(), task_address);
    }
};

TEST_F(RspRunner, TheMicrocodeStartsWithTheTaskAtFC0AndItsDataAtZero) {
    EXPECT_TRUE(recomp::run_rsp_task(rdram(), task(2, ucode_data)));
    EXPECT_EQ(microcode_run.calls, 1);
    EXPECT_EQ(microcode_run.ucode_addr, 0x8006D570u);
    EXPECT_EQ(microcode_run.dmem_task_type, 2u);
    EXPECT_EQ(microcode_run.dmem_data_ptr, 0x80123450u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(microcode_run.dmem_start[i], (uint8_t)(i * 3 + 5)) << i;
    }
    EXPECT_EQ(microcode_run.dmem_last_data_byte, (uint8_t)(0xF7F * 3 + 5));
}

TEST_F(RspRunner, DataAddressLosesItsLowThreeBitsAndItsTopByte) {
    // 0x00310007 in any segment reads from 0x80310000.
    EXPECT_TRUE(recomp::run_rsp_task(rdram(), task(2, 0x12310007)));
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(microcode_run.dmem_start[i], (uint8_t)(i * 3 + 5)) << i;
    }
}

TEST_F(RspRunner, ATypeWithoutMicrocodeIsReportedAndFails) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(recomp::run_rsp_task(rdram(), task(7, ucode_data)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");
    EXPECT_EQ(microcode_run.calls, 0);
}

TEST_F(RspRunner, AnAbnormalExitIsReportedAndFails) {
    microcode_run.exit_reason = 3;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(recomp::run_rsp_task(rdram(), task(2, ucode_data)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
}

TEST(RspTables, ReciprocalAndInverseSquareRootEntries) {
    recomp::init_rsp_tables();
    const auto& reciprocal = recomp::rsp_reciprocal_table();
    const auto& inverse_sqrt = recomp::rsp_inverse_sqrt_table();
    EXPECT_EQ(reciprocal[0], 0xFFFF);
    EXPECT_EQ(reciprocal[1], 0xFF00);
    EXPECT_EQ(reciprocal[2], 0xFE01);
    EXPECT_EQ(reciprocal[511], 0x0040);
    EXPECT_EQ(inverse_sqrt[0], 0x6A09);
    EXPECT_EQ(inverse_sqrt[1], 0xFFFF);
    EXPECT_EQ(inverse_sqrt[2], 0x6955);
    EXPECT_EQ(inverse_sqrt[511], 0x6A64);
}

} // namespace
