// The audio interface and the controllers on recording front-end callbacks.
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "oslayer/audio_input.h"
#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"
#include "os_harness.h"
#include "recomp/guest_memory.h"

namespace {

using namespace zbc::test;

// What the fake front end reports and what it was asked.
struct FrontEnd {
    size_t frames_remaining = 0;
    std::vector<std::pair<const int16_t*, size_t>> queued;
    std::vector<uint32_t> frequencies;
    // Per port: device kind in the low word, accessory kind in the high word.
    uint64_t devices[4] = {};
    bool connected[4] = {};
    uint16_t buttons[4] = {};
    float stick[4][2] = {};
    std::vector<std::pair<int, bool>> rumble;
};
FrontEnd front_end;

void queue_samples(int16_t* samples, size_t count) { front_end.queued.emplace_back(samples, count); }
size_t get_frames_remaining() { return front_end.frames_remaining; }
void set_frequency(uint32_t rate) { front_end.frequencies.push_back(rate); }
bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    if (!front_end.connected[port]) {
        return false;
    }
    *buttons = front_end.buttons[port];
    *x = front_end.stick[port][0];
    *y = front_end.stick[port][1];
    return true;
}
void set_rumble(int port, bool on) { front_end.rumble.emplace_back(port, on); }
uint64_t get_connected_device_info(int port) { return front_end.devices[port]; }

constexpr uint64_t controller = 1;
constexpr uint64_t controller_with_rumble_pak = 1 | (uint64_t)1 << 32;

class AudioInput : public GuestTest {
protected:
    AudioInput() {
        front_end = {};
        register_front_end(true);
    }
    void register_front_end(bool with_callbacks) {
        oslayer::AudioCallbacks audio{};
        oslayer::InputCallbacks input{};
        if (with_callbacks) {
            audio = {queue_samples, get_frames_remaining, set_frequency};
            input = {nullptr, get_input, set_rumble, get_connected_device_info};
        }
        oslayer::set_callbacks({}, {}, audio, input, {}, {}, {}, {});
    }
};

TEST_F(AudioInput, AudioLengthIsTheQueuedBytesLessOneVideoFrame) {
    oslayer::osAiSetFrequency(32000);
    EXPECT_EQ(front_end.frequencies, std::vector<uint32_t>{32000});
    front_end.frames_remaining = 1000;
    EXPECT_EQ(oslayer::osAiGetLength(), 4000u - 533u);
    front_end.frames_remaining = 100;
    EXPECT_EQ(oslayer::osAiGetLength(), 0u);
    register_front_end(false);
    EXPECT_EQ(oslayer::osAiGetLength(), 0u);
}

TEST_F(AudioInput, ABufferOfOneByteQueuesNothingAndByteCountsBecomeSampleCounts) {
    constexpr uint32_t buffer = 0x80300000;
    oslayer::osAiSetNextBuffer(rdram(), buffer, 1);
    EXPECT_TRUE(front_end.queued.empty());
    oslayer::osAiSetNextBuffer(rdram(), buffer, 0x1000);
    ASSERT_EQ(front_end.queued.size(), 1u);
    EXPECT_EQ(front_end.queued[0].second, 0x800u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(front_end.queued[0].first), recomp::guest_host_address(rdram(), buffer));
}

struct StickCase {
    float x, y;
    int8_t stick_x, stick_y;
};

void PrintTo(const StickCase& c, std::ostream* out) { *out << "(" << c.x << ", " << c.y << ")"; }

class StickMapping : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickMapping, LandsOnTheOctagonalGate) {
    oslayer::StickPosition stick = oslayer::map_stick_to_octagon(GetParam().x, GetParam().y);
    EXPECT_EQ(stick.x, GetParam().stick_x);
    EXPECT_EQ(stick.y, GetParam().stick_y);
}

INSTANTIATE_TEST_SUITE_P(Positions, StickMapping,
                         ::testing::Values(StickCase{1.0f, 0.0f, 82, 0}, StickCase{0.5f, 0.0f, 41, 0},
                                           StickCase{1.0f, 1.0f, 69, 69}, StickCase{0.7071f, 0.7071f, 69, 69},
                                           StickCase{-1.0f, -1.0f, -69, -69}, StickCase{0.0f, 0.0f, 0, 0},
                                           StickCase{0.0f, -1.0f, 0, -82}));

