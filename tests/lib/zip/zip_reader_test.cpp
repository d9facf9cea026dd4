#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "temp_dir.h"
#include "zip/mapped_file.h"
#include "zip/zip_reader.h"
#include "zip_writer.h"

namespace {

using zbc::test::TempDir;
using zbc::test::ZipWriter;
using zbc::test::to_bytes;
using zip::ExtractResult;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// An archive opened one of the three ways, with what keeps its bytes alive.
struct OpenedArchive {
    std::vector<uint8_t> memory;
    FilePointer file;
    zip::MappedFile mapping;
    std::unique_ptr<zip::Reader> reader;
};

enum class Source { Memory, File, Mapped };

const char* source_name(Source source) {
    return source == Source::Memory ? "memory" : source == Source::File ? "file" : "mapped";
}

std::unique_ptr<OpenedArchive> open_archive(const std::filesystem::path& path, Source source) {
    auto opened = std::make_unique<OpenedArchive>();
    switch (source) {
    case Source::Memory:
        opened->memory = zbc::test::read_file(path);
        opened->reader = zip::Reader::open_memory(opened->memory);
        break;
    case Source::File:
        opened->file.reset(std::fopen(path.c_str(), "rb"));
        opened->reader = zip::Reader::open_file(opened->file.get());
        break;
    case Source::Mapped:
        if (opened->mapping.open(path)) {
            opened->reader = zip::Reader::open_memory(opened->mapping.bytes());
        }
        break;
    }
    return opened;
}

std::vector<uint8_t> extract_all(const zip::Reader& reader, size_t index, ExtractResult& result) {
    std::vector<uint8_t> out(reader.entries()[index].uncompressed_size);
    result = reader.extract(index, out);
    return out;
}

std::string repeated_text(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i % 97) + " of a text that compresses well\n";
    }
    return text;
}

// Archives written by the zip tool itself, read all three ways.
TEST(ZipReader, ReadsArchivesOfTheZipTool) {
    TempDir dir;
    std::string text = repeated_text(400);
    zbc::test::write_file(dir / "deflated.txt", text);
    zbc::test::write_file(dir / "stored.bin", "stored bytes");
    zbc::test::write_file(dir / "empty.txt", "");
    zbc::test::write_file(dir / "Mod.JSON", "{}");
    std::filesystem::create_directory(dir / "folder");
    zbc::test::write_file(dir / "folder" / "inner.txt", "inside");
    std::string command = "cd '" + dir.path().string() +
                          "' && zip -q -X archive.zip deflated.txt empty.txt Mod.JSON folder folder/inner.txt"
                          " && zip -q -X -0 archive.zip stored.bin";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (Source source : {Source::Memory, Source::File, Source::Mapped}) {
        SCOPED_TRACE(source_name(source));
        auto opened = open_archive(dir / "archive.zip", source);
        ASSERT_NE(opened->reader, nullptr);
        const zip::Reader& reader = *opened->reader;

        struct Case {
            const char* name;
            std::string content;
            uint16_t method;
        };
        for (const Case& c : {Case{"deflated.txt", text, 8}, Case{"stored.bin", "stored bytes", 0},
                              Case{"empty.txt", "", 0}, Case{"folder/inner.txt", "inside", 0}}) {
            SCOPED_TRACE(c.name);
            std::optional<size_t> index = reader.find(c.name);
            ASSERT_TRUE(index.has_value());
            EXPECT_EQ(reader.entries()[*index].method, c.method);
            ExtractResult result{};
            EXPECT_EQ(extract_all(reader, *index, result), to_bytes(c.content));
            EXPECT_EQ(result, ExtractResult::Good);
        }
        // Lookup is of the whole stored name, case and folder included.
        EXPECT_FALSE(reader.find("mod.json").has_value());
        EXPECT_TRUE(reader.find("Mod.JSON").has_value());
        EXPECT_FALSE(reader.find("inner.txt").has_value());
        EXPECT_FALSE(reader.find("/folder/inner.txt").has_value());
        ASSERT_TRUE(reader.find("folder/").has_value());
        EXPECT_TRUE(reader.entries()[*reader.find("folder/")].is_directory());
    }
}

