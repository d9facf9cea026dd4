// The menu screens' sprites: the slide-in set, the menu items that grow while
// selected, and their palette copies.
#include "match/match_fixture.h"
#include "scenes/scene_framework.h"

namespace zbc::test {
namespace {

using SlideLog = std::vector<std::string>;

constexpr uint32_t queue_pair_at = 0x80040C08, slide_palettes_at = 0x80040C74, slide_setup_at = 0x80040CDC;
constexpr uint32_t slide_update_at = 0x80040EC4, slide_run_at = 0x800410A8, menu_item_at = 0x800414C0;
constexpr uint32_t menu_palettes_at = 0x800440C4;

constexpr uint32_t slide_object(uint32_t k) { return 0x801D8590 + 52 * k; }
constexpr uint32_t slide_entry(uint32_t k) { return slide_object(k) + 0x0C; }
constexpr uint32_t menu_choice = 0x801D7B76;

std::string hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", v);
    return text;
}

class SlideSprites : public GameTest {
protected:
    CallLog log{rdram()};

    SlideSprites() {
        // Selector k: pair (k + 1, 60 + k), pair bank b = 20 + b; target (100 + 10k, 40 + k).
        for (uint32_t k = 0; k < 8; k++) {
            mem.set_u8(0x800890F0 + 2 * k, (uint8_t)(k + 1));
            mem.set_u8(0x800890F1 + 2 * k, (uint8_t)(60 + k));
            mem.set_u8(0x800870EC + k, (uint8_t)(20 + k));
            mem.set_u32(0x80089134 + 8 * k, 100 + 10 * k);
            mem.set_u32(0x80089138 + 8 * k, 40 + k);
        }
        mem.set_u8(0x800870EC + 8, 28);
    }
    int32_t x(uint32_t k) { return mem.s32(slide_entry(k) + 0x08); }
    void spy_queueing() {
        log.spy(0x80053234, "sprite_set_image", 3);
        log.spy(0x80053254, "sprite_load_image", 3);
        log.spy(0x80051C7C, "drawlist_push", 1);
    }
    void sprite(uint32_t k, uint8_t state, uint8_t image_sel) {
        mem.set_u8(slide_object(k), 1);
        mem.set_u8(slide_object(k) + 1, state);
        mem.set_u8(slide_object(k) + 2, image_sel);
    }
};

TEST_F(SlideSprites, SetUpGivesImagesOrFiguresAndTheirPalettes) {
    log.spy(0x8005334C, "palette_copy", 3);
    GuestTable(rdram(), 0x8008911C + 6 * 3).u8(0).u8(4).u8(6).u8(1);
    mem.set_u8(0x80089118 + 3, 3);
    mem.set_u32(0x8008B3C4 + 4 * 3, 0x80381000);
    mem.set_u8(0x8008B3D4 + 3, 5);
    mem.set_u8(slide_object(0) + 1, 1);
    mem.set_u32(slide_entry(0) + 0x08, 99);
    call(slide_setup_at, {3});
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(mem.u8(slide_object(k)), 1);
        EXPECT_EQ(mem.u8(slide_object(k) + 1), 0);
        EXPECT_EQ(mem.u8(slide_object(k) + 5), 0);
        EXPECT_EQ(mem.u8(slide_object(k) + 6), 0);
    }
    EXPECT_EQ(mem.u8(slide_object(1) + 2), 6);
    EXPECT_EQ(x(0), 0);
    EXPECT_EQ(mem.u8(slide_object(3)), 0);

    GuestTable(rdram(), 0x8008911C + 6 * 1).u8(1).u8(9).u8(11);
    mem.set_u8(0x80089118 + 1, 2);
    mem.set_u32(0x80089CB0, 0x80382000);
    call(slide_setup_at, {1});
    EXPECT_EQ(mem.u8(slide_object(1) + 2), 2);
    EXPECT_EQ(mem.u8(slide_object(1) + 5), 1);
    EXPECT_EQ(mem.u8(slide_object(1) + 6), 11);
    EXPECT_EQ(log.take(), (SlideLog{"palette_copy(80381000, 801CCDB0, 5)", "palette_copy(80382000, 801CCDB0, 7)"}));
}

TEST_F(SlideSprites, ASlideStopsWithinEightPixelsOfItsTarget) {
    spy_queueing();
    sprite(0, 0, 3);
    int frames = 0;
    int32_t last = 0;
    do {
        last = x(0);
        call(slide_update_at, {slide_object(0), 0, 2});
        frames++;
    } while (x(0) != last && frames < 200);
    EXPECT_EQ(x(0), 130 + 8);
    EXPECT_EQ(frames, 67);
    EXPECT_EQ(mem.s32(slide_entry(0) + 0x0C), 43 + 44);
    const struct {
        int32_t from, to;
    } cases[] = {{130 + 9, 130 + 4}, {130 + 8, 130 + 8}, {130 + 3, 130 + 3}, {130 - 20, 130 - 20}};
    for (const auto& c : cases) {
        mem.set_u32(slide_entry(0) + 0x08, (uint32_t)c.from);
        call(slide_update_at, {slide_object(0), 0, 2});
        EXPECT_EQ(x(0), c.to) << c.from;
    }
}

