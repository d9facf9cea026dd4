#include "seeds.h"

#include <bit>
#include <cstring>
#include <string>

#include "bps_builder.h"
#include "fuzz_support.h"
#include "lz16_encoder.h"
#include "mips_encoding.h"
#include "replacement_images.h"
#include "recompiler/mod_symbols.h"
#include "rom_builder.h"
#include "symbol_file_fixtures.h"
#include "zbc_spirv_test_shaders_shaders.h"
#include "zip_writer.h"

namespace zbc::test {

namespace {

namespace fs = std::filesystem;

RomBuilder seed_rom() {
    return RomBuilder{0x400, 1}.header_name("ZORVANE FUZZ");
}

void append_word(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back((uint8_t)(word >> shift));
    }
}

void append_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

class SeedFolder {
public:
    SeedFolder(const fs::path& corpus, const char* target) : folder_(corpus / target) {
        fs::create_directories(folder_);
    }
    void add(std::span<const uint8_t> bytes) {
        write_seed((folder_ / ("seed-" + std::to_string(next_++))).string(), bytes);
    }

private:
    fs::path folder_;
    int next_ = 0;
};

void write_rom_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "rom_import");
    for (recomp::RomByteOrder order :
         {recomp::RomByteOrder::big_endian, recomp::RomByteOrder::word_swapped, recomp::RomByteOrder::byte_swapped}) {
        seeds.add(seed_rom().in_byte_order(order));
    }
    seeds.add(seed_rom().resize(0x3FF).big_endian());
    seeds.add(seed_rom().header_name("ANOTHER GAME").big_endian());
    seeds.add(RomBuilder{0x400, 2}.header_name("ZORVANE FUZZ").big_endian());
}

void write_save_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "save_load");
    const struct {
        uint8_t save_type;
        uint8_t as_backup;
        uint32_t offset;
        uint32_t count;
        size_t file_size;
    } cases[] = {
        {1, 0, 0, 512, 512}, {2, 1, 100, 64, 300}, {3, 0, 32760, 16, 40000}, {5, 0, 0xFFFFFFF0, 0x20, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> seed = {c.save_type, c.as_backup};
        append_word(seed, c.offset);
        append_word(seed, c.count);
        for (size_t i = 0; i < c.file_size; i++) {
            seed.push_back((uint8_t)(i * 13 + 7));
        }
        seeds.add(seed);
    }
}

void write_mod_symbol_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "mod_symbols");
    std::vector<uint8_t> file = Recompiler::write_mod_symbols(sample_context());
    for (uint8_t cut : {255, 128}) {
        std::vector<uint8_t> seed = {cut};
        append_bytes(seed, file);
        seeds.add(seed);
    }
}

