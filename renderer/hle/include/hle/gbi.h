// Command tables of the microcode families and the database that tells, from
// the bytes of a graphics task's microcode, which family its display lists
// speak.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Prism {

class State;

// A command handler reads the command at the cursor and may move the cursor:
// onto following commands it consumes, 8 bytes before a branch target, or to
// null to end the list.
using CommandHandler = void (*)(State* state, uint8_t*& cursor);
using GBIHook = void (*)(State* state);

// Also the index of the family's table in the manager.
enum class GBIFamily : uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DTitleG = 3,
    F3DTitleP = 4,
    F3DTitleW = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
inline constexpr uint32_t GBIFamilyCount = 12;

// Keys of a table's constants: how the family encodes matrix parameters and
// geometry-mode bits.
enum class GBIConstant : uint32_t {
    MatrixModelView = 0,
    MatrixProjection = 1,
    MatrixMultiply = 2,
    MatrixLoad = 3,
    MatrixNoPush = 4,
    MatrixPush = 5,
    TextureEnable = 6,
    ShadingSmooth = 7,
    CullFront = 8,
    CullBack = 9,
    CullBoth = 10,
};

// Flags of a microcode build, one per byte so that consumers test a byte.
namespace MicrocodeFlag {
inline constexpr uint32_t LX = 0x1;
inline constexpr uint32_t NoN = 0x100;
inline constexpr uint32_t Rej = 0x10000;
inline constexpr uint32_t Variant208H = 0x1000000;
} // namespace MicrocodeFlag

struct GBI {
    // 0 (Unsupported) while the table is not set up.
    GBIFamily family = GBIFamily::Unsupported;
    GBIHook taskStartHook = nullptr;
    GBIHook ucodeLoadHook = nullptr;
    std::array<CommandHandler, 256> handlers = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    uint32_t flags = 0;
    bool pointLighting = false;

    GBI() { constants.max_load_factor(1.0f); }
    // A missing key reads 0.
    uint32_t constant(GBIConstant key) const;
};

// One known microcode build.
struct MicrocodeDescriptor {
    const char* name;
    GBIFamily family;
    uint32_t flags;
    bool pointLighting;
};

// The builds whose segment begins with exactly `size` bytes hashing to `hash`
// (XXH3-64, seed 0, over guest memory as held: words in host byte order).
struct MicrocodeHashRow {
    uint32_t size;
    uint64_t hash;
    std::vector<const MicrocodeDescriptor*> candidates;
};

// A hash not known yet; the identification prints the digest it reached.
inline constexpr uint64_t PlaceholderMicrocodeHash = 0xFFFFFFFFFFFFFFFFULL;

inline constexpr uint32_t MicrocodeDescriptorCount = 110;
extern const MicrocodeDescriptor microcodeDescriptors[MicrocodeDescriptorCount];
// Built in listing order; the first manager sorts them by ascending size once
// per process, which lets identification hash each byte of a segment once.
extern std::vector<MicrocodeHashRow> textHashTable;
extern std::vector<MicrocodeHashRow> dataHashTable;
extern bool microcodeHashTablesSorted;
void sortMicrocodeHashTables();

// The dispatcher of the extended command set, the same for every family.
void dispatchExtendedCommand(State* state, uint8_t*& cursor);
inline constexpr uint32_t ExtendedCommandCount = 46;
extern std::array<CommandHandler, ExtendedCommandCount> extendedCommandTable;

// The RDP's own commands by RDP command number, placed into every table: at
// 0xC0 + number in microcode tables, at the number itself in the RDP-only
// table that raw command buffers use.
extern std::array<CommandHandler, 64> rdpCommandTable;
enum class RDPLayout { Microcode, RDPOnly };
void installRDPHandlers(GBI& gbi, RDPLayout layout);

class GBIManager {
public:
    GBIManager();
    ~GBIManager();
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    // The table of the microcode whose text and data start at these physical
    // addresses (already masked) of the rdramSize bytes from rdram; null when
    // the build is unknown. Bytes past the end of RDRAM never match.
    GBI* getGBIForUCode(const uint8_t* rdram, uint64_t rdramSize, uint32_t textAddress, uint32_t dataAddress);
    GBI* getGBIForRDP();
    CommandHandler getExtendedHandler() const { return dispatchExtendedCommand; }
    // Prints the build name that the data segment carries, to help extend the
    // database after a failed identification.
    void reportUCodeName(const uint8_t* rdram, uint64_t rdramSize, uint32_t dataAddress) const;

    std::array<GBI, GBIFamilyCount> gbis;
};

} // namespace Prism
