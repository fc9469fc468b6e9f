#pragma once
// The registry of known tables: SyzygyPath, discovery, material keys and names, file mapping.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/mapped_file.h"
#include "tablebase/table_records.h"
#include "tablebase/tbposition.h"

constexpr int TBMAX_PIECE = 254;
constexpr int TBMAX_PAWN = 256;
constexpr int TB_HASH_SIZE = 1024;
constexpr int HSHMAX = 5;
constexpr int DTZ_CACHE_SIZE = 64;
constexpr int TB_NAME_MAX = 259;

// A probe may disable a slot whose table fails to load, in a registry it otherwise only reads.
struct TableHashSlot {
    mutable std::atomic<uint64_t> key{0};  // 0: free, or disabled after a failed load
    TBHeader* table = nullptr;             // null: free
};

struct DtzCacheSlot {
    uint64_t key1 = 0;
    uint64_t key2 = 0;
    TBHeader* table = nullptr;
};

// Where a message for the user goes (its text alone, no line end): a line of standard output
// unless the engine hands it to the protocol, which says it in an "info string" line.
using TBMessageSink = void (*)(const char* message);
void tb_write_to_standard_output(const char* message);

// Everything the engine knows of its tables: SyzygyPath (the value with its ";" separators made
// string ends, and the folders in it), the WDL records found there, the hash from material keys to
// records, the cache of DTZ records, and where its messages go. One engine has one registry (its
// record's); a program probing without the engine record has its own. Setting a path changes it;
// probes take it const: what they change is loaded on first use (records reached through the
// hash's pointers, the slots they disable, the DTZ cache) under the locking described below.
struct TBRegistry {
    char* path_string = nullptr;
    char** paths = nullptr;
    int num_paths = 0;
    WdlPieceTable piece[TBMAX_PIECE];
    int num_piece = 0;
    WdlPawnTable pawn[TBMAX_PAWN];
    int num_pawn = 0;
    // Tables beyond these counts are left out; below the array sizes only in tests.
    int piece_capacity = TBMAX_PIECE;
    int pawn_capacity = TBMAX_PAWN;
    int TB_LARGEST = 0;  // most pieces (kings included) of any registered table; 0 without tables
    TableHashSlot hash[TB_HASH_SIZE][HSHMAX];
    mutable std::mutex mutex;                        // loading of WDL records
    mutable DtzCacheSlot dtz_cache[DTZ_CACHE_SIZE];  // DTZ probes (the root's): one thread at a time
    TBMessageSink message = tb_write_to_standard_output;

    TBRegistry() = default;
    ~TBRegistry();  // unmaps and frees whatever is loaded
    TBRegistry(const TBRegistry&) = delete;
    TBRegistry& operator=(const TBRegistry&) = delete;
};

// Registers every table under the path. Tables beyond a limit of the registry are left out, said
// in one line, and the ones registered stay usable.
void init_tablebases(TBRegistry& registry);
// Registers the WDL table of that name; false when it is left out for want of room (counted in
// *left_out, with the first limit met).
struct LeftOut {
    int count = 0;
    const char* limit = nullptr;
};
bool init_tb(TBRegistry& registry, const char* name, LeftOut* left_out);
uint64_t calc_key(const TBPosition& pos, int mirror);
void prt_str(const TBPosition& pos, char* str, int mirror);
FileHandle open_tb(const TBRegistry& registry, const char* name, const char* suffix);
// Maps the table file of that name: null when no folder has it (*missing set) or when the system
// will not map it, which is said in one line through the registry's message sink: the table is then
// left out and the search goes on without it.
const uint8_t* map_file(const TBRegistry& registry, const char* name, const char* suffix, MappedFile* mapping,
                        bool* missing);

// Unmaps the record's file and frees its decoders; dtz: the record is a DTZ record.
void release_table(TBHeader* table, int dtz);
// Releases a DTZ record and frees the record itself.
void free_dtz_table(TBHeader* table);
void release_tablebases(TBRegistry& registry);

// The hash slot of a material key, or null.
const TableHashSlot* find_table_slot(const TBRegistry& registry, uint64_t key);

// Loading on first use, where the registry checks each file before the decoder reads it.
// Maps and sets up the WDL record of slot under the registry's mutex; false (slot disabled) when
// the file is missing or not a well-formed table of its material.
bool load_wdl_table(const TBRegistry& registry, const TBPosition& pos, const TableHashSlot* slot, uint64_t key);
// The DTZ record of a material key, from the cache or mapped anew; null (with *success 0 when the
// material has no table) when it cannot be had. Only one thread at a time (the cache takes no lock).
TBHeader* load_dtz_table(const TBRegistry& registry, const TBPosition& pos, uint64_t key, int* success);
