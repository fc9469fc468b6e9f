#pragma once
// The layout of table files and the decoding of the value stored at an index.
#include <cstdint>

#include "tablebase/table_records.h"

constexpr uint32_t WDL_FILE_MAGIC = 0x5D23E871;
constexpr uint32_t DTZ_FILE_MAGIC = 0xA50C66D7;

// One sub-table's decoder; points into the mapped file, which outlives it.
struct PairsDecoder {
    const uint8_t* index_table;
    const uint8_t* size_table;  // u16 entries
    const uint8_t* blocks;
    const uint8_t* offsets;  // u16 per code length, the first for min_len
    uint8_t* sym_len;        // per symbol, the number of values it expands to, minus 1
    const uint8_t* sym_pat;  // 3 bytes per symbol
    int32_t block_bits;
    int32_t index_bits;  // 0: constant sub-table, whose value is min_len
    int32_t min_len;
    // Limits of the file's own structure; every decode stays inside them.
    int32_t max_len;
    uint32_t num_syms;
    uint32_t real_blocks;
    uint32_t size_entries;  // real plus extra blocks: the size table's length
    uint64_t index_entries;
    uint32_t* base;  // per code length from min_len: smallest left-aligned code
};

// Returned by decompress_pairs when the stored data refers outside the sub-table.
constexpr int TB_DECODE_ERROR = -1;

// Builds the decoder of the normal sub-table header at header (file ends at end) for a sub-table
// of size n. Fills sizes (index table, size table, blocks) and *next (the next header).
// Null when the header does not describe a decodable sub-table.
PairsDecoder* setup_pairs(const uint8_t* header, const uint8_t* end, uint64_t n, uint64_t sizes[3],
                          const uint8_t** next);

// Marks in done: 0 not yet, 1 in progress, 2 done. False on a child out of range, a cycle or an
// expansion longer than 256 values.
bool calc_symlen(PairsDecoder* d, int s, uint8_t* done);

// The stored byte at idx, or TB_DECODE_ERROR.
int decompress_pairs(const PairsDecoder* d, uint64_t idx);

// Set up a freshly mapped file; false when the file is not a well-formed table of its material.
bool prepare_wdl_table(TBHeader* table);
bool prepare_dtz_table(TBHeader* table);
// Frees the decoders prepare_*_table attached to the record (all of them, after a failure too);
// dtz: the record is a DTZ record. The mapping is the registry's to release.
void release_decoders(TBHeader* table, int dtz);
