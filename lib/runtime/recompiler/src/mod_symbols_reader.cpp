// Reading "mod_syms.bin". The diagnostics go to standard output, printf-style;
// every failure of the body is the result corrupt.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "mod_symbols_format.h"
#include "recomp/log_text.h"
#include "recompiler/mod_symbols.h"

namespace Recompiler {
namespace {

using namespace mod_symbols;

// A forward cursor over the file. Reads happen only after a fits() check.
class FileCursor {
public:
    explicit FileCursor(std::span<const uint8_t> data) : data_(data) {}

    size_t position() const { return position_; }
    void seek(size_t position) { position_ = position; }
    size_t remaining() const { return data_.size() - position_; }
    bool fits(uint64_t count, size_t record_size) const { return count <= remaining() / record_size; }

    uint32_t u32() {
        uint32_t value;
        std::memcpy(&value, data_.data() + position_, sizeof value);
        position_ += sizeof value;
        return value;
    }

    void copy(void* destination, size_t size) {
        if (size == 0) {
            return; // an empty table may have no storage at all
        }
        std::memcpy(destination, data_.data() + position_, size);
        position_ += size;
    }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

struct Header {
    uint32_t section_count;
    uint32_t dependency_count;
    uint32_t import_count;
    uint32_t dependency_event_count;
    uint32_t replacement_count;
    uint32_t export_count;
    uint32_t callback_count;
    uint32_t provided_event_count;
    uint32_t hook_count;
    uint32_t string_data_size;
};

// Reserves room for count records, but never more than the rest of the file
// could hold: a header count is only a claim.
template <typename T>
void reserve_for(std::vector<T>& table, uint64_t count, const FileCursor& cursor, size_t record_size) {
    table.reserve(static_cast<size_t>(std::min<uint64_t>(count, cursor.remaining() / record_size)));
}

class BodyReader {
public:
    BodyReader(std::span<const uint8_t> data, const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom,
               Context& context, std::vector<uint32_t>& function_sizes)
        : data_(data), cursor_(data), base_sections_by_vrom_(base_sections_by_vrom), context_(context),
          function_sizes_(function_sizes) {}

    bool read() {
        if (data_.size() < header_size) {
            return false;
        }
        cursor_.seek(magic.size() + sizeof(uint32_t));
        header_ = {cursor_.u32(), cursor_.u32(), cursor_.u32(), cursor_.u32(), cursor_.u32(),
                   cursor_.u32(), cursor_.u32(), cursor_.u32(), cursor_.u32(), cursor_.u32()};
        if (header_.string_data_size % 4 != 0) {
            std::printf("String data size of %zu is not a multiple of 4\n", size_t{header_.string_data_size});
            return false;
        }
        if (!cursor_.fits(header_.string_data_size, 1)) {
            return false;
        }
        // Section indices share 16 bits with the sentinels that name no
        // section; more sections would wrap onto another one or onto them.
        if (header_.section_count > max_section_count) {
            std::printf("The symbol file has %u sections, but at most %u can be indexed\n", header_.section_count,
                        max_section_count);
            return false;
        }
        cursor_.seek(header_size + header_.string_data_size);
        reserve_tables();
        return read_sections() && read_dependencies() && read_imports() && read_dependency_events() &&
               read_replacements() && read_exports() && read_callbacks() && read_provided_events() &&
               read_hooks() && cursor_.remaining() == 0 && check_reloc_symbols() && check_function_users();
    }

private:
    void reserve_tables() {
        reserve_for(context_.sections, header_.section_count, cursor_, section_header_size);
        reserve_for(context_.exports, header_.export_count, cursor_, export_record_size);
        reserve_for(context_.dependencies, header_.dependency_count, cursor_, dependency_record_size);
        context_.dependency_indices.reserve(context_.dependencies.capacity());
        reserve_for(context_.imports, header_.import_count, cursor_, import_record_size);
        reserve_for(context_.dependency_events, header_.dependency_event_count, cursor_,
                    dependency_event_record_size);
        reserve_for(context_.callbacks, header_.callback_count, cursor_, callback_record_size);
        reserve_for(context_.provided_events, header_.provided_event_count, cursor_, provided_event_record_size);
    }

