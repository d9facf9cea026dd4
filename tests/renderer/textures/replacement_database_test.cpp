// The replacement database: lookups and edits, filters, and the matching of
// its entries against the files of a pack.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "textures/replacement_database.h"

namespace {

using Prism::matchWildcard;
using Prism::ReplacementAutoPath;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;
using Prism::ReplacementTexture;
using Prism::ResolvedPathMap;
using zbc::test::PackFolder;

ReplacementTexture entry(const std::string& path, const std::string& prism, const std::string& rice = "") {
    ReplacementTexture texture;
    texture.path = path;
    texture.hashes.prism = prism;
    texture.hashes.rice = rice;
    return texture;
}

TEST(ReplacementWildcard, MatchTable) {
    struct Case {
        const char* wildcard;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"a*b", "axbxb", true},
        {"a*b", "axbxc", false},
        {"?", "x", true},
        {"?", "", false},
        {"?", "xy", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "any/path.png", true},
        {"*.dds", "a/b.dds", true},
        {"*.dds", "*x.dds", false},
        {"a**", "a", true},
        {"A*", "abc", false},
        {"*b?d", "abbcd", true},
        {"tex/*", "tex/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchWildcard(c.path, c.wildcard), c.matches) << c.wildcard << " against " << c.path;
    }
}

TEST(ReplacementFilters, TheLastMatchingFilterWinsAndAutoFallsToThem) {
    ReplacementDatabase database;
    EXPECT_EQ(database.resolveOperation("x.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    EXPECT_EQ(database.resolveShift("x.png", ReplacementShift::Auto), ReplacementShift::Half);

    database.operationFilters = {{"*", ReplacementOperation::Stall}, {"*.png", ReplacementOperation::Preload}};
    database.shiftFilters = {{"*.dds", ReplacementShift::None}};
    EXPECT_EQ(database.filterOperation("a/b.png"), ReplacementOperation::Preload);
    EXPECT_EQ(database.filterOperation("a/b.dds"), ReplacementOperation::Stall);
    EXPECT_EQ(database.filterShift("a/b.dds"), ReplacementShift::None);
    EXPECT_EQ(database.filterShift("a/b.png"), ReplacementShift::Half);
    EXPECT_EQ(database.resolveOperation("a/b.png", ReplacementOperation::Stream), ReplacementOperation::Stream);
    EXPECT_EQ(database.resolveShift("a/b.dds", ReplacementShift::Half), ReplacementShift::Half);
}

TEST(ReplacementDatabaseEdits, LookupsAddAndChange) {
    ReplacementDatabase database;
    const ReplacementTexture missing = database.getReplacement(0x1234);
    EXPECT_TRUE(missing.path.empty() && missing.hashes.prism.empty());
    EXPECT_EQ(missing.operation, ReplacementOperation::Auto);
    EXPECT_EQ(missing.shift, ReplacementShift::Auto);

    EXPECT_EQ(database.addReplacement(entry("a", "00000000000000a1")), 0u);
    EXPECT_EQ(database.addReplacement(entry("b", "00000000000000b2")), 1u);
    EXPECT_EQ(database.addReplacement(entry("a2", "a1")), 0u); // same value, other text
    EXPECT_EQ(database.getReplacement("0xA1").path, "a2");

    database.changeReplacement("b2", entry("c", "00000000000000c3"));
    EXPECT_EQ(database.getReplacement(0xC3).path, "c");
    EXPECT_TRUE(database.getReplacement(0xB2).path.empty());
    database.changeReplacement("ffff", entry("d", "d4")); // no such entry: nothing
    EXPECT_EQ(database.textures.size(), 2u);
}

TEST(ReplacementDatabaseEdits, TheHashMapPointsAtTheLastEntryOfAValue) {
    ReplacementDatabase database;
    database.textures = {entry("first", "5"), entry("", ""), entry("second", "05")};
    database.buildHashMap();
    EXPECT_EQ(database.textureIndexByHash.at(5), 2u);
    EXPECT_FALSE(database.textureIndexByHash.contains(0));
}

TEST(ReplacementDatabaseTexts, HashTextsAndExtensions) {
    EXPECT_EQ(ReplacementDatabase::stringToHash("  0x00ABCDEF0123"), 0xABCDEF0123u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("12zz"), 0x12u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("zz"), 0u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("123456789abcdef01"), UINT64_MAX);
    EXPECT_EQ(ReplacementDatabase::hashToString(uint64_t{0xABC}), "0000000000000abc");
    EXPECT_EQ(ReplacementDatabase::hashToString(uint32_t{0xABC}), "00000abc");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.PNG"), "a");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.dds.png"), "a.dds");
    EXPECT_EQ(ReplacementDatabase::removeKnownExtension("a.tga"), "a.tga");
    EXPECT_TRUE(ReplacementDatabase::isKnownExtension(".dds"));
    EXPECT_FALSE(ReplacementDatabase::isKnownExtension(".DDS"));
}

class ReplacementPaths : public ::testing::Test {
protected:
    ReplacementPaths() : pack("resolve") {}