// Two functions of one relocatable section: address halves, a local call, a
// jump table, and register jumps whose delay slots write their registers.
// With slot_branch the jump table's delay slot holds a branch.
std::vector<uint8_t> walker_seed(bool slot_branch) {
    using Op = MipsOp;
    constexpr uint32_t vram = 0x80000000;
    constexpr int callee = 20;
    const auto at = [](int index) { return vram + 4 * static_cast<uint32_t>(index); };
    std::vector<MipsInstr> code = {
        {.op = Op::addiu, .rs = 29, .rt = 29, .imm = 0xFFE8},
        {.op = Op::sw, .rs = 29, .rt = 31, .imm = 20},
        {.op = Op::lui, .rt = 4},
        {.op = Op::addiu, .rs = 4, .rt = 4},
        {.op = Op::jal, .target = static_cast<int>((at(callee) >> 2) & 0x3FFFFFF)},
        {},
        {.op = Op::sltiu, .rs = 5, .rt = 1, .imm = 3},
        {.op = Op::beq, .rs = 1, .target = 16},
        {.op = Op::sll, .rt = 5, .rd = 10, .sa = 2},
        {.op = Op::lui, .rt = 1},
        {.op = Op::addu, .rs = 1, .rt = 10, .rd = 1},
        {.op = Op::lw, .rs = 1, .rt = 10},
        {.op = Op::jr, .rs = 10},
        slot_branch ? MipsInstr{.op = Op::beq, .target = 17} : MipsInstr{.op = Op::addiu, .rs = 10, .rt = 10, .imm = 4},
        {.op = Op::beq, .target = 17},
        {.op = Op::addiu, .rt = 2, .imm = 1},
        {.op = Op::addiu, .rt = 2, .imm = 2},
        {.op = Op::lw, .rs = 29, .rt = 31, .imm = 20},
        {.op = Op::jr, .rs = 31},
        {.op = Op::addiu, .rs = 29, .rt = 29, .imm = 24},
        {.op = Op::jalr, .rs = 25, .rd = 31},
        {.op = Op::addiu, .rs = 25, .rt = 25, .imm = 8},
        {.op = Op::jr, .rs = 31},
        {},
    };
    const int table = static_cast<int>(code.size());
    // The halves hold the table's linked address, as the relocations say.
    const uint32_t table_vram = at(table);
    for (int half : {2, 9}) {
        code[static_cast<size_t>(half)].imm = static_cast<uint16_t>((table_vram + 0x8000) >> 16);
    }
    for (int half : {3, 11}) {
        code[static_cast<size_t>(half)].imm = static_cast<uint16_t>(table_vram);
    }
    std::vector<uint8_t> image;
    for (size_t i = 0; i < code.size(); i++) {
        append_word(image, encode(code[i], static_cast<int>(i)));
    }
    for (int entry : {14, 16, 17}) {
        append_word(image, at(entry));
    }

    Recompiler::Context context;
    Recompiler::Section& section = context.sections.emplace_back();
    section.vram = vram;
    section.size = static_cast<uint32_t>(image.size());
    section.relocatable = true;
    const uint32_t table_offset = 4 * static_cast<uint32_t>(table);
    section.relocs = {
        {at(2), table_offset, 0, 0, 5, false}, {at(3), table_offset, 0, 0, 6, false},
        {at(4), 4 * callee, 0, 0, 4, false},   {at(9), table_offset, 0, 0, 5, false},
        {at(11), table_offset, 0, 0, 6, false},
    };
    for (const auto& [start, words] : {std::pair{0, callee}, std::pair{callee, table - callee}}) {
        const size_t index = context.functions.size();
        Recompiler::Function& function = context.functions.emplace_back();
        function.vram = at(start);
        function.rom = 4 * static_cast<uint32_t>(start);
        function.code_words.resize(static_cast<size_t>(words));
        context.function_indices_by_vram[function.vram].push_back(index);
    }
    context.functions_by_section = {{0, 1}};

    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(context);
    std::vector<uint8_t> seed = {static_cast<uint8_t>(file.size() >> 8), static_cast<uint8_t>(file.size())};
    append_bytes(seed, file);
    append_bytes(seed, image);
    return seed;
}

void write_walker_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "instruction_walker");
    seeds.add(walker_seed(false));
    seeds.add(walker_seed(true));
    // Relocations of every kind over words that are not code.
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(sample_context());
    std::vector<uint8_t> seed = {static_cast<uint8_t>(file.size() >> 8), static_cast<uint8_t>(file.size())};
    append_bytes(seed, file);
    append_bytes(seed, sample_code_image());
    seeds.add(seed);
}

void write_print_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "print_format");
    const char* formats[] = {
        "Zorvane %d %i %u|%x %X %o",  "%5.3s|%-8c|%%|%k",      "%+08.3f %e %G %g",
        "%lld %llx %Lf",             "%#x %#o % d %-+5d",      "%*.*d|%-*s",
        "score %n%hd %hhu",          "%.0f %.20e %#g",
    };
    // Words as a caller lays them out: small integers, a doubleword pair for
    // 1.5 and a guest pointer.
    const uint64_t one_and_a_half = std::bit_cast<uint64_t>(1.5);
    const uint32_t words[print_argument_words] = {
        42, 0xFFFFFFF9, 7, 3, (uint32_t)(one_and_a_half >> 32), (uint32_t)one_and_a_half, 0x80220000, 12,
        5, 0x7FFF, 0x80000000, 1, 0, 0xDEADBEEF, 65, 9,
    };
    for (const char* format : formats) {
        std::vector<uint8_t> seed = {0};
        for (uint32_t word : words) {
            append_word(seed, word);
        }
        append_bytes(seed, std::span<const uint8_t>((const uint8_t*)format, std::char_traits<char>::length(format)));
        seeds.add(seed);
    }
}