TEST_F(SlideSprites, SetTwoStreamsEveryFrameTheOthersLoadOnceIntoConsecutiveSlots) {
    spy_queueing();
    sprite(2, 0, 1);
    call(slide_update_at, {slide_object(2), 2, 2});
    call(slide_update_at, {slide_object(2), 2, 2});
    EXPECT_EQ(log.take(), (SlideLog{"sprite_set_image(" + hex8(slide_entry(2)) + ", 22, 61)",
                                    "drawlist_push(" + hex8(slide_entry(2)) + ")",
                                    "sprite_set_image(" + hex8(slide_entry(2)) + ", 22, 61)",
                                    "drawlist_push(" + hex8(slide_entry(2)) + ")"}));
    EXPECT_EQ(mem.u32(slide_entry(2) + 0x18), 0u);

    const struct {
        uint8_t b0, b1;
        uint32_t image_ram;
    } cases[] = {{3, 4, 0x80173A40 + 0x810 * 7}, {100, 100, 0x80173A40 - 0x810 * 56}};
    for (const auto& c : cases) {
        mem.set_u8(0x800891CC + 5 * 4, c.b0);
        mem.set_u8(0x800891CC + 5 * 4 + 1, c.b1);
        mem.set_u8(0x800891CC + 5 * 4 + 2, 77);
        sprite(2, 0, 1);
        call(slide_update_at, {slide_object(2), 2, 4});
        call(slide_update_at, {slide_object(2), 2, 4});
        EXPECT_EQ(mem.u32(slide_entry(2) + 0x1C), c.image_ram);
        EXPECT_EQ(mem.u32(slide_entry(2) + 0x18), 1u);
        EXPECT_EQ(log.take(), (SlideLog{"sprite_load_image(" + hex8(slide_entry(2)) + ", 22, 61)",
                                        "drawlist_push(" + hex8(slide_entry(2)) + ")",
                                        "drawlist_push(" + hex8(slide_entry(2)) + ")"}));
    }
}

TEST_F(SlideSprites, RunUpdatesTheSetsSpritesAndQueuePairPushes) {
    log.spy(slide_update_at, "slide_sprite_update", 3);
    mem.set_u8(0x80089118 + 5, 2);
    call(slide_run_at, {5});
    EXPECT_EQ(log.take(), (SlideLog{"slide_sprite_update(" + hex8(slide_object(0)) + ", 0, 5)",
                                    "slide_sprite_update(" + hex8(slide_object(1)) + ", 1, 5)"}));
    spy_queueing();
    sprite(4, 1, 7);
    call(queue_pair_at, {slide_object(4), 0x102});
    call(queue_pair_at, {slide_object(4), 0});
    EXPECT_EQ(log.take(), (SlideLog{"sprite_set_image(" + hex8(slide_entry(4)) + ", 28, 67)",
                                    "drawlist_push(" + hex8(slide_entry(4)) + ")",
                                    "drawlist_push(" + hex8(slide_entry(4)) + ")"}));
}

class MenuItems : public SlideSprites {
protected:
    MenuItems() {
        spy_queueing();
        set_double(0x800ADB38, 1.5);
        set_double(0x800ADB40, 0.25);
        set_double(0x800ADB48, 1.25);
        set_double(0x800ADB50, 0.125);
        set_double(0x800ADB58, 1.0);
        set_double(0x800ADB60, 0.375);
    }
    void set_double(uint32_t at, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mem.set_u64(at, bits);
    }
    void item(uint32_t k, uint8_t kind) {
        sprite(k, 0, 1);
        mem.set_u8(slide_object(k) + 6, kind);
        mem.set_f32(slide_entry(k) + 0x10, 1.0f);
        mem.set_f32(slide_entry(k) + 0x14, 1.0f);
    }
    std::vector<float> scales(uint32_t k, int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; i++) {
            call(menu_item_at, {slide_object(k)});
            out.push_back(mem.f32(slide_entry(k) + 0x10));
            EXPECT_EQ(mem.f32(slide_entry(k) + 0x14), out.back());
        }
        return out;
    }
};

