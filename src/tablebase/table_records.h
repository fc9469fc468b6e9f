#pragma once
// The records of loaded tables, as the registry keeps them and the decoder fills them in from a
// mapped file, and the material keys both name tables by.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/mapped_file.h"
#include "tablebase/indexing.h"

// The letters of table names: [1..5] queen, rook, bishop, knight, pawn.
inline constexpr char pchr[] = "KQRBNPPNBRQK";

// [own/other][pawn, knight, bishop, rook, queen]
inline constexpr uint64_t key_weights[2][5] = {
    {0xEC0ADE190C0F6003ull, 0xD2FB81862830191Full, 0xAADC1A2BE446234Dull, 0x985DEB9FC49333F9ull, 0xA3EC1ABC71E90863ull},
    {0xA24F0F571BB202E7ull, 0xBAEB854CD3259441ull, 0xD5A4C95928F2FBE3ull, 0xFD7866B439B94495ull, 0xD6E4E47D24962951ull},
};

struct PairsDecoder;

// The fields every record starts with, so a pointer from the hash or the cache can be read
// before its kind is known.
struct TBHeader {
    const uint8_t* base;          // first byte of the mapped file; null until mapped
    uint64_t key;                 // material key as named in the file (first side = white)
    MappedFile mapping;           // the view, kept for unmapping; its size bounds every read of the file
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

// Code holding a TBHeader* reaches the whole record through its first member.
static_assert(std::is_standard_layout_v<WdlPieceTable> && std::is_standard_layout_v<WdlPawnTable> &&
              std::is_standard_layout_v<DtzPieceTable> && std::is_standard_layout_v<DtzPawnTable>);