void write_controller_pak_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "controller_pak");
    constexpr uint32_t data = 0x80310000;
    const std::array<uint32_t, 4> args_by_routine[] = {
        {200, 0, 0, 0},        {data, 0, 0, 0},      {data, 32, 0, 0},        {data, data + 0x40, data + 0x42, 0},
        {2, 0xFF, 0, 0},       {2, data + 0x40, 0, 0}, {0xFF, 0, 0, 0},       {data + 0x40, data + 0x50, 0, 0},
    };
    for (uint8_t routine = 0; routine < std::size(args_by_routine); routine++) {
        std::vector<uint8_t> seed = {routine, 4};
        for (uint32_t arg : args_by_routine[routine]) {
            append_word(seed, arg);
        }
        for (uint32_t i = 0; i < 64 + 32; i++) {
            seed.push_back((uint8_t)(i < 2 ? 0 : i * 7 + 1));
        }
        seeds.add(seed);
    }
}

void write_audio_synth_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "audio_synth");
    struct Voice {
        uint32_t length, loop_start, loop_end, loop_count;
        uint8_t order, predictors;
        float pitch;
        uint8_t unity;
    };
    // A one-shot sample ending in the first frame, a short loop, a loop
    // played forever at ratio 2, and a zero-length loop.
    for (const Voice& v : {Voice{144, 0, 0, 0, 2, 1, 1.0f, 1}, Voice{144, 16, 80, 0xFFFFFFFF, 2, 1, 0.75f, 0},
                           Voice{144, 0, 200, 3, 2, 2, 2.0f, 0}, Voice{144, 32, 32, 0xFFFFFFFF, 2, 1, 1.0f, 1}}) {
        std::vector<uint8_t> seed;
        for (uint32_t word : {v.length, v.loop_start, v.loop_end, v.loop_count}) append_word(seed, word);
        seed.push_back(v.order);
        seed.push_back(v.predictors);
        uint32_t pitch_bits;
        std::memcpy(&pitch_bits, &v.pitch, sizeof(pitch_bits));
        append_word(seed, pitch_bits);
        seed.push_back(v.unity);
        append_word(seed, 0x7000);
        append_word(seed, 4000);
        seed.push_back(40);
        seed.push_back(10);
        seed.push_back(3);
        for (uint32_t i = 0; i < 144; i++) seed.push_back((uint8_t)(i % 9 == 0 ? 0x21 : i * 13));
        seeds.add(seed);
    }
}

// Synthetic RDRAM with a microcode data segment that names its build in the
// console's byte order, at addresses inside, across and past the end of the
// target's 16 KiB RDRAM, with and without a row that matches.
void write_microcode_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "microcode_identification");
    const struct {
        uint8_t flags;
        uint32_t text;
        uint32_t data;
        uint16_t row_size;
    } cases[] = {
        {1, 0x1000, 0x2000, 0x40}, {0, 0x1000, 0x2000, 0x40},   {1, 0x3FF8, 0x3C00, 0x400},
        {0, 0x1000, 0x3E01, 0x10}, {1, 0xFFFFF8, 0xFFFFF8, 8}, {1, 0x2000, 0x2000, 0},
    };
    const std::string name = "RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999\n";
    for (const auto& c : cases) {
        std::vector<uint8_t> seed = {c.flags};
        append_word(seed, c.text);
        append_word(seed, c.data);
        seed.push_back((uint8_t)(c.row_size >> 8));
        seed.push_back((uint8_t)c.row_size);
        std::vector<uint8_t> rdram(0x4000);
        for (size_t i = 0; i < rdram.size(); i++) {
            rdram[i] = (uint8_t)(i * 29 + 3);
        }
        const uint32_t name_at = c.data & 0x3FFF;
        for (size_t i = 0; i < name.size() && ((name_at + i) ^ 3) < rdram.size(); i++) {
            rdram[(name_at + i) ^ 3] = (uint8_t)name[i];
        }
        append_bytes(seed, rdram);
        seeds.add(seed);
    }
}

} // namespace

