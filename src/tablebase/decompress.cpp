/*
 * Turns a mapped table file into decoders, then fetches single values from its compressed blocks.
 * The prepare functions check the magic, read the piece headers into the record, derive group
 * lengths, factors and the index count, and pass each sub-table header on to become a full or
 * constant decoder. All headers come before the bulk data, so place_areas can set the data
 * pointers only once every header has given its sizes. decompress_pairs relies on the limits
 * stored during that setup. The record owns its decoders until release_decoders frees them.
 */
#include "tablebase/decompress.h"

#include <cstdlib>
#include <cstring>

namespace {

inline uint32_t read_le32(const uint8_t* p) {
    uint32_t v;
    // Index entries are 6 bytes apart, so a 32-bit field can lie at an address not divisible by
    // four; memcpy allows that where a cast pointer would not.
    std::memcpy(&v, p, 4);
    return v;  // the engine runs on little-endian machines only
}
inline uint16_t read_le16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Codes start at the top bit of a block's first byte, so that byte has to end up highest: bytes 80
// 00 00 01 give 0x80000001.
inline uint32_t read_be32(const uint8_t* p) { return __builtin_bswap32(read_le32(p)); }

// A symbol packs two 12-bit numbers into three bytes: hex 34 12 05 gives 0x234 on the left and
// 0x051 on the right.
inline int sym_left(const uint8_t* pat) { return pat[0] | ((pat[1] & 15) << 8); }
inline int sym_right(const uint8_t* pat) { return (pat[1] >> 4) | (pat[2] << 4); }

// Rounds up to a multiple of 64, counted from the start of the file: 130 becomes 192, 128 stays
// 128.
constexpr uint64_t align64(uint64_t offset) { return (offset + 63) & ~uint64_t(63); }

// Reads a table file front to back without ever stepping past its end.
struct Cursor {
    const uint8_t* file;
    uint64_t size;
    uint64_t at;
    // Rounding can push at beyond size, so that is tested first; size - at then cannot wrap, and a
    // huge n cannot overflow as at + n could.
    bool has(uint64_t n) const { return at <= size && n <= size - at; }
    const uint8_t* ptr() const { return file + at; }
};

PairsDecoder* constant_decoder(int value) {
    auto* d = static_cast<PairsDecoder*>(std::calloc(1, sizeof(PairsDecoder)));
    if (!d) return nullptr;
    // decompress_pairs tests index_bits before it touches a pointer, so the pointers calloc left
    // null are not followed.
    d->index_bits = 0;
    d->min_len = value;
    return d;
}

inline int code_of(int colour, int type) { return colour * 8 + type; }

// The piece header of one side: every piece of the material once, each kind in one run, the
// leading group where the index expects it. counts_ok compares against the record's key.
bool valid_piece_order(const uint8_t* order, int pc, uint64_t key, int lead_singles, const uint8_t* pawn_counts) {
    int counts[16] = {};
    for (int i = 0; i < pc; i++) {
        const int code = order[i];
        const int type = code & 7;
        // The range test has to come before counts is indexed. Codes 1 to 6 and 9 to 14 pass.
        if (code > 14 || type < 1 || type > 6) return false;
        if (i > 0 && code != order[i - 1] && counts[code] > 0) return false;  // split run
        counts[code]++;
    }
    // Kings have no weight in the sum below, so their number is checked separately.
    if (counts[code_of(0, 6)] != 1 || counts[code_of(1, 6)] != 1) return false;
    uint64_t k = 0;
    for (int type = 1; type <= 5; type++) {
        k += static_cast<uint64_t>(counts[code_of(0, type)]) * key_weights[0][type - 1];
        k += static_cast<uint64_t>(counts[code_of(1, type)]) * key_weights[1][type - 1];
    }
    if (k != key) return false;
    // Without pawns the first two or three pieces are indexed together as different pieces, so
    // none of them may have a twin.
    if (!pawn_counts) {
        if (lead_singles > pc) return false;
        for (int i = 0; i < lead_singles; i++)
            if (counts[order[i]] != 1) return false;
        return true;
    }
    const int k0 = pawn_counts[0], k1 = pawn_counts[1];
    // This bound must hold before order[k0] is read. With k0 2 and k1 1, the leading pawns take
    // entries 0 and 1 and the other pawn entry 2.
    if (k0 < 1 || k0 + k1 > pc) return false;
    if ((order[0] & 7) != 1 || counts[order[0]] != k0) return false;
    if (k1 > 0 && ((order[k0] & 7) != 1 || counts[order[k0]] != k1)) return false;
    return true;
}

// Index tables, size tables and 64-aligned blocks of the sub-tables, in sub-table order.
bool place_areas(Cursor& c, PairsDecoder* const* decoders, const uint64_t (*sizes)[3], int count) {
    // The file holds all index tables, then all size tables, then all blocks, so the three passes
    // cannot be merged. Constant sub-tables have sizes of 0 and ask for no bytes.
    for (int i = 0; i < count; i++) {
        if (!c.has(sizes[i][0])) return false;
        decoders[i]->index_table = c.ptr();
        c.at += sizes[i][0];
    }
    for (int i = 0; i < count; i++) {
        if (!c.has(sizes[i][1])) return false;
        decoders[i]->size_table = c.ptr();
        c.at += sizes[i][1];
    }
    for (int i = 0; i < count; i++) {
        c.at = align64(c.at);
        if (!c.has(sizes[i][2])) return false;
        decoders[i]->blocks = c.ptr();
        c.at += sizes[i][2];
    }
    return true;
}

// One sub-table header: the constant form or a full decoder.
PairsDecoder* read_subtable(Cursor& c, uint64_t n, uint64_t sizes[3], bool wdl) {
    if (!c.has(2)) return nullptr;
    const uint8_t* p = c.ptr();
    // The top bit of the first byte selects the constant form, which is two bytes long. A WDL
    // constant is the second byte, 0 to 4; a DTZ constant decodes to 0 whatever that byte holds.
    if (p[0] & 0x80) {
        if (wdl && p[1] > 4) return nullptr;
        sizes[0] = sizes[1] = sizes[2] = 0;
        c.at += 2;
        return constant_decoder(wdl ? p[1] : 0);
    }
    const uint8_t* next;
    PairsDecoder* d = setup_pairs(p, c.file + c.size, n, sizes, &next);
    // setup_pairs can fail before it sets next, so next is read only when there is a decoder.
    if (d) c.at = static_cast<uint64_t>(next - c.file);
    return d;
}

}  // namespace