TEST_F(AudioInput, ControllerStatusReportsTypeAccessoryAndMissingPorts) {
    constexpr uint32_t status = 0x80300000;
    front_end.devices[0] = controller_with_rumble_pak;
    front_end.devices[2] = controller;
    uint8_t pattern = 0xFF;
    EXPECT_EQ(oslayer::osContInit(rdram(), 0, &pattern, status), 0);
    EXPECT_EQ(pattern, 0b101);
    struct Expected {
        uint16_t type;
        uint8_t status, error;
    };
    const Expected ports[] = {{5, 1, 0}, {0, 0, 8}, {5, 0, 0}, {0, 0, 8}};
    for (uint32_t port = 0; port < 4; port++) {
        EXPECT_EQ(mem.u16(status + 4 * port), ports[port].type) << port;
        EXPECT_EQ(mem.u8(status + 4 * port + 2), ports[port].status) << port;
        EXPECT_EQ(mem.u8(status + 4 * port + 3), ports[port].error) << port;
    }
}

TEST_F(AudioInput, ReadDataFillsTheServedPortsOnly) {
    uint8_t pattern = 0;
    oslayer::osContInit(rdram(), 0, &pattern, 0x80300000);
    front_end.connected[0] = true;
    front_end.buttons[0] = 0x8001;
    front_end.stick[0][0] = 1.0f;
    front_end.connected[1] = true;
    oslayer::osContSetCh(7);
    oslayer::OSContPad pads[4] = {};
    pads[3].errno_ = 0x55;
    oslayer::osContGetReadData(pads);
    EXPECT_EQ(pads[0].button, 0x8001);
    EXPECT_EQ(pads[0].stick_x, 82);
    EXPECT_EQ(pads[0].errno_, 0);
    EXPECT_EQ(pads[1].errno_, 0);
    EXPECT_EQ(pads[2].errno_, 8);
    EXPECT_EQ(pads[3].errno_, 8);

    oslayer::osContSetCh(2);
    pads[2].errno_ = 0x55;
    pads[3].errno_ = 0x55;
    oslayer::osContGetReadData(pads);
    EXPECT_EQ(pads[2].errno_, 0x55);
    EXPECT_EQ(pads[3].errno_, 0x55);
}

TEST_F(AudioInput, RumblePakIsInitialisedAndDrivesSetRumble) {
    constexpr uint32_t pfs = 0x80300000;
    front_end.devices[1] = controller_with_rumble_pak;
    EXPECT_EQ(oslayer::osMotorInit(rdram(), 0x80310000, pfs, 1), 0);
    EXPECT_EQ(mem.u32(pfs + 0x04), 0x80310000u);
    EXPECT_EQ(mem.u32(pfs + 0x08), 1u);
    EXPECT_EQ(mem.u8(pfs + 0x65), 0xFF);
    EXPECT_EQ(oslayer::osMotorStart(rdram(), pfs), 0);
    EXPECT_EQ(oslayer::osMotorStop(rdram(), pfs), 0);
    EXPECT_EQ(oslayer::__osMotorAccess(rdram(), pfs, 3), 0);
    EXPECT_EQ(front_end.rumble, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {1, true}}));
}

TEST_F(AudioInput, MotorInitErrorsAndUninitialisedPaks) {
    constexpr uint32_t pfs = 0x80300000;
    struct Case {
        uint64_t device;
        int32_t result;
    };
    for (Case c : {Case{0, 4}, Case{2, 4}, Case{controller, 1}, Case{controller | (uint64_t)2 << 32, 11}}) {
        front_end.devices[0] = c.device;
        EXPECT_EQ(oslayer::osMotorInit(rdram(), 0, pfs, 0), c.result) << c.device;
        EXPECT_EQ(oslayer::osMotorStart(rdram(), pfs), 5);
    }
    register_front_end(false);
    EXPECT_EQ(oslayer::osMotorInit(rdram(), 0, pfs, 0), 4);
    EXPECT_TRUE(front_end.rumble.empty());
}