recomp::GameRecord rom_seed_game_record() {
    recomp::GameRecord record;
    record.game_id = "zbc.fuzz.rom";
    record.display_name = "Fuzz game";
    record.rom_header_name = "ZORVANE FUZZ";
    record.expected_rom_hash = seed_rom().expected_hash();
    return record;
}

recomp::GameRecord save_seed_game_record() {
    recomp::GameRecord record;
    record.game_id = "zbc.fuzz.save";
    record.display_name = "Fuzz game";
    record.save_type = 5;
    return record;
}

// The test modules: GLSL compiled by the build and assembled modules, each
// showing one rule of the parser or the specialiser.
void write_spirv_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "spirv_module");
    namespace modules = zbc::spirv_shaders;
    for (std::span<const uint32_t> module :
         {modules::specialise_frag, modules::specialise_vert, modules::loop_counter_frag,
          modules::branch_on_spec_spvasm, modules::switch_on_spec_spvasm, modules::switch_constant_dead_spvasm,
          modules::merge_lookalike_spvasm, modules::division_spvasm, modules::spec_constant_true_spvasm,
          modules::switch_without_int_constant_spvasm}) {
        seeds.add({reinterpret_cast<const uint8_t*>(module.data()), module.size_bytes()});
    }
}

// Archives as mod packages hold them: stored, deflate and zstd entries, a
// folder and an empty file.
void write_zip_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "zip_reader");
    ZipWriter package;
    package.add("mod.json", R"({"id":"seed"})", zip_deflate);
    package.add("mod_binary.bin", std::vector<uint8_t>(64, 0x24), zip_stored);
    package.add("mod_syms.bin", std::vector<uint8_t>(64, 0x10), zip_zstd);
    package.add_folder("textures");
    package.add("textures/empty.png", std::vector<uint8_t>{}, zip_stored);
    seeds.add(package.bytes());
    ZipWriter single;
    single.add("patch.bps", "BPS1", zip_stored);
    seeds.add(single.bytes());
}

void write_manifest_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "mod_manifest");
    for (std::string_view manifest : {
             std::string_view(R"({"game_id":"zbc","id":"seed_mod","version":"1.2.3","authors":["a"],
"minimum_recomp_version":"1.0.0","display_name":"Seed","dependencies":["other:1.0.0"],
"native_libraries":{"lib":["f"]},
"config_schema":{"options":[
{"id":"difficulty","name":"Difficulty","type":"Enum","options":["Easy","Hard"],"default":"Easy"},
{"id":"volume","name":"Volume","type":"Number","min":0,"max":100,"step":1,"precision":0,"percent":true,"default":50},
{"id":"name","name":"Name","type":"Text","default":"x"}]}})"),
             std::string_view(R"({"game_id":"zbc","id":"x","version":"0.0.1","authors":[],"minimum_recomp_version":"1.0.0"})"),
         }) {
        seeds.add(to_bytes(manifest));
    }
}

void write_mods_state_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "mods_state");
    for (std::string_view state : {
             std::string_view(R"({"enabled_mods": ["a", "b"], "latest_game_mode": "mode", "mod_order": ["b", "a"]})"),
             std::string_view(R"({"enabled_mods": "a", "mod_order": ["a", 1], "latest_game_mode": 2})"),
             std::string_view(R"([{"enabled_mods": []}] trailing)"),
         }) {
        seeds.add(to_bytes(state));
    }
}