    // A table of count records must fit in the rest of the file; message
    // (with the count) says when it does not.
    bool table_fits(uint32_t count, size_t record_size, const char* message) const {
        if (cursor_.fits(count, record_size)) {
            return true;
        }
        std::printf(message, size_t{count});
        return false;
    }

    // A name is start and size inside the string data, without wrap-around.
    // Records may name the same bytes over and over, so the names copied out
    // are also bounded all together: never more bytes than the file has.
    bool read_name(const char* record, size_t index, uint32_t start, uint32_t size, std::string& name) {
        if (uint64_t{start} + size > header_.string_data_size) {
            std::printf("%s %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                        "size of %zu\n",
                        record, index, start, size, size_t{header_.string_data_size});
            return false;
        }
        if (size > data_.size() - name_bytes_) {
            std::printf("%s %zu brings the names of the symbol file to more than its %zu bytes\n", record, index,
                        data_.size());
            return false;
        }
        name_bytes_ += size;
        name.assign(reinterpret_cast<const char*>(data_.data()) + header_size + start, size);
        return true;
    }

    bool read_sections() {
        for (size_t s = 0; s < header_.section_count; s++) {
            if (!cursor_.fits(1, section_header_size)) {
                return false;
            }
            const uint32_t flags = cursor_.u32();
            Section& section = context_.sections.emplace_back();
            section.rom_address = cursor_.u32();
            section.vram = cursor_.u32();
            section.size = cursor_.u32();
            section.zero_fill_size = cursor_.u32();
            const uint32_t function_count = cursor_.u32();
            const uint32_t reloc_count = cursor_.u32();
            section.name = "mod_section_" + std::to_string(s);
            if (uint64_t{section.rom_address} + section.size > uint64_t{UINT32_MAX} + 1) {
                std::printf("Section %zu at file offset 0x%08X with size 0x%08X extends beyond 4 GiB\n", s,
                            section.rom_address, section.size);
                return false;
            }
            section.relocatable = true;
            section.fixed_address = flags & flag_fixed_address;
            section.globally_loaded = flags & flag_globally_loaded;
            if (section.globally_loaded && !section.fixed_address) {
                std::printf("A globally loaded section must have a fixed address\n");
                return false;
            }
            if (section.fixed_address && !section.globally_loaded) {
                std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
                return false;
            }
            if (!cursor_.fits(function_count, function_record_size)) {
                std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(function_count));
                return false;
            }
            const size_t reloc_position = cursor_.position() + size_t{function_count} * function_record_size;
            if ((data_.size() - reloc_position) / reloc_record_size < reloc_count) {
                std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(reloc_count));
                return false;
            }
            if (!read_functions(s, section, function_count) || !read_relocs(s, section, reloc_count)) {
                return false;
            }
        }
        return true;
    }

    bool read_functions(size_t s, const Section& section, uint32_t count) {
        context_.functions.reserve(context_.functions.size() + count);
        function_sizes_.reserve(function_sizes_.size() + count);
        for (size_t f = 0; f < count; f++) {
            const uint32_t offset = cursor_.u32();
            const uint32_t size = cursor_.u32();
            // Wrapped past 2^32, the function would read the start of the image.
            const uint64_t rom = uint64_t{section.rom_address} + offset;
            if (rom > UINT32_MAX) {
                std::printf("Function %zu in section %zu has a file offset beyond 4 GiB\n", f, s);
                return false;
            }
            if (rom % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", f, s);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", f, s);
                return false;
            }
            const size_t index = context_.functions.size();
            Function& function = context_.functions.emplace_back();
            function.vram = section.vram + offset;
            function.rom = static_cast<uint32_t>(rom);
            function.section_index = static_cast<uint16_t>(s);
            function_sizes_.push_back(size);
            context_.function_indices_by_vram[function.vram].push_back(index);
        }
        return true;
    }