bool calc_symlen(PairsDecoder* d, int s, uint8_t* done) {
    // Marking s before visiting its children means a symbol that contains itself is met again with
    // mark 1 and refused, instead of recursing forever.
    done[s] = 1;
    const uint8_t* pat = d->sym_pat + 3 * s;
    const int right = sym_right(pat);
    // 0xFFF on the right marks a leaf: one value, held in the first pattern byte, hence length 0.
    if (right == 0xFFF) {
        d->sym_len[s] = 0;
    } else {
        const int left = sym_left(pat);
        if (left >= static_cast<int>(d->num_syms) || right >= static_cast<int>(d->num_syms)) return false;
        for (int child : {left, right}) {
            if (done[child] == 1) return false;
            if (done[child] == 0 && !calc_symlen(d, child, done)) return false;
        }
        // Lengths are stored minus one, so joining two adds one: children of 3 and 2 values hold 2
        // and 1, which gives 4 for 5 values. The limit keeps the result within a byte.
        const int len = d->sym_len[left] + d->sym_len[right] + 1;
        if (len > 255) return false;
        d->sym_len[s] = static_cast<uint8_t>(len);
    }
    done[s] = 2;
    return true;
}

PairsDecoder* setup_pairs(const uint8_t* data, const uint8_t* end, uint64_t n, uint64_t sizes[3],
                          const uint8_t** next) {
    const uint64_t avail = static_cast<uint64_t>(end - data);
    if (avail < 12) return nullptr;
    const int block_bits = data[1];
    const int index_bits = data[2];
    const int extra = data[3];
    const int32_t real = static_cast<int32_t>(read_le32(data + 4));
    const int max_len = data[8];
    const int min_len = data[9];
    // An index_bits of 0 would make decompress_pairs take the sub-table for a constant one. The
    // other limits keep later shifts in range, such as 32 minus a code length.
    if (block_bits > 30 || index_bits < 1 || index_bits > 31 || real < 0) return nullptr;
    if (min_len < 1 || max_len > 32 || min_len > max_len) return nullptr;
    const int h = max_len - min_len + 1;
    // The symbol count sits behind the h offsets, so their room is checked before it is read. With
    // h 2 and 3 symbols the header takes 12 + 4 + 9 bytes plus 1 to make it even, 26 in all.
    if (avail < 12 + 2 * static_cast<uint64_t>(h)) return nullptr;
    const uint32_t syms = read_le16(data + 10 + 2 * h);
    if (syms < 1 || syms > 4096) return nullptr;
    const uint64_t length = 12 + 2 * static_cast<uint64_t>(h) + 3 * static_cast<uint64_t>(syms) + (syms & 1);
    if (avail < length) return nullptr;

    // one block: the fixed fields, h bases and the symbol lengths
    auto* d = static_cast<PairsDecoder*>(std::calloc(1, sizeof(PairsDecoder) + 4 * h + syms));
    if (!d) return nullptr;
    // The bases follow the struct directly, where they are aligned, and the byte-sized lengths
    // come last. A single free releases everything.
    d->base = reinterpret_cast<uint32_t*>(d + 1);
    d->sym_len = reinterpret_cast<uint8_t*>(d->base + h);
    d->offsets = data + 10;
    d->sym_pat = data + 12 + 2 * h;
    d->block_bits = block_bits;
    d->index_bits = index_bits;
    d->min_len = min_len;
    d->max_len = max_len;
    d->num_syms = syms;
    d->real_blocks = static_cast<uint32_t>(real);
    d->size_entries = static_cast<uint32_t>(real) + static_cast<uint32_t>(extra);
    // Rounded up so that a partly filled last span has an entry too: n 1000 with index_bits 6
    // gives (1000 + 63) >> 6 = 16.
    d->index_entries = static_cast<uint32_t>((n + (uint64_t(1) << index_bits) - 1) >> index_bits);
    *next = data + length;

    sizes[0] = 6 * d->index_entries;
    sizes[1] = 2 * static_cast<uint64_t>(d->size_entries);
    sizes[2] = static_cast<uint64_t>(real) << block_bits;

    uint8_t done[4096] = {};
    for (uint32_t s = 0; s < syms; s++)
        if (!done[s] && !calc_symlen(d, static_cast<int>(s), done)) {
            std::free(d);
            return nullptr;
        }

    // Bases are built from the longest length, whose base is 0, towards the shortest. With lengths
    // 1 and 2 whose first symbols are 2 and 0, the base of length 1 is (0 + 2 - 0) / 2 = 1.
    d->base[h - 1] = 0;
    for (int i = h - 2; i >= 0; i--)
        d->base[i] = (d->base[i + 1] + read_le16(d->offsets + 2 * i) - read_le16(d->offsets + 2 * (i + 1))) / 2;
    // Left-aligned bases can all be compared with the same 32 bits of code; the base 1 of length 1
    // becomes 0x80000000. The halving above needs the unshifted values, so this comes after it.
    for (int i = 0; i < h; i++) d->base[i] <<= 32 - (min_len + i);
    return d;
}