TEST_F(MenuItems, ItemsGrowWhileSelectedAndShrinkBackWithinOneStepOfTheirLimits) {
    item(0, 2);
    item(1, 3);
    mem.set_u16(menu_choice, 0);
    EXPECT_EQ(scales(0, 4), (std::vector<float>{1.25f, 1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(scales(1, 2), (std::vector<float>{1.0f, 1.0f}));
    mem.set_u16(menu_choice, 1);
    EXPECT_EQ(scales(0, 3), (std::vector<float>{1.125f, 0.75f, 0.75f}));
    EXPECT_EQ(scales(1, 4), (std::vector<float>{1.125f, 1.25f, 1.25f, 1.25f}));
    // A grow that overshoots stops after its one step.
    mem.set_f32(slide_entry(1) + 0x10, 1.2f);
    mem.set_f32(slide_entry(1) + 0x14, 1.2f);
    EXPECT_EQ(scales(1, 2), (std::vector<float>{1.325f, 1.325f}));
    // The choice is a halfword: a one in its high byte chooses neither item.
    mem.set_u16(menu_choice, 0x0100);
    item(0, 2);
    EXPECT_EQ(scales(0, 1), std::vector<float>{1.0f});
    // Other kinds stay at their natural size.
    item(2, 5);
    mem.set_f32(slide_entry(2) + 0x10, 2.0f);
    EXPECT_EQ(scales(2, 1), std::vector<float>{1.0f});
}

TEST_F(MenuItems, ItemsSlideOutInPhaseThreeUnlessHeldAndDrawTheirIndexImage) {
    item(0, 5);
    mem.set_u8(slide_object(0) + 3, 9);
    mem.set_u16(slide_entry(0) + 0x04, 1);
    mem.set_u32(slide_entry(0) + 0x08, 10);
    mem.set_u8(0x800870F0 + 1, 33);
    log.take();
    call(menu_item_at, {slide_object(0)});
    EXPECT_EQ(x(0), 10);
    EXPECT_EQ(mem.u16(slide_entry(0) + 0x04), 0);
    EXPECT_EQ(log.take(), (SlideLog{"sprite_set_image(" + hex8(slide_entry(0)) + ", 33, 9)",
                                    "drawlist_push(" + hex8(slide_entry(0)) + ")"}));
    mem.set_u8(0x801D7B71, 3);
    std::vector<int32_t> xs;
    for (int i = 0; i < 21; i++) {
        call(menu_item_at, {slide_object(0)});
        xs.push_back(x(0));
    }
    EXPECT_EQ(xs.front(), 4);
    EXPECT_EQ(xs[17], -98);
    EXPECT_EQ(xs[18], -104);
    EXPECT_EQ(xs.back(), -104);
    for (int32_t from : {-99, -100}) {
        mem.set_u32(slide_entry(0) + 0x08, (uint32_t)from);
        call(menu_item_at, {slide_object(0)});
        EXPECT_EQ(x(0), from == -99 ? -105 : -100);
    }
    mem.set_u32(slide_entry(0) + 0x08, 10);
    mem.set_u8(0x800DB050, 1);
    call(menu_item_at, {slide_object(0)});
    EXPECT_EQ(x(0), 10);
}

TEST_F(SlideSprites, PaletteRoutinesCopyWholePalettesIntoSlotZero) {
    // Fixture palettes: colour j of palette p is 0x1000 p + j, in three sets.
    auto plant = [this](uint32_t at, uint32_t count, uint16_t base) {
        for (uint32_t p = 0; p < count; p++) {
            for (uint32_t j = 0; j < 16; j++) {
                mem.set_u16(at + 32 * p + 2 * j, (uint16_t)(base + 0x100 * p + j));
            }
        }
    };
    auto slots = [this](uint32_t count) {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < 16 * count; i++) {
            out.push_back(mem.u16(0x801CCDB0 + 2 * i));
        }
        return out;
    };
    auto expected = [](uint32_t count, uint16_t base, uint32_t total) {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < 16 * total; i++) {
            out.push_back(i < 16 * count ? (uint16_t)(base + 0x100 * (i / 16) + i % 16) : 0xEEEE);
        }
        return out;
    };
    auto clear = [this] {
        for (uint32_t i = 0; i < 16 * 8; i++) {
            mem.set_u16(0x801CCDB0 + 2 * i, 0xEEEE);
        }
    };
    plant(0x80381000, 8, 0x1000);
    plant(0x80382000, 8, 0x2000);
    plant(0x80383000, 8, 0x3000);
    mem.set_u32(0x8008B3C4 + 4 * 2, 0x80381000);
    mem.set_u8(0x8008B3D4 + 2, 3);
    mem.set_u32(0x80089CB0, 0x80382000);
    mem.set_u32(0x80089C98 + 4 * 5, 0x80383000);

    clear();
    call(slide_palettes_at, {0x100, 2});
    EXPECT_EQ(slots(8), expected(3, 0x1000, 8));
    clear();
    call(slide_palettes_at, {1, 2});
    EXPECT_EQ(slots(8), expected(7, 0x2000, 8));
    clear();
    call(menu_palettes_at, {0xFF05});
    EXPECT_EQ(slots(8), expected(7, 0x3000, 8));
}

} // namespace
} // namespace zbc::test