    ResolvedPathMap resolve(const ReplacementDatabase& database, bool onlyDDS = false) {
        auto fileSystem = Prism::FileSystemDirectory::create(pack.root());
        ResolvedPathMap resolved;
        EXPECT_TRUE(database.resolvePaths(*fileSystem, 3, resolved, onlyDDS, &missing, &preload));
        return resolved;
    }

    PackFolder pack;
    std::vector<uint64_t> missing;
    std::set<std::string> preload;
};

TEST_F(ReplacementPaths, AnExplicitPathPrefersDdsAndKeepsTheFirstEntryOfAHash) {
    pack.write("textures/abc.png", "p");
    pack.write("textures/abc.dds", "d");
    pack.write("textures/only.png", "p");
    pack.write("textures/upper.DDS", "u");
    ReplacementDatabase database;
    database.operationFilters = {{"*.png", ReplacementOperation::Preload}};
    database.textures = {entry("textures\\abc.png", "00000000000000a1"), entry("textures/only", "b2"),
                         entry("textures/only.png", "a1"), entry("textures/upper", "c3"),
                         entry("textures/none.png", "d4")};

    const ResolvedPathMap resolved = resolve(database);
    ASSERT_EQ(resolved.size(), 2u);
    const Prism::ResolvedPath& abc = resolved.at(0xA1);
    EXPECT_EQ(abc.relativePath, "textures/abc.dds");
    EXPECT_EQ(abc.fileSystemIndex, 3u);
    EXPECT_EQ(abc.resolvedOperation, ReplacementOperation::Stream);
    EXPECT_EQ(abc.resolvedShift, ReplacementShift::Half);
    EXPECT_EQ(resolved.at(0xB2).relativePath, "textures/only.png");
    EXPECT_EQ(resolved.at(0xB2).resolvedOperation, ReplacementOperation::Preload);
    // An upper-case extension on disk is not found by an entry's path.
    EXPECT_EQ(missing, (std::vector<uint64_t>{0xC3, 0xD4}));
    EXPECT_EQ(preload, (std::set<std::string>{"textures/only.png"}));
}

TEST_F(ReplacementPaths, OnlyDdsSkipsPngsWithoutReportingThem) {
    pack.write("a.png", "p");
    pack.write("b.dds", "d");
    ReplacementDatabase database;
    database.textures = {entry("a", "a1"), entry("b.png", "b2")};
    const ResolvedPathMap resolved = resolve(database, true);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved.at(0xB2).relativePath, "b.dds");
    EXPECT_TRUE(missing.empty());
}

TEST_F(ReplacementPaths, PrismAutoPathsKeyByTheLowerCasedNameBeforeItsFirstDot) {
    pack.write("sub/0123456789ABCDEF.dds", "d");
    pack.write("abc.def.png", "p");
    pack.write("e0.tga", "t");
    pack.write("ABCD.PNG", "u");
    ReplacementDatabase database;
    database.textures = {entry("", "0123456789abcdef"), entry("", "abc"), entry("", "abcd"), entry("", "e0"),
                         entry("", "ABC")};
    const ResolvedPathMap resolved = resolve(database);
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved.at(0x0123456789ABCDEF).relativePath, "sub/0123456789ABCDEF.dds");
    EXPECT_EQ(resolved.at(0xABC).relativePath, "abc.def.png");
    // The walk accepts an upper-case extension; an upper-case key never matches.
    EXPECT_EQ(resolved.at(0xABCD).relativePath, "ABCD.PNG");
    EXPECT_TRUE(missing.empty());
}

TEST_F(ReplacementPaths, RiceAutoPathsKeyByTheTextBetweenTheFirstHashAndTheLastUnderscore) {
    pack.write("NAME#1A2B3C4D#0#2_all.png", "r");
    pack.write("NOUNDERSCORE#99.png", "n");
    pack.write("under_before#88.png", "u");
    ReplacementDatabase database;
    database.config.autoPath = ReplacementAutoPath::Rice;
    database.textures = {entry("", "00000000000000e5", "1a2b3c4d#0#2"), entry("", "f6", "99"), entry("", "07", "88")};
    const ResolvedPathMap resolved = resolve(database);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved.at(0xE5).relativePath, "NAME#1A2B3C4D#0#2_all.png");
}

// A pack whose walk fails the way an unreadable folder does.
class UnwalkablePack : public Prism::FileSystem {
public:
    Prism::FileSystemIterator begin() const override {
        throw std::filesystem::filesystem_error("walk", std::make_error_code(std::errc::permission_denied));
    }
    Prism::FileSystemIterator end() const override { return {}; }
    bool load(const std::string&, uint8_t*, size_t) const override { return false; }
    size_t getSize(const std::string&) const override { return 0; }
    bool exists(const std::string&) const override { return false; }
    std::string makeCanonical(const std::string&) const override { return {}; }
};

TEST(ReplacementPathsFailure, AnUnwalkablePackIsReportedNotRaised) {
    ReplacementDatabase database;
    ResolvedPathMap resolved;
    EXPECT_FALSE(database.resolvePaths(UnwalkablePack(), 0, resolved, false));
}

} // namespace