    bool read_relocs(size_t s, Section& section, uint32_t count) {
        section.relocs.resize(count);
        for (size_t r = 0; r < count; r++) {
            Reloc& reloc = section.relocs[r];
            reloc.address = section.vram + cursor_.u32();
            reloc.type = static_cast<uint8_t>(cursor_.u32());
            const uint32_t target = cursor_.u32();
            const uint32_t target_section = cursor_.u32();
            // The walker consumes relocations with a forward cursor: out of
            // order, it would silently apply none of the later ones.
            if (r > 0 && reloc.address < section.relocs[r - 1].address) {
                std::printf("Reloc %zu in section %zu at 0x%08X comes after a reloc at 0x%08X, but relocs must be "
                            "in ascending order\n",
                            r, s, reloc.address, section.relocs[r - 1].address);
                return false;
            }
            if (target_section == target_import || target_section == target_event) {
                reloc.target_section = target_section == target_import ? section_import : section_event;
                reloc.target_symbol = target;
                reloc.target_offset = 0;
                reloc.is_reference = true;
            } else if (target_section & target_local_bit) {
                const uint32_t local = target_section & 0xFFFF;
                if (local >= header_.section_count) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", r, s,
                                local, size_t{header_.section_count});
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(local);
                reloc.target_offset = target;
                reloc.target_symbol = 0;
                reloc.is_reference = false;
            } else {
                const auto base = base_sections_by_vrom_.find(target_section);
                if (base == base_sections_by_vrom_.end()) {
                    std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                "original section\n",
                                r, s, target_section);
                    return false;
                }
                reloc.target_section = base->second;
                reloc.target_offset = target;
                reloc.target_symbol = 0;
                reloc.is_reference = true;
            }
        }
        return true;
    }

    bool read_dependencies() {
        const uint32_t count = header_.dependency_count;
        if (!table_fits(count, dependency_record_size, "Failed to read dependencies (count: %zu)\n")) {
            return false;
        }
        for (size_t d = 0; d < count; d++) {
            cursor_.u32(); // reserved
            const uint32_t start = cursor_.u32();
            const uint32_t size = cursor_.u32();
            std::string mod_id;
            if (!read_name("Dependency", d, start, size, mod_id)) {
                return false;
            }
            if (context_.dependency_indices.contains(mod_id)) {
                continue;
            }
            context_.dependency_indices.emplace(mod_id, context_.dependencies.size());
            context_.dependencies.push_back(std::move(mod_id));
            context_.dependency_event_indices.emplace_back();
            context_.dependency_import_indices.emplace_back();
        }
        return true;
    }

    bool read_imports() {
        const uint32_t count = header_.import_count;
        if (!table_fits(count, import_record_size, "Failed to read imports (count: %zu)\n")) {
            return false;
        }
        for (size_t i = 0; i < count; i++) {
            const uint32_t start = cursor_.u32();
            const uint32_t size = cursor_.u32();
            const uint32_t dependency = cursor_.u32();
            std::string name;
            if (!read_name("Import", i, start, size, name)) {
                return false;
            }
            if (dependency >= context_.dependencies.size()) {
                std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                            dependency, context_.dependencies.size());
                return false;
            }
            context_.dependency_import_indices[dependency][name] = context_.imports.size();
            context_.imports.push_back({{std::move(name), section_import, 0, true}, dependency});
        }
        return true;
    }

    bool read_dependency_events() {
        const uint32_t count = header_.dependency_event_count;
        if (!table_fits(count, dependency_event_record_size, "Failed to read dependency events (count: %zu)\n")) {
            return false;
        }
        for (size_t e = 0; e < count; e++) {
            const uint32_t start = cursor_.u32();
            const uint32_t size = cursor_.u32();
            const uint32_t dependency = cursor_.u32();
            std::string name;
            if (!read_name("Dependency event", e, start, size, name)) {
                return false;
            }
            if (dependency >= context_.dependencies.size()) {
                continue;
            }
            auto& events = context_.dependency_event_indices[dependency];
            if (events.contains(name)) {
                continue;
            }
            events.emplace(name, context_.dependency_events.size());
            context_.dependency_events.push_back({dependency, std::move(name)});
        }
        return true;
    }

    template <typename Record>
    bool read_block(std::vector<Record>& table, uint32_t count, size_t record_size, const char* message) {
        if (!table_fits(count, record_size, message)) {
            return false;
        }
        table.resize(count);
        cursor_.copy(table.data(), size_t{count} * record_size);
        return true;
    }

    bool read_replacements() {
        return read_block(context_.replacements, header_.replacement_count, replacement_record_size,
                          "Failed to read replacements (count: %zu)\n");
    }

    bool read_exports() {
        const uint32_t count = header_.export_count;
        if (!table_fits(count, export_record_size, "Failed to read exports (count: %zu)\n")) {
            return false;
        }
        for (size_t x = 0; x < count; x++) {
            const uint32_t function_index = cursor_.u32();
            const uint32_t start = cursor_.u32();
            const uint32_t size = cursor_.u32();
            if (function_index >= context_.functions.size()) {
                std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", x,
                            function_index, context_.functions.size());
                return false;
            }
            std::string name;
            if (!read_name("Export", x, start, size, name)) {
                return false;
            }
            Function& function = context_.functions[function_index];
            if (!function.name.empty()) {
                std::printf("Function %u is exported twice (%s and %s)\n", function_index,
                            recomp::log_text(function.name).c_str(), recomp::log_text(name).c_str());
                return false;
            }
            context_.exports.push_back(function_index);
            function.name = std::move(name);
        }
        return true;
    }

    bool read_callbacks() {
        const uint32_t count = header_.callback_count;
        if (!table_fits(count, callback_record_size, "Failed to read callbacks (count: %zu)\n")) {
            return false;
        }
        for (size_t c = 0; c < count; c++) {
            const uint32_t event_index = cursor_.u32();
            const uint32_t function_index = cursor_.u32();
            // Against the dependency events kept (repeated and orphaned ones are
            // dropped), so that every callback names an entry of the table.
            if (event_index >= context_.dependency_events.size()) {
                std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                            "specified\n",
                            c, event_index, context_.dependency_events.size());
                return false;
            }
            if (function_index >= context_.functions.size()) {
                std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", c,
                            function_index, context_.functions.size());
                return false;
            }
            context_.callbacks.push_back({function_index, event_index});
        }
        return true;
    }

    bool read_provided_events() {
        const uint32_t count = header_.provided_event_count;
        if (!table_fits(count, provided_event_record_size, "Failed to read events (count: %zu)\n")) {
            return false;
        }
        for (size_t v = 0; v < count; v++) {
            const uint32_t start = cursor_.u32();
            const uint32_t size = cursor_.u32();
            std::string name;
            if (!read_name("Event", v, start, size, name)) {
                return false;
            }
            context_.add_event_symbol(name);
        }
        return true;
    }

    bool read_hooks() {
        return read_block(context_.hooks, header_.hook_count, hook_record_size, "Failed to read hooks (count: %zu)\n");
    }

    // Import and event relocations name their symbol by index; the tables they
    // index are only known once the whole file is read.
    bool check_reloc_symbols() const {
        for (size_t s = 0; s < context_.sections.size(); s++) {
            const std::vector<Reloc>& relocs = context_.sections[s].relocs;
            for (size_t r = 0; r < relocs.size(); r++) {
                const Reloc& reloc = relocs[r];
                if (reloc.target_section == section_import && reloc.target_symbol >= context_.imports.size()) {
                    std::printf("Reloc %zu in section %zu references import %u, but only %zu imports exist\n", r, s,
                                reloc.target_symbol, context_.imports.size());
                    return false;
                }
                if (reloc.target_section == section_event && reloc.target_symbol >= context_.provided_events.size()) {
                    std::printf("Reloc %zu in section %zu references event %u, but only %zu events exist\n", r, s,
                                reloc.target_symbol, context_.provided_events.size());
                    return false;
                }
            }
        }
        return true;
    }

    // Replacements and hooks are copied as blocks; their function indices are
    // tested here so that users may index functions with them.
    template <typename Record>
    bool check_function_indices(const std::vector<Record>& table, const char* record) const {
        for (size_t i = 0; i < table.size(); i++) {
            if (table[i].func_index >= context_.functions.size()) {
                std::printf("%s %zu uses function %u, but only %zu functions were specified\n", record, i,
                            table[i].func_index, context_.functions.size());
                return false;
            }
        }
        return true;
    }

    bool check_function_users() const {
        return check_function_indices(context_.replacements, "Replacement") &&
               check_function_indices(context_.hooks, "Hook");
    }

    std::span<const uint8_t> data_;
    FileCursor cursor_;
    const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom_;
    Context& context_;
    std::vector<uint32_t>& function_sizes_;
    Header header_{};
    size_t name_bytes_ = 0;
};

} // namespace