TEST(ZipReader, ZstdEntriesDecodeFromMemoryAndFile) {
    TempDir dir;
    std::string text = repeated_text(5000); // several file pieces when read from a file
    ZipWriter writer;
    writer.add("textures/a.dds", text, zbc::test::zip_zstd);
    writer.add("big.txt", text, zbc::test::zip_deflate);
    zbc::test::write_file(dir / "z.zip", writer.bytes());
    for (Source source : {Source::Memory, Source::File, Source::Mapped}) {
        SCOPED_TRACE(source_name(source));
        auto opened = open_archive(dir / "z.zip", source);
        ASSERT_NE(opened->reader, nullptr);
        for (const char* name : {"textures/a.dds", "big.txt"}) {
            ExtractResult result{};
            EXPECT_EQ(extract_all(*opened->reader, *opened->reader->find(name), result), to_bytes(text)) << name;
            EXPECT_EQ(result, ExtractResult::Good) << name;
        }
    }
}

TEST(ZipReader, LargerBufferReceivesExactlyTheEntry) {
    ZipWriter writer;
    writer.add("a", "abc", zbc::test::zip_deflate);
    std::vector<uint8_t> archive = writer.bytes();
    auto reader = zip::Reader::open_memory(archive);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> small(2, 0xEE);
    EXPECT_EQ(reader->extract(0, small), ExtractResult::BufferTooSmall);
    std::vector<uint8_t> large(5, 0xEE);
    EXPECT_EQ(reader->extract(0, large), ExtractResult::Good);
    EXPECT_EQ(large, (std::vector<uint8_t>{'a', 'b', 'c', 0xEE, 0xEE}));
    EXPECT_EQ(reader->extract(1, large), ExtractResult::NoSuchEntry);
}

// A prefix decodes from every method and source, and gives exactly the
// entry's first bytes, even where the data go on broken past it.
TEST(ZipReader, APrefixDecodesOnlyTheEntrysFirstBytes) {
    TempDir dir;
    std::string text = repeated_text(5000);
    ZipWriter writer;
    writer.add("stored", text, zbc::test::zip_stored);
    writer.add("deflated", text, zbc::test::zip_deflate);
    writer.add("zstd", text, zbc::test::zip_zstd);
    writer.add("deflated-cut", text, zbc::test::zip_deflate).central_compressed_size = 1000;
    writer.add("tiny", "abc", zbc::test::zip_deflate);
    zbc::test::write_file(dir / "p.zip", writer.bytes());
    for (Source source : {Source::Memory, Source::File}) {
        SCOPED_TRACE(source_name(source));
        auto opened = open_archive(dir / "p.zip", source);
        ASSERT_NE(opened->reader, nullptr);
        const zip::Reader& reader = *opened->reader;
        for (const char* name : {"stored", "deflated", "zstd", "deflated-cut"}) {
            SCOPED_TRACE(name);
            std::vector<uint8_t> out(148, 0xEE);
            EXPECT_EQ(reader.extract_prefix(*reader.find(name), out), ExtractResult::Good);
            EXPECT_EQ(out, to_bytes(text.substr(0, 148)));
        }
        for (const char* name : {"stored", "deflated", "zstd"}) {
            std::vector<uint8_t> out(text.size());
            EXPECT_EQ(reader.extract_prefix(*reader.find(name), out), ExtractResult::Good) << name;
            EXPECT_EQ(out, to_bytes(text)) << name;
        }
        std::vector<uint8_t> past(text.size() - 100);
        EXPECT_EQ(reader.extract_prefix(*reader.find("deflated-cut"), past), ExtractResult::BadData);
        std::vector<uint8_t> longer(4);
        EXPECT_EQ(reader.extract_prefix(*reader.find("tiny"), longer), ExtractResult::BadData);
        EXPECT_EQ(reader.extract_prefix(99, longer), ExtractResult::NoSuchEntry);
    }
}

TEST(ZipReader, RepeatedNamesFindTheFirstEntry) {
    ZipWriter writer;
    writer.add("same", "first");
    writer.add("same", "second");
    std::vector<uint8_t> archive = writer.bytes();
    auto reader = zip::Reader::open_memory(archive);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->find("same"), 0u);
}

