// The README tells a user how to get the ROM hash a build must be given. Its
// commands are run here, exactly as written there, on a synthetic image in
// each byte order, so the instructions cannot drift from the program's check.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recomp/rom_import.h"

namespace {

struct OrderCase {
    const char* placeholder; // the file name the README's command uses
    recomp::RomByteOrder order;
    uint32_t key; // turns the big-endian image into this order
};

constexpr std::array<OrderCase, 3> order_cases{{
    {"image.z64", recomp::RomByteOrder::big_endian, 0},
    {"image.n64", recomp::RomByteOrder::word_swapped, 3},
    {"image.v64", recomp::RomByteOrder::byte_swapped, 1},
}};

// The README's indented command lines that hash an image.
std::vector<std::string> readme_hash_commands() {
    std::ifstream readme(ZBC_README_PATH);
    std::vector<std::string> commands;
    std::string line;
    while (std::getline(readme, line)) {
        if (line.starts_with("    ") && line.find("xxhsum -H3") != std::string::npos) {
            commands.push_back(line.substr(4));
        }
    }
    return commands;
}

std::optional<std::string> command_for(const std::vector<std::string>& commands, const std::string& placeholder) {
    for (const std::string& command : commands) {
        if (command.find(placeholder) != std::string::npos) {
            return command;
        }
    }
    return std::nullopt;
}

std::string run_shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        output += buffer.data();
    }
    pclose(pipe);
    return output;
}

std::vector<uint8_t> synthetic_big_endian_image() {
    std::vector<uint8_t> image(0x40000);
    std::mt19937 random(0x5EED1234u);
    for (uint8_t& byte : image) {
        byte = static_cast<uint8_t>(random());
    }
    const std::array<uint8_t, 4> magic{0x80, 0x37, 0x12, 0x40};
    std::copy(magic.begin(), magic.end(), image.begin());
    return image;
}

TEST(ReadmeRomHash, EachByteOrderCommandPrintsTheProgramsHash) {
    const std::vector<std::string> commands = readme_hash_commands();
    const std::vector<uint8_t> normalised = synthetic_big_endian_image();
    const uint64_t expected = recomp::rom_hash(normalised);

    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "zbc_readme_rom_hash";
    std::filesystem::create_directories(folder);
    for (const OrderCase& c : order_cases) {
        SCOPED_TRACE(c.placeholder);
        std::vector<uint8_t> image = normalised;
        recomp::byteswap_image(image, c.key);
        ASSERT_EQ(recomp::classify_rom_byte_order(image), c.order);
        const std::filesystem::path file = folder / c.placeholder;
        ASSERT_TRUE(recomp::write_file_bytes(file, image));

        std::optional<std::string> command = command_for(commands, c.placeholder);
        ASSERT_TRUE(command.has_value()) << "the README gives no command for " << c.placeholder;
        // Run it in the image's folder, so the README's file name is the file.
        const std::string output = run_shell("cd '" + folder.string() + "' && " + *command);

        std::smatch match;
        const std::regex printed("= ([0-9a-f]{16})");
        ASSERT_TRUE(std::regex_search(output, match, printed)) << *command << " printed: " << output;
        EXPECT_EQ(std::stoull(match[1].str(), nullptr, 16), expected) << *command;
    }
    std::filesystem::remove_all(folder);
}


// The README's first start: the hash command, then the line that builds and
// runs the program with the digits it printed. The build itself is not run
// here (a Release build of the whole program); a stand-in for the script, in
// a folder laid out as the repository is, records what the line hands it.
TEST(ReadmeFirstStart, TheRunLineHandsTheBuildTheHashTheHashCommandPrinted) {
    std::ifstream readme(ZBC_README_PATH);
    std::string line, hash_command, run_command;
    while (std::getline(readme, line)) {
        if (!line.starts_with("    ")) {
            continue;
        }
        if (hash_command.empty() && line.find("xxhsum -H3 image.z64") != std::string::npos) {
            hash_command = line.substr(4);
        }
        if (run_command.empty() && line.find("tools/run.sh") != std::string::npos) {
            run_command = line.substr(4);
        }
    }
    ASSERT_FALSE(hash_command.empty()) << "the README's first start gives no hash command";
    ASSERT_FALSE(run_command.empty()) << "the README's first start gives no run command";

    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "zbc_readme_first_start";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "tools");
    const std::vector<uint8_t> image = synthetic_big_endian_image();
    ASSERT_TRUE(recomp::write_file_bytes(folder / "image.z64", image));
    {
        std::ofstream script(folder / "tools" / "run.sh");
        script << "#!/bin/sh\necho \"hash=$ZBC_EXPECTED_ROM_HASH args=$*\" > \"$(dirname \"$0\")/../handed\"\n";
    }
    std::filesystem::permissions(folder / "tools" / "run.sh", std::filesystem::perms::owner_all);

    const std::string printed = run_shell("cd '" + folder.string() + "' && " + hash_command);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(printed, match, std::regex("= ([0-9a-f]{16})"))) << printed;
    const std::string digits = match[1].str();
    const size_t placeholder = run_command.find("<digits>");
    ASSERT_NE(placeholder, std::string::npos) << run_command;
    run_command.replace(placeholder, 8, digits);
    run_shell("cd '" + folder.string() + "' && " + run_command);

    std::ifstream handed(folder / "handed");
    std::string record;
    std::getline(handed, record);
    char expected[64];
    std::snprintf(expected, sizeof expected, "hash=0x%016llx args=image.z64",
                  static_cast<unsigned long long>(recomp::rom_hash(image)));
    EXPECT_EQ(record, expected);
    std::filesystem::remove_all(folder);
}

} // namespace