int decompress_pairs(const PairsDecoder* d, uint64_t idx) {
    if (!d->index_bits) return d->min_len;

    const uint64_t main = idx >> d->index_bits;
    if (main >= d->index_entries) return TB_DECODE_ERROR;
    // An index entry describes the middle of its span, so half a span is subtracted. With
    // index_bits 6, idx 100 belongs to entry 1 with remainder 36, and lit starts at 36 - 32 = 4.
    int64_t lit =
        static_cast<int64_t>(idx & ((uint64_t(1) << d->index_bits) - 1)) - (int64_t(1) << (d->index_bits - 1));
    const uint8_t* entry = d->index_table + 6 * main;
    uint32_t block = read_le32(entry);
    lit += read_le16(entry + 4);
    if (block >= d->size_entries) return TB_DECODE_ERROR;

    // Size entries hold the number of values minus one. From lit -3, stepping back over a block
    // with entry 9 gives -3 + 10 = 7, a position inside that block.
    while (lit < 0) {
        if (block == 0) return TB_DECODE_ERROR;
        block--;
        lit += read_le16(d->size_table + 2 * block) + 1;
    }
    // The same walk forwards: lit 14 in a block with entry 9 becomes 4 in the next block.
    while (lit > read_le16(d->size_table + 2 * block)) {
        lit -= read_le16(d->size_table + 2 * block) + 1;
        if (++block >= d->size_entries) return TB_DECODE_ERROR;
    }
    // The extra size entries take part in the walk but have no block data, so it must not end on
    // one.
    if (block >= d->real_blocks) return TB_DECODE_ERROR;

    // The bits of one block, most significant first; words past its end read as zero.
    const uint8_t* ptr = d->blocks + (static_cast<uint64_t>(block) << d->block_bits);
    const uint64_t bytes = uint64_t(1) << d->block_bits;
    auto word = [&](uint64_t at) -> uint64_t { return at + 4 <= bytes ? read_be32(ptr + at) : 0; };
    uint64_t buf = (word(0) << 32) | word(4);
    uint64_t next = 8;
    int bits = 64;

    const int min_len = d->min_len;
    const uint64_t bitsInBlock = 8 * bytes;
    uint64_t consumed = 0;
    int sym;
    for (;;) {
        const uint32_t code = static_cast<uint32_t>(buf >> 32);
        // Shorter lengths have the higher bases, so the first base not above the code gives its
        // length. The base of max_len is 0, which ends the search there at the latest.
        int l = min_len;
        while (d->base[l - min_len] > code) l++;
        // With lengths 1 and 2 and first symbols 2 and 0, a code starting 01 is 0x40000000: below
        // 0x80000000, so l is 2 and the symbol is 0 + (0x40000000 >> 30) = 1.
        sym = read_le16(d->offsets + 2 * (l - min_len)) + static_cast<int>((code - d->base[l - min_len]) >> (32 - l));
        // every code of a block lies inside it
        if (sym >= static_cast<int>(d->num_syms) || consumed + l > bitsInBlock) return TB_DECODE_ERROR;
        // lit is the number of values still to skip. A symbol that does not reach it is passed
        // over whole, without being expanded.
        if (d->sym_len[sym] >= lit) break;
        lit -= d->sym_len[sym] + 1;
        consumed += l;
        buf <<= l;
        bits -= l;
        // The next code needs 32 valid bits at the top of buf. At most 32 leave at a time, so one
        // word is enough; with 20 bits left it goes in shifted by 12.
        if (bits <= 32) {
            buf |= word(next) << (32 - bits);
            next += 4;
            bits += 32;
        }
    }

    // Descends to one leaf instead of expanding the symbol. A left child with sym_len 2 covers lit
    // 0 to 2, so lit 3 becomes 0 in the right child.
    while (d->sym_len[sym] > 0) {
        const uint8_t* pat = d->sym_pat + 3 * sym;
        const int left = sym_left(pat);
        if (lit <= d->sym_len[left]) {
            sym = left;
        } else {
            lit -= d->sym_len[left] + 1;
            sym = sym_right(pat);
        }
    }
    return d->sym_pat[3 * sym];
}