// Each case damages one entry of an otherwise sound archive.
TEST(ZipReader, DamagedEntriesAreRefused) {
    struct Case {
        const char* name;
        uint16_t method;
        std::function<void(zbc::test::ZipWriterEntry&)> damage;
        ExtractResult expected;
    };
    const Case cases[] = {
        {"CrcMismatch", 0, [](auto& e) { e.crc32 ^= 1; }, ExtractResult::CrcMismatch},
        {"DeflateCrcMismatch", 8, [](auto& e) { e.crc32 ^= 0x80000000; }, ExtractResult::CrcMismatch},
        {"StoredSizesDiffer", 0, [](auto& e) { e.uncompressed_size -= 1; }, ExtractResult::BadData},
        {"DeflateYieldsFewerBytes", 8, [](auto& e) { e.uncompressed_size += 10; }, ExtractResult::BadData},
        {"DeflateYieldsMoreBytes", 8, [](auto& e) { e.uncompressed_size -= 1; }, ExtractResult::BadData},
        {"DeflateCutShort", 8, [](auto& e) { e.central_compressed_size = uint32_t(e.data.size() / 2); },
         ExtractResult::BadData},
        {"DeflateGarbage", 8, [](auto& e) { e.data.assign(e.data.size(), 0xFF); }, ExtractResult::BadData},
        {"ZstdYieldsFewerBytes", 93, [](auto& e) { e.uncompressed_size += 1; }, ExtractResult::BadData},
        {"ZstdYieldsMoreBytes", 93, [](auto& e) { e.uncompressed_size -= 1; }, ExtractResult::BadData},
        {"ZstdCutShort", 93, [](auto& e) { e.central_compressed_size = uint32_t(e.data.size() - 3); },
         ExtractResult::BadData},
        {"LocalHeaderOutsideFile", 0, [](auto& e) { e.central_local_header_offset = 0x7FFFFFF0; },
         ExtractResult::BadLocation},
        {"LocalHeaderNotAHeader", 0, [](auto& e) { e.central_local_header_offset = 1; },
         ExtractResult::BadLocation},
        {"DataRunsPastTheEnd", 8, [](auto& e) { e.central_compressed_size = 0x10000000; },
         ExtractResult::BadLocation},
        {"UnknownMethod", 12, [](auto& e) { e.method = 12; }, ExtractResult::Unsupported},
        {"Encrypted", 0, [](auto& e) { e.flags |= 1; }, ExtractResult::Unsupported},
    };
    std::string text = repeated_text(20);
    TempDir dir;
    for (const Case& c : cases) {
        ZipWriter writer;
        c.damage(writer.add("entry", text, c.method == 12 ? zbc::test::zip_stored : c.method));
        zbc::test::write_file(dir / "damaged.zip", writer.bytes());
        for (Source source : {Source::Memory, Source::File}) {
            SCOPED_TRACE(std::string(c.name) + " from " + source_name(source));
            auto opened = open_archive(dir / "damaged.zip", source);
            ASSERT_NE(opened->reader, nullptr);
            // Room for more than the entry, so a longer result could not hide.
            std::vector<uint8_t> out(text.size() + 64);
            EXPECT_EQ(opened->reader->extract(0, out), c.expected);
        }
    }
}

// Each case gives one entry whose place and sizes can be judged before any
// room is set aside for it, so a declared size alone never decides an
// allocation.
TEST(ZipReader, CheckJudgesAnEntryBeforeAnyRoomIsSetAside) {
    struct Case {
        const char* name;
        uint16_t method;
        std::function<void(zbc::test::ZipWriterEntry&)> change;
        ExtractResult expected;
    };
    auto times = [](uint64_t ratio, uint32_t extra) {
        return [=](zbc::test::ZipWriterEntry& e) { e.uncompressed_size = uint32_t(e.data.size() * ratio + extra); };
    };
    const Case cases[] = {
        {"SoundStored", 0, [](auto&) {}, ExtractResult::Good},
        {"SoundDeflate", 8, [](auto&) {}, ExtractResult::Good},
        {"SoundZstd", 93, [](auto&) {}, ExtractResult::Good},
        {"StoredSizesDiffer", 0, [](auto& e) { e.uncompressed_size += 1; }, ExtractResult::BadData},
        {"DeflateAtItsLargestRatio", 8, times(1032, 0), ExtractResult::Good},
        {"DeflateBeyondItsLargestRatio", 8, times(1032, 1), ExtractResult::BadData},
        {"ZstdAtItsLargestRatio", 93, times(32768, 0), ExtractResult::Good},
        {"ZstdBeyondItsLargestRatio", 93, times(32768, 1), ExtractResult::BadData},
        {"LocalHeaderOutsideFile", 8, [](auto& e) { e.central_local_header_offset = 0x7FFFFFF0; },
         ExtractResult::BadLocation},
        {"LocalHeaderNotAHeader", 0, [](auto& e) { e.central_local_header_offset = 1; },
         ExtractResult::BadLocation},
        {"DataRunsPastTheEnd", 93, [](auto& e) { e.central_compressed_size = 0x10000000; },
         ExtractResult::BadLocation},
        {"UnknownMethod", 0, [](auto& e) { e.method = 12; }, ExtractResult::Unsupported},
        {"Encrypted", 8, [](auto& e) { e.flags |= 1; }, ExtractResult::Unsupported},
    };
    std::string text = repeated_text(20);
    TempDir dir;
    for (const Case& c : cases) {
        ZipWriter writer;
        c.change(writer.add("entry", text, c.method));
        zbc::test::write_file(dir / "judged.zip", writer.bytes());
        for (Source source : {Source::Memory, Source::File}) {
            SCOPED_TRACE(std::string(c.name) + " from " + source_name(source));
            auto opened = open_archive(dir / "judged.zip", source);
            ASSERT_NE(opened->reader, nullptr);
            EXPECT_EQ(opened->reader->check(0), c.expected);
            EXPECT_EQ(opened->reader->check(1), ExtractResult::NoSuchEntry);
        }
    }
}