// The controllers' completion messages and the audio start-up, on the booted
// layer.
int polls = 0;
void count_poll() { polls++; }

constexpr int32_t event_si = 5;
constexpr uint32_t si_message = 0x77;

class BootedAudioInput : public OsTest {
protected:
    BootedAudioInput() {
        front_end = {};
        os.callbacks.audio = {queue_samples, get_frames_remaining, set_frequency};
        os.callbacks.input = {count_poll, get_input, set_rumble, get_connected_device_info};
    }
    // The queue that gets the SI message; the calls' own queue argument gets
    // nothing.
    uint32_t register_si_queue() {
        uint32_t mq = os.create_queue(4);
        oslayer::osSetEventMesg(rdram(), event_si, mq, si_message);
        return mq;
    }
};

TEST_F(BootedAudioInput, StartReadDataPollsTheInputOnceAndSendsOneSiMessage) {
    os.run_guest_program([&] {
        uint32_t si = register_si_queue();
        uint32_t argument_queue = os.create_queue(4);
        EXPECT_EQ(oslayer::osContStartReadData(argument_queue), 0);
        EXPECT_EQ(polls, 1);
        EXPECT_EQ(os.receive(si), si_message);
        EXPECT_EQ(os.receive(si, 0), std::nullopt);
        EXPECT_EQ(os.receive(argument_queue, 0), std::nullopt);
    });
}

TEST_F(BootedAudioInput, StartQuerySendsOneSiMessageAndGetQueryFillsEachServedPort) {
    constexpr uint32_t status = 0x80300000;
    front_end.devices[0] = controller_with_rumble_pak;
    front_end.devices[2] = controller;
    front_end.devices[3] = 2;
    os.run_guest_program([&] {
        uint32_t si = register_si_queue();
        uint8_t pattern = 0;
        oslayer::osContInit(rdram(), 0, &pattern, 0x80310000);
        EXPECT_EQ(oslayer::osContStartQuery(os.create_queue(4)), 0);
        EXPECT_EQ(polls, 0);
        EXPECT_EQ(os.receive(si), si_message);
        EXPECT_EQ(os.receive(si, 0), std::nullopt);
        oslayer::osContGetQuery(rdram(), status);
    });
    struct Expected {
        uint16_t type;
        uint8_t status, error;
    };
    const Expected ports[] = {{5, 1, 0}, {0, 0, 8}, {5, 0, 0}, {0, 0, 0}};
    for (uint32_t port = 0; port < 4; port++) {
        EXPECT_EQ(recomp::guest_read_u16(rdram(), status + 4 * port), ports[port].type) << port;
        EXPECT_EQ(recomp::guest_read_u8(rdram(), status + 4 * port + 2), ports[port].status) << port;
        EXPECT_EQ(recomp::guest_read_u8(rdram(), status + 4 * port + 3), ports[port].error) << port;
    }
}

TEST_F(BootedAudioInput, GetQueryFillsOnlyTheServedPorts) {
    constexpr uint32_t status = 0x80300000;
    front_end.devices[0] = controller;
    front_end.devices[1] = controller;
    os.run_guest_program([&] {
        oslayer::osContSetCh(1);
        recomp::guest_write_u32(rdram(), status + 4, 0x5555AAAA);
        oslayer::osContGetQuery(rdram(), status);
    });
    EXPECT_EQ(recomp::guest_read_u16(rdram(), status), 5);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), status + 4), 0x5555AAAAu);
}

TEST_F(BootedAudioInput, StartUpSetsTheAudioRateTo48000) {
    // A rate set before the start-up (the callbacks are registered at boot)
    // does not survive it.
    oslayer::osAiSetFrequency(32000);
    front_end.frames_remaining = 1000;
    os.run_guest_program([] {});
    EXPECT_EQ(front_end.frequencies, std::vector<uint32_t>{48000});
    EXPECT_EQ(oslayer::audio_sample_rate(), 48000u);
    EXPECT_EQ(oslayer::osAiGetLength(), 4000u - 800u);
}

} // namespace
