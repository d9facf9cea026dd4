// The database file: defaults for missing keys, fallbacks for unknown texts,
// type errors that stop reading, and the normalising writer.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "textures/replacement_database.h"

namespace {

using json = nlohmann::json;
using Prism::ReplacementAutoPath;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;

ReplacementDatabase read(const std::string& text) {
    return json::parse(text).get<ReplacementDatabase>();
}

TEST(ReplacementDatabaseFile, AnEmptyDocumentAndAnEmptyConfigurationDiffer) {
    const ReplacementDatabase empty = read("{}");
    EXPECT_EQ(empty.config.autoPath, ReplacementAutoPath::Prism);
    EXPECT_EQ(empty.config.defaultOperation, ReplacementOperation::Stream);
    EXPECT_EQ(empty.config.defaultShift, ReplacementShift::Half);
    EXPECT_EQ(empty.config.hashVersion, 5u);
    EXPECT_EQ(empty.config.configurationVersion, 3u);
    EXPECT_TRUE(empty.textures.empty());

    const ReplacementDatabase bare = read(R"({"configuration": {}})");
    EXPECT_EQ(bare.config.defaultShift, ReplacementShift::None);
    EXPECT_EQ(bare.config.hashVersion, 1u);
    EXPECT_EQ(bare.config.defaultOperation, ReplacementOperation::Stream);
    EXPECT_EQ(bare.config.configurationVersion, 3u); // set after reading
}

TEST(ReplacementDatabaseFile, ConfigurationValues) {
    struct Case {
        const char* configuration;
        ReplacementShift shift;
        uint32_t hashVersion;
        ReplacementAutoPath autoPath;
        ReplacementOperation operation;
    };
    const Case cases[] = {
        {R"({"configurationVersion": 2})", ReplacementShift::None, 1, ReplacementAutoPath::Prism,
         ReplacementOperation::Stream},
        {R"({"configurationVersion": 3, "hashVersion": 4.9})", ReplacementShift::Half, 4, ReplacementAutoPath::Prism,
         ReplacementOperation::Stream},
        {R"({"configurationVersion": true, "hashVersion": true, "autoPath": "rice", "defaultOperation": "stall"})",
         ReplacementShift::None, 1, ReplacementAutoPath::Rice, ReplacementOperation::Stall},
        {R"({"autoPath": "RICE", "defaultOperation": "PRELOAD", "defaultShift": "full"})", ReplacementShift::None, 1,
         ReplacementAutoPath::Prism, ReplacementOperation::Preload},
        {R"({"defaultOperation": 2, "defaultShift": "auto"})", ReplacementShift::Auto, 1, ReplacementAutoPath::Prism,
         ReplacementOperation::Preload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        const ReplacementDatabase database = read(std::string(R"({"configuration": )") + c.configuration + "}");
        EXPECT_EQ(database.config.defaultShift, c.shift);
        EXPECT_EQ(database.config.hashVersion, c.hashVersion);
        EXPECT_EQ(database.config.autoPath, c.autoPath);
        EXPECT_EQ(database.config.defaultOperation, c.operation);
    }
}

TEST(ReplacementDatabaseFile, EntriesAndFilters) {
    const ReplacementDatabase database = read(R"({
        "textures": [
            {"path": "a\\b", "hashes": {"prismv1": "11", "prism": "22", "rice": "r"}, "operation": "fast"},
            {"hashes": {"prismv1": "33"}, "shift": "half"},
            {}
        ],
        "operationFilters": [{"wildcard": "x\\*.png"}, {"operation": "stall"}],
        "shiftFilters": [{"wildcard": "y", "shift": "none"}, {}],
        "extraFiles": ["notes.txt"]
    })");
    ASSERT_EQ(database.textures.size(), 3u);
    EXPECT_EQ(database.textures[0].path, "a\\b"); // paths are read unchanged
    EXPECT_EQ(database.textures[0].hashes.prism, "22");
    EXPECT_EQ(database.textures[0].hashes.rice, "r");
    EXPECT_EQ(database.textures[0].operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.textures[0].shift, ReplacementShift::Auto);
    EXPECT_EQ(database.textures[1].hashes.prism, "33");
    EXPECT_EQ(database.textures[1].shift, ReplacementShift::Half);
    EXPECT_EQ(database.textures[2].operation, ReplacementOperation::Auto);
    ASSERT_EQ(database.operationFilters.size(), 2u);
    EXPECT_EQ(database.operationFilters[0].wildcard, "x/*.png");
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.operationFilters[1].operation, ReplacementOperation::Stall);
    EXPECT_EQ(database.shiftFilters[0].shift, ReplacementShift::None);
    EXPECT_EQ(database.shiftFilters[1].shift, ReplacementShift::Half);
    EXPECT_EQ(database.extraFiles, (std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(database.textureIndexByHash.at(0x33), 1u);
}

TEST(ReplacementDatabaseFile, MembersOfTheWrongTypeStopReading) {
    struct Case {
        const char* document;
        int id;
    };
    const Case cases[] = {
        {R"([])", 306},
        {R"({"configuration": []})", 306},
        {R"({"configuration": {"hashVersion": "5"}})", 302},
        {R"({"textures": {}})", 302},
        {R"({"textures": [[]]})", 306},
        {R"({"textures": [{"hashes": []}]})", 306},
        {R"({"textures": [{"hashes": {"prism": 5}}]})", 302},
        {R"({"textures": [{"path": 1}]})", 302},
        {R"({"operationFilters": [{"wildcard": 1}]})", 302},
        {R"({"shiftFilters": ["*"]})", 306},
        {R"({"extraFiles": [1]})", 302},
        {R"({"extraFiles": "a"})", 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        try {
            (void)read(c.document);
            ADD_FAILURE() << "read without an error";
        } catch (const json::type_error& error) {
            EXPECT_EQ(error.id, c.id) << error.what();
        }
    }
    try {
        (void)read(R"({"textures": {}})");
    } catch (const json::type_error& error) {
        EXPECT_STREQ(error.what(), "[json.exception.type_error.302] type must be array, but is object");
    }
}

TEST(ReplacementDatabaseFile, TheWriterNormalisesTheFile) {
    const std::filesystem::path fixtures = std::filesystem::path(ZBC_TEXTURES_FIXTURES);
    std::ifstream input(fixtures / "database_in.json");
    const ReplacementDatabase database = json::parse(input).get<ReplacementDatabase>();
    const std::string written = json(database).dump(4) + "\n";

    std::ifstream goldenFile(fixtures / "database_out.json");
    std::stringstream golden;
    golden << goldenFile.rdbuf();
    EXPECT_EQ(written, golden.str());
    // Reading the written file gives the same file again.
    EXPECT_EQ(json(json::parse(written).get<ReplacementDatabase>()).dump(4) + "\n", written);
}

} // namespace