// The ratios hold for what the compressors make of the most compressible
// content there is (both come within 1 % of their bound).
TEST(ZipReader, RunsOfZerosFromTheCompressorsPassTheCheck) {
    ZipWriter writer;
    writer.add("deflate", std::vector<uint8_t>(16 << 20), zbc::test::zip_deflate);
    writer.add_zeros("zstd", uint64_t(64) << 20);
    std::vector<uint8_t> archive = writer.bytes();
    auto reader = zip::Reader::open_memory(archive);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->check(0), ExtractResult::Good);
    EXPECT_EQ(reader->check(1), ExtractResult::Good);
}

TEST(ZipReader, BytesThatAreNoArchiveAreRefused) {
    ZipWriter writer;
    writer.add("a", "abc");
    std::vector<uint8_t> sound = writer.bytes();
    auto cut_end = sound;
    cut_end.resize(sound.size() - 1);
    auto directory_past_end = sound;
    directory_past_end[sound.size() - 6] = 0x7F; // directory offset's top byte
    auto directory_too_long = sound;
    directory_too_long[sound.size() - 10] = 0x7F; // directory size's top byte
    auto split_archive = sound;
    split_archive[sound.size() - 18] = 1; // disk number
    auto bad_directory_record = sound;
    bad_directory_record[sound.size() - 22 - 46 - 1] ^= 0xFF; // first byte of the directory record
    auto more_entries_than_directory = sound;
    more_entries_than_directory[sound.size() - 14] = 2;
    more_entries_than_directory[sound.size() - 12] = 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"Empty", {}},
        {"ShorterThanAnEndRecord", to_bytes("PK\x05\x06 short")},
        {"Text", to_bytes("this is not an archive, only text that is long enough to be searched")},
        {"EndRecordCut", cut_end},
        {"DirectoryPastTheEnd", directory_past_end},
        {"DirectoryTooLong", directory_too_long},
        {"SplitArchive", split_archive},
        {"BadDirectoryRecord", bad_directory_record},
        {"MoreEntriesThanTheDirectoryHolds", more_entries_than_directory},
    };
    EXPECT_NE(zip::Reader::open_memory(sound), nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(zip::Reader::open_memory(c.bytes), nullptr) << c.name;
    }
}

TEST(ZipReader, ArchiveWithACommentOpens) {
    ZipWriter writer;
    writer.add("a", "abc");
    std::vector<uint8_t> archive = writer.bytes();
    std::string comment = "a comment";
    archive[archive.size() - 2] = static_cast<uint8_t>(comment.size());
    archive.insert(archive.end(), comment.begin(), comment.end());
    auto reader = zip::Reader::open_memory(archive);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->find("a").has_value());
}

TEST(MappedFile, MissingAndEmptyFilesCannotBeMapped) {
    TempDir dir;
    zip::MappedFile mapping;
    EXPECT_FALSE(mapping.open(dir / "missing.zip"));
    EXPECT_NE(mapping.error().find("open for"), std::string::npos) << mapping.error();
    zbc::test::write_file(dir / "empty.zip", "");
    EXPECT_FALSE(mapping.open(dir / "empty.zip"));
    EXPECT_FALSE(mapping.is_open());
    zbc::test::write_file(dir / "one.bin", "x");
    ASSERT_TRUE(mapping.open(dir / "one.bin"));
    EXPECT_EQ(mapping.bytes().size(), 1u);
}

} // namespace
