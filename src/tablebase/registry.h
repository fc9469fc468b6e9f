#pragma once
// The registry of known tables: SyzygyPath, discovery, material keys and names, file mapping.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "platform/mapped_file.h"
#include "tablebase/indexing.h"
#include "tablebase/tbposition.h"

constexpr int TBMAX_PIECE = 254;
constexpr int TBMAX_PAWN = 256;
constexpr int TB_HASH_SIZE = 1024;
constexpr int HSHMAX = 5;
constexpr int DTZ_CACHE_SIZE = 64;
constexpr int TB_NAME_MAX = 259;

struct PairsDecoder;

// The fields every record starts with, so a pointer from the hash or the cache can be read
// before its kind is known.
struct TBHeader {
    const uint8_t* base;  // first byte of the mapped file; null until mapped
    uint64_t key;         // material key as named in the file (first side = white)
    MappedFile mapping;   // the view, kept for unmapping; its size bounds every read of the file
    std::atomic<uint8_t> loaded;  // WDL: 1 once set up from its file (written with release order)
    uint8_t piece_count;
    uint8_t symmetric;
    uint8_t has_pawns;
    std::atomic<uint8_t> corrupted;  // set when a probe meets data that cannot be decoded
};

struct WdlPieceTable {
    TBHeader header;
    uint8_t encoding;
    PairsDecoder* decoders[2];
    int32_t factors[2][TB_MAX_MEN];
    uint8_t piece_order[2][TB_MAX_MEN];
    uint8_t group_len[2][TB_MAX_MEN];
};

struct PawnFileInfo {
    PairsDecoder* decoders[2];
    int32_t factors[2][TB_MAX_MEN];
    uint8_t piece_order[2][TB_MAX_MEN];
    uint8_t group_len[2][TB_MAX_MEN];
};

struct WdlPawnTable {
    TBHeader header;
    uint8_t pawn_counts[2];  // [0] the leading colour's pawns (the smaller non-zero count)
    PawnFileInfo files[4];
};

struct DtzPieceTable {
    TBHeader header;
    uint8_t encoding;
    PairsDecoder* decoder;
    int32_t factors[TB_MAX_MEN];
    uint8_t piece_order[TB_MAX_MEN];
    uint8_t group_len[TB_MAX_MEN];
    uint8_t dtz_flags;
    uint16_t map_offsets[4];
    const uint8_t* value_map;
};

struct DtzPawnFileInfo {
    PairsDecoder* decoder;
    int32_t factors[TB_MAX_MEN];
    uint8_t piece_order[TB_MAX_MEN];
    uint8_t group_len[TB_MAX_MEN];
};

struct DtzPawnTable {
    TBHeader header;
    uint8_t pawn_counts[2];
    DtzPawnFileInfo files[4];
    uint8_t dtz_flags[4];
    uint16_t map_offsets[4][4];
    const uint8_t* value_map;
};

struct TableHashSlot {
    std::atomic<uint64_t> key;  // 0: free, or disabled after a failed load
    TBHeader* table;            // null: free
};

struct DtzCacheSlot {
    uint64_t key1;
    uint64_t key2;
    TBHeader* table;
};

extern const char pchr[];
extern const uint64_t key_weights[2][5];  // [own/other][pawn, knight, bishop, rook, queen]

// SyzygyPath as the registry keeps it: the value with its ";" separators made string ends, the
// folders in it, and whether the index tables have been set up (once, on the first path).
struct TBRegistryState {
    char* path_string = nullptr;
    char** paths = nullptr;
    int num_paths = 0;
    int initialized = 0;
};
extern TBRegistryState TB_registry;
extern WdlPieceTable TB_piece[TBMAX_PIECE];
extern int TBnum_piece;
extern WdlPawnTable TB_pawn[TBMAX_PAWN];
extern int TBnum_pawn;
extern TableHashSlot TB_hash[TB_HASH_SIZE][HSHMAX];
extern std::mutex TB_MUTEX;
extern DtzCacheSlot DTZ_table[DTZ_CACHE_SIZE];

void init_tablebases();
void init_tb(const char* name);
uint64_t calc_key(const TBPosition& pos, int mirror);
void prt_str(const TBPosition& pos, char* str, int mirror);
FileHandle open_tb(const char* name, const char* suffix);
// Maps the table file of that name: null when no folder has it (*missing set) or when the system
// will not map it, which is said in one line through TB_MESSAGE: the table is then left out and
// the search goes on without it.
const uint8_t* map_file(const char* name, const char* suffix, MappedFile* mapping, bool* missing);

// Where a line for the user goes ("info string ...", line end included): standard output unless
// the engine routes it through its protocol writer.
using TBMessageSink = void (*)(const char* line);
extern TBMessageSink TB_MESSAGE;
// dtz: the record is a DTZ record (its decoders are laid out differently)
void release_table(TBHeader* table, int dtz);
// Releases a DTZ record and frees the record itself.
void free_dtz_table(TBHeader* table);
void release_tablebases();

// The hash slot of a material key, or null.
TableHashSlot* find_table_slot(uint64_t key);

// Code holding a TBHeader* reaches the whole record through its first member.
static_assert(std::is_standard_layout_v<WdlPieceTable> && std::is_standard_layout_v<WdlPawnTable> &&
              std::is_standard_layout_v<DtzPieceTable> && std::is_standard_layout_v<DtzPawnTable>);