bool prepare_wdl_table(TBHeader* table) {
    Cursor c{table->base, table->mapping.size, 0};
    if (!c.has(5) || read_le32(c.file) != WDL_FILE_MAGIC) return false;
    const bool split = c.file[4] & 1;
    const int slices = (c.file[4] & 2) ? 4 : 1;
    // A file with one side stored has to serve both, which is accepted for symmetric material
    // only.
    if (!split && !table->symmetric) return false;
    if ((slices == 4) != (table->has_pawns != 0)) return false;
    const int pc = table->piece_count;
    const int sides = split ? 2 : 1;
    c.at = 5;

    PairsDecoder* decoders[8] = {};
    uint64_t sizes[8][3] = {};
    int count = 0;
    bool ok = true;

    if (!table->has_pawns) {
        auto* t = reinterpret_cast<WdlPieceTable*>(table);
        uint64_t n[2] = {};
        if (!c.has(static_cast<uint64_t>(pc) + 1)) return false;
        const uint8_t* p = c.ptr();
        const int order[2] = {p[0] & 15, p[0] >> 4};
        // The low half of each byte is the order for side 0, the high half the one for side 1.
        for (int i = 0; i < pc; i++) {
            t->piece_order[0][i] = p[i + 1] & 15;
            t->piece_order[1][i] = p[i + 1] >> 4;
        }
        for (int s = 0; s < sides; s++) {  // a side the file does not store is never indexed
            if (!valid_piece_order(t->piece_order[s], pc, table->key, t->encoding == 0 ? 3 : 2, nullptr)) return false;
            set_group_lengths(t->group_len[s], t->piece_order[s], pc, t->encoding, nullptr);
            n[s] = calc_piece_factors(t->factors[s], pc, order[s], t->group_len[s], t->encoding);
            if (!n[s]) return false;
        }
        c.at += pc + 1;
        c.at += c.at & 1;
        // Each header needs the n calculated above. decoders and sizes are filled in file order,
        // which place_areas depends on.
        for (int s = 0; s < sides && ok; s++) {
            t->decoders[s] = decoders[count] = read_subtable(c, n[s], sizes[count], true);
            ok = decoders[count++] != nullptr;
        }
    } else {
        auto* t = reinterpret_cast<WdlPawnTable*>(table);
        uint64_t n[4][2] = {};
        const int k1 = t->pawn_counts[1];
        for (int f = 0; f < 4; f++) {
            PawnFileInfo& info = t->files[f];
            const uint64_t len = static_cast<uint64_t>(pc) + 1 + (k1 > 0);
            if (!c.has(len)) return false;
            const uint8_t* p = c.ptr();
            const int order[2] = {p[0] & 15, p[0] >> 4};
            // 15 stands for no second pawn group. The second order byte exists only when k1 is
            // above 0, and a stored 15 is then refused below.
            const int order2[2] = {k1 > 0 ? p[1] & 15 : 15, k1 > 0 ? p[1] >> 4 : 15};
            const uint8_t* pieces = p + 1 + (k1 > 0);
            for (int i = 0; i < pc; i++) {
                info.piece_order[0][i] = pieces[i] & 15;
                info.piece_order[1][i] = pieces[i] >> 4;
            }
            for (int s = 0; s < sides; s++) {
                if (!valid_piece_order(info.piece_order[s], pc, table->key, 0, t->pawn_counts)) return false;
                // Slice 0, side 0 fixes the leading pawn's colour; every other order has to start
                // with the same piece.
                if (info.piece_order[s][0] != t->files[0].piece_order[0][0]) return false;
                if ((k1 > 0) != (order2[s] != 15)) return false;
                set_group_lengths(info.group_len[s], info.piece_order[s], pc, 0, t->pawn_counts);
                n[f][s] = calc_factors_pawn(info.factors[s], pc, order[s], order2[s], info.group_len[s], f);
                if (!n[f][s]) return false;
            }
            c.at += len;
        }
        c.at += c.at & 1;
        for (int f = 0; f < slices && ok; f++)
            for (int s = 0; s < sides && ok; s++) {
                t->files[f].decoders[s] = decoders[count] = read_subtable(c, n[f][s], sizes[count], true);
                ok = decoders[count++] != nullptr;
            }
    }
    // decoders already attached to the record are freed by release_decoders on failure
    return ok && place_areas(c, decoders, sizes, count);
}