void write_bps_patch_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "bps_patch");
    const std::vector<uint8_t> source{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const std::vector<uint8_t> target{'a', 'b', 'X', 'Y', 'g', 'h', 'X', 'Y'};
    seeds.add(BpsBuilder(8, 8).source_read(2).target_read({'X', 'Y'}).source_copy(2, 6).target_copy(2, 2).bytes(
        source, target));
    seeds.add(BpsBuilder(8, 8).target_read({'X'}).target_copy(7, 0).bytes(source, std::vector<uint8_t>(8, 'X')));
    seeds.add(BpsBuilder(8, 0, 5).bytes(source, {}));
}

void write_replacement_database_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "replacement_database");
    for (std::string_view database : {
             std::string_view(R"({"configuration":{"configurationVersion":2,"autoPath":"rice","defaultOperation":"stall",
"defaultShift":"none","hashVersion":4},
"textures":[{"path":"tex/a.png","hashes":{"prismv1":"00000000000000a1","rice":"r1"},"operation":"preload","shift":"half"},
{"hashes":{"prism":"00000000000000c3"}}],
"operationFilters":[{"wildcard":"tex\\*.dds","operation":"preload"}],"shiftFilters":[{"wildcard":"*","shift":"none"}],
"extraFiles":["readme.txt"]})"),
             std::string_view(R"({"configuration":{},"textures":[{}]})"),
         }) {
        seeds.add(to_bytes(database));
    }
}

void write_replacement_image_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "replacement_image");
    DDSFileSpec mipmapped;
    mipmapped.width = 16;
    mipmapped.height = 12;
    mipmapped.mipCount = 3;
    mipmapped.dataBytes = 96 + 16 + 8;
    DDSFileSpec extended;
    extended.fourCC = "DX10";
    extended.dxgiFormat = 28;
    extended.width = 5;
    extended.height = 3;
    extended.dataBytes = 5 * 3 * 4;
    DDSFileSpec masks;
    masks.pixelFlags = 0x20000;
    masks.fourCC.clear();
    masks.bitCount = 8;
    masks.masks[0] = 0xFF;
    masks.width = 7;
    masks.height = 2;
    masks.dataBytes = 14;
    // Height 9 is copied as 12 rows, more than the file's last mip holds.
    DDSFileSpec roundedRows;
    roundedRows.width = 8;
    roundedRows.height = 9;
    roundedRows.mipCount = 2;
    roundedRows.dataBytes = 48 + 8 + 20;
    for (const DDSFileSpec& spec : {mipmapped, extended, masks, roundedRows}) {
        seeds.add(to_bytes(ddsFile(spec)));
    }
    seeds.add(to_bytes(pngFile(6, 5, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x << 4) | (y << 12); })));
}

void write_low_mip_cache_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "low_mip_cache");
    LowMipSpec blocks;
    blocks.width = 8;
    blocks.height = 8;
    blocks.sizes = {32, 8, 8};
    blocks.pitches = {16, 8, 8};
    LowMipSpec texels;
    texels.width = 3;
    texels.height = 2;
    texels.format = 28;
    texels.sizes = {24};
    texels.pitches = {12};
    texels.path = "tex\\b.png";
    std::string file;
    appendRecord(file, blocks);
    seeds.add(to_bytes(file));
    appendRecord(file, texels);
    seeds.add(to_bytes(file));
}