bool is_mod_symbol_file(const uint8_t* first_bytes) {
    return std::memcmp(first_bytes, magic.data(), magic.size()) == 0;
}

bool parse_mod_symbols_v1(std::span<const uint8_t> symbol_file,
                          const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom, Context& context,
                          std::vector<uint32_t>& function_sizes) {
    // Every table is bounded by the file, but a large enough file can still
    // exhaust memory: that is a file this reader cannot take, not a crash.
    try {
        return BodyReader(symbol_file, base_sections_by_vrom, context, function_sizes).read();
    } catch (const std::bad_alloc&) {
        std::printf("Out of memory while reading a symbol file of %zu bytes\n", symbol_file.size());
        return false;
    }
}

ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> symbol_file, std::span<const uint8_t> code_image,
                                   const std::unordered_map<uint32_t, uint16_t>& base_sections_by_vrom,
                                   Context& context) {
    context = Context{};
    if (symbol_file.data() == nullptr || symbol_file.size() < magic.size() + sizeof(uint32_t) ||
        !is_mod_symbol_file(symbol_file.data())) {
        return ModSymbolsResult::bad_magic;
    }
    uint32_t file_version;
    std::memcpy(&file_version, symbol_file.data() + magic.size(), sizeof file_version);
    if (file_version != version) {
        return ModSymbolsResult::bad_version;
    }

    std::vector<uint32_t> function_sizes;
    if (!parse_mod_symbols_v1(symbol_file, base_sections_by_vrom, context, function_sizes)) {
        context = Context{};
        return ModSymbolsResult::corrupt;
    }
    // Functions may share bytes (two names for one routine), so the copies
    // may add up to more than the image; but a small file of records that all
    // name the whole image would ask for their product. The copies stop at
    // what the image and the file hold, or at a fixed allowance for aliases
    // far above any real mod's code, whichever is more.
    constexpr uint64_t alias_allowance = 64ull << 20;
    const uint64_t code_bytes_allowed =
        std::max<uint64_t>(uint64_t{code_image.size()} + symbol_file.size(), alias_allowance);
    uint64_t code_bytes = 0;
    try {
        for (size_t i = 0; i < context.functions.size(); i++) {
            Function& function = context.functions[i];
            const size_t size = function_sizes[i];
            if (uint64_t{function.rom} + size > code_image.size()) {
                context = Context{};
                return ModSymbolsResult::code_out_of_range;
            }
            code_bytes += size;
            if (code_bytes > code_bytes_allowed) {
                std::printf("Function %zu brings the code copied out of the code image to more than %llu bytes\n",
                            i, static_cast<unsigned long long>(code_bytes_allowed));
                context = Context{};
                return ModSymbolsResult::corrupt;
            }
            // Each word keeps the image's big-endian byte order.
            function.code_words.resize(size / 4);
            if (size != 0) {
                std::memcpy(function.code_words.data(), code_image.data() + function.rom, size);
            }
        }
    } catch (const std::bad_alloc&) {
        std::printf("Out of memory while copying the code of a symbol file\n");
        context = Context{};
        return ModSymbolsResult::corrupt;
    }
    return ModSymbolsResult::ok;
}

} // namespace Recompiler