bool prepare_dtz_table(TBHeader* table) {
    Cursor c{table->base, table->mapping.size, 0};
    if (!c.has(5) || read_le32(c.file) != DTZ_FILE_MAGIC) return false;
    const int slices = (c.file[4] & 2) ? 4 : 1;
    if ((slices == 4) != (table->has_pawns != 0)) return false;
    const int pc = table->piece_count;
    if (pc > TB_MAX_MEN) return false;
    c.at = 5;

    PairsDecoder* decoders[4] = {};
    uint64_t sizes[4][3] = {};
    int count = 0;
    uint8_t flags[4] = {};
    uint16_t offsets[4][4] = {};
    const uint8_t* value_map;

    // the value maps of every slice whose flags ask for them
    auto read_maps = [&](Cursor& cur) -> bool {
        value_map = cur.ptr();
        const uint64_t start = cur.at;
        for (int f = 0; f < slices; f++) {
            if (!(flags[f] & 2)) continue;
            // A map is a length byte followed by that many entries, and its offset points behind
            // the length byte. If the first map has length 5, its offset is 1 and the next one's
            // is 7.
            for (int m = 0; m < 4; m++) {
                if (!cur.has(1)) return false;
                const uint64_t len = cur.file[cur.at];
                // Offsets are kept in 16 bits, so a map that starts further away cannot be
                // recorded.
                if (cur.at + 1 - start > 0xFFFF || !cur.has(1 + len)) return false;
                offsets[f][m] = static_cast<uint16_t>(cur.at + 1 - start);
                cur.at += 1 + len;
            }
        }
        cur.at += cur.at & 1;
        return true;
    };

    bool ok = true;
    if (!table->has_pawns) {
        auto* t = reinterpret_cast<DtzPieceTable*>(table);
        if (!c.has(static_cast<uint64_t>(pc) + 1)) return false;
        const uint8_t* p = c.ptr();
        const int order = p[0] & 15;
        for (int i = 0; i < pc; i++) t->piece_order[i] = p[i + 1] & 15;
        if (!valid_piece_order(t->piece_order, pc, table->key, t->encoding == 0 ? 3 : 2, nullptr)) return false;
        set_group_lengths(t->group_len, t->piece_order, pc, t->encoding, nullptr);
        const uint64_t n = calc_piece_factors(t->factors, pc, order, t->group_len, t->encoding);
        if (!n) return false;
        c.at += pc + 1;
        c.at += c.at & 1;
        if (!c.has(1)) return false;
        // The flags are the first byte of the sub-table header, so the cursor stays put and
        // read_subtable reads the same byte again.
        flags[0] = c.file[c.at];
        t->dtz_flags = flags[0];
        t->decoder = decoders[count] = read_subtable(c, n, sizes[count], false);
        ok = decoders[count++] != nullptr;
        // The maps lie between the last sub-table header and the index tables, so they must be
        // passed before place_areas runs.
        if (!ok || !read_maps(c)) return false;
        t->value_map = value_map;
        for (int m = 0; m < 4; m++) t->map_offsets[m] = offsets[0][m];
    } else {
        auto* t = reinterpret_cast<DtzPawnTable*>(table);
        uint64_t n[4] = {};
        const int k1 = t->pawn_counts[1];
        for (int f = 0; f < 4; f++) {
            DtzPawnFileInfo& info = t->files[f];
            const uint64_t len = static_cast<uint64_t>(pc) + 1 + (k1 > 0);
            if (!c.has(len)) return false;
            const uint8_t* p = c.ptr();
            const int order = p[0] & 15;
            const int order2 = k1 > 0 ? p[1] & 15 : 15;
            const uint8_t* pieces = p + 1 + (k1 > 0);
            for (int i = 0; i < pc; i++) info.piece_order[i] = pieces[i] & 15;
            if (!valid_piece_order(info.piece_order, pc, table->key, 0, t->pawn_counts)) return false;
            if (info.piece_order[0] != t->files[0].piece_order[0]) return false;
            if ((k1 > 0) != (order2 != 15)) return false;
            set_group_lengths(info.group_len, info.piece_order, pc, 0, t->pawn_counts);
            n[f] = calc_factors_pawn(info.factors, pc, order, order2, info.group_len, f);
            if (!n[f]) return false;
            c.at += len;
        }
        c.at += c.at & 1;
        for (int f = 0; f < slices && ok; f++) {
            if (!c.has(1)) return false;
            flags[f] = c.file[c.at];
            t->dtz_flags[f] = flags[f];
            t->files[f].decoder = decoders[count] = read_subtable(c, n[f], sizes[count], false);
            ok = decoders[count++] != nullptr;
        }
        if (!ok || !read_maps(c)) return false;
        t->value_map = value_map;
        for (int f = 0; f < 4; f++)
            for (int m = 0; m < 4; m++) t->map_offsets[f][m] = offsets[f][m];
    }
    return place_areas(c, decoders, sizes, count);
}

namespace {

void free_decoder(PairsDecoder*& decoder) {
    // Freeing null does nothing and the pointer is cleared afterwards, so a record with only some
    // decoders attached, or a repeated release, causes no double free.
    std::free(decoder);
    decoder = nullptr;
}

}  // namespace

void release_decoders(TBHeader* table, int dtz) {
    if (!dtz) {
        if (table->has_pawns) {
            auto* t = reinterpret_cast<WdlPawnTable*>(table);
            for (auto& file : t->files) {
                free_decoder(file.decoders[0]);
                free_decoder(file.decoders[1]);
            }
        } else {
            auto* t = reinterpret_cast<WdlPieceTable*>(table);
            free_decoder(t->decoders[0]);
            free_decoder(t->decoders[1]);
        }
    } else if (table->has_pawns) {
        auto* t = reinterpret_cast<DtzPawnTable*>(table);
        for (auto& file : t->files) free_decoder(file.decoder);
    } else {
        free_decoder(reinterpret_cast<DtzPieceTable*>(table)->decoder);
    }
}