void write_lz16_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "lz16");
    // A picture with runs, repeats and noise, compressed.
    std::vector<uint16_t> picture;
    for (uint32_t k = 0; k < 3000; k++) {
        picture.push_back((uint16_t)(k % 300 < 100 ? k / 37 : (k * 0x9E37) >> 3));
    }
    std::vector<uint8_t> compressed = lz16_bytes(lz16_compress(picture));
    const struct {
        uint8_t mode;
        uint32_t a, b;
    } cases[] = {
        {0, 0x8000, 0},                                  // far from the end of guest memory
        {0, 0x0010, 0},                                  // output running into the end
        {0, 0x4000, 3},                                  // odd output, stream at the end
        {1, (uint32_t)compressed.size(), 6000},          // the whole picture fits
        {1, (uint32_t)compressed.size(), 1000},          // output past the stated size
        {1, 0x1000, 0x100},                              // compressed bytes below the output
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> seed = {c.mode};
        append_word(seed, c.a);
        append_word(seed, c.b);
        append_bytes(seed, compressed);
        seeds.add(seed);
    }
    // A reference before the start of the output, and a long run.
    std::vector<uint8_t> before = {0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x60, 0x00, 0x11, 0x11, 0x10, 0x02, 0, 0, 0, 0};
    seeds.add(before);
    std::vector<uint16_t> run(0x9000, 0x5A5A);
    std::vector<uint8_t> long_run = {1};
    append_word(long_run, 0x100);
    append_word(long_run, 0x12000);
    append_bytes(long_run, lz16_bytes(lz16_compress(run)));
    seeds.add(long_run);
}

// One library of each preset kind, in the form a save writes, and the forms
// the readers also accept: earlier draw-call fields, lights as an object,
// a null root.
void write_preset_library_seeds(const fs::path& corpus) {
    SeedFolder seeds(corpus, "preset_library");
    auto add = [&seeds](std::string_view text) {
        seeds.add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    add("null\n");
    add(R"({"presets": [{"enabled": true, "key": {"combineH": 2, "combineL": 1, "geometryMode": 3,
        "otherModeH": 4, "otherModeL": 5, "tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8]},
        "mask": {"attribute": 384, "geometryMode": 7, "otherModeH": 8, "otherModeL": 9},
        "materialPresetName": "m", "name": "draw"},
        {"filter": {"combine": 8589934593, "enabledAttributes": 128, "textureHashes": [9]}, "name": "old"}]})");
    add(R"({"presets": [{"enabled": false, "lights": [{"name": "l", "enabled": true, "description":
        {"position": [1, 2, 3], "direction": [0, -10, 0], "diffuseColor": [1, 1, 1], "attenuationRadius": 500,
        "pointRadius": 5, "spotFalloffCosine": 1, "spotMaxCosine": 1, "specularColor": [0.5, 0.5, 0.5],
        "shadowOffset": 5, "attenuationExponent": 1, "flickerIntensity": 0, "groupBits": 4294967295}}],
        "name": "lights"}, {"name": "as object", "lights": {"x": {"name": "y", "description": {}, "enabled": true}}}]})");
    add(R"({"presets": [{"name": "material", "enabled": true, "lightPresetName": "lights", "lightScale": 2,
        "description": {"specularColor": [1, 1, 1], "diffuseColorMix": [0, 0, 0, 1], "enabledAttributes": 262143,
        "lightGroupMaskBits": 3.5, "roughnessFactor": 0.5}, "interpolationEnabled": false}]})");
    add(R"({"presets": [{"name": "scene", "estimateAmbientLight": false, "ambientBaseColor": [1, 2, 3, 4],
        "tonemapExposure": 0.35, "lumaUpdateTime": true}]})");
}

void write_all_seeds(const fs::path& corpus) {
    write_lz16_seeds(corpus);
    write_rom_seeds(corpus);
    write_save_seeds(corpus);
    write_mod_symbol_seeds(corpus);
    write_walker_seeds(corpus);
    write_print_seeds(corpus);
    write_controller_pak_seeds(corpus);
    write_spirv_seeds(corpus);
    write_zip_seeds(corpus);
    write_manifest_seeds(corpus);
    write_mods_state_seeds(corpus);
    write_bps_patch_seeds(corpus);
    write_replacement_database_seeds(corpus);
    write_replacement_image_seeds(corpus);
    write_low_mip_cache_seeds(corpus);
    write_audio_synth_seeds(corpus);
    write_microcode_seeds(corpus);
    write_preset_library_seeds(corpus);
}

} // namespace zbc::test
