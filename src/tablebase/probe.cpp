/*
 * Turns a position into a win/draw/loss value or a distance to zeroing by joining stored values
 * with a small search. probe_ab tries captures recursively and then reads the table through
 * wdl_from_table; probe_wdl and probe_dtz start from it and add the en-passant captures. To read a
 * table, the code picks a colour frame, lists the squares in the table's piece order, encodes them
 * into an index and decompresses that entry. Values run from -2 (loss) to 2 (win) for the side to
 * move, and failure travels as 0 in success, to be tested before a value is used.
 */
#include "tablebase/probe.h"

#include <cstdio>

#include "board/bitboards.h"
#include "tablebase/decompress.h"
#include "tablebase/indexing.h"
#include "tablebase/tablebase.h"

// Indexed by wdl + 2, as are the next two arrays. A win reads map 0, a loss map 1, 1 reads map 2
// and -1 map 3; the draw entry is a filler, since probe_dtz settles draws earlier.
const int wdl_to_map[5] = {1, 3, 0, 2, 0};
const uint8_t pa_flags[5] = {8, 0, 0, 0, 4};
const int wdl_to_dtz[5] = {-1, -101, 0, 101, 1};

namespace {

// Side and colour frame of a probe against a record (see the file layout): s is the stored side,
// flip the XOR on piece codes, sqflip the XOR on squares.
struct Frame {
    int s;
    int flip;
    int sqflip;
};

// Symmetric material is read as side 0, so Black to move is recoloured to fit. Otherwise a
// differing key means swapped colours: White to move reads side 1, 8 swaps the colour bit of the
// codes and 56 mirrors the ranks, so square 8 becomes 48.
inline Frame frame_of(const TBPosition& pos, const TBHeader* table, uint64_t key) {
    if (table->symmetric) return {0, pos.turn ? 0 : 8, pos.turn ? 0 : 56};
    if (key == table->key) return {1 - pos.turn, 0, 0};
    return {pos.turn, 8, 56};
}

// Squares of the pieces in order, each kind from its bitboard in increasing square order; false
// when the position lacks a piece that the table has (a position no table describes).
inline bool fill_squares(const TBPosition& pos, const uint8_t* order, int from, int pc, int flip, int sqflip,
                         int* squares) {
    // Equal codes are adjacent, so one bitboard is drained for the whole run; fetching it again
    // for the second of two equal pieces would give the first square twice.
    int i = from;
    while (i < pc) {
        const int code = order[i];
        Bitboard b = get_pieces(pos, code ^ flip);
        while (i < pc && order[i] == code) {
            if (!b) return false;
            squares[i++] = tb_pop_lsb(&b) ^ sqflip;
        }
    }
    return true;
}

inline bool fill_leading_pawns(const TBPosition& pos, int code, int k0, int sqflip, int* squares) {
    Bitboard b = get_pieces(pos, code);
    for (int i = 0; i < k0; i++) {
        if (!b) return false;
        squares[i] = tb_pop_lsb(&b) ^ sqflip;
    }
    return true;
}

// Returned in place of a value byte when the position does not fit the table's pieces.
constexpr int TB_POSITION_MISMATCH = -2;

void report_corrupted(TBHeader* table) {
    if (!table->corrupted.exchange(1, std::memory_order_relaxed)) std::fprintf(stderr, "Corrupted table.\n");
}

// Value byte of a loaded WDL record, or TB_DECODE_ERROR.
int wdl_byte(const TBPosition& pos, TBHeader* table, uint64_t key) {
    const Frame fr = frame_of(pos, table, key);
    const int pc = table->piece_count;
    int squares[TB_MAX_MEN];
    if (!table->has_pawns) {
        const auto* t = reinterpret_cast<const WdlPieceTable*>(table);
        if (!fill_squares(pos, t->piece_order[fr.s], 0, pc, fr.flip, 0, squares)) return TB_POSITION_MISMATCH;
        const uint64_t idx = encode_piece(pc, t->encoding, t->group_len[fr.s], squares, t->factors[fr.s]);
        return decompress_pairs(t->decoders[fr.s], idx);
    }
    const auto* t = reinterpret_cast<const WdlPawnTable*>(table);
    const int k0 = t->pawn_counts[0];
    // The leading pawns come first because their squares decide the slice, and the slice decides
    // the order of the other pieces. Their colour is therefore read from files[0], before the
    // slice is known.
    if (!fill_leading_pawns(pos, t->files[0].piece_order[0][0] ^ fr.flip, k0, fr.sqflip, squares))
        return TB_POSITION_MISMATCH;
    const int slice = leading_pawn_file(t->pawn_counts, squares);
    const PawnFileInfo& info = t->files[slice];
    if (!fill_squares(pos, info.piece_order[fr.s], k0, pc, fr.flip, fr.sqflip, squares)) return TB_POSITION_MISMATCH;
    const uint64_t idx = encode_pawn(t->pawn_counts, pc, info.group_len[fr.s], squares, info.factors[fr.s]);
    return decompress_pairs(info.decoders[fr.s], idx);
}

int en_passant_captures(const TBPosition& pos, TBMove* moves) {
    int n = 0;
    Bitboard b = pos.pawns & (pos.turn ? pos.white : pos.black) & tb_pawn_attacks(pos.ep, pos.turn ? BLACK : WHITE);
    while (b) moves[n++] = tb_make_move(tb_pop_lsb(&b), pos.ep);
    return n;
}

// Is any move other than the en-passant captures legal?
bool has_other_legal_move(const TBPosition& pos) {
    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_moves(pos, moves);
    for (TBMove* m = moves; m < end; m++) {
        if (tb_is_en_passant(pos, *m)) continue;
        TBPosition next;
        if (do_move(next, pos, *m)) return true;
    }
    return false;
}

}  // namespace

int wdl_from_table(const TBRegistry& registry, const TBPosition& pos, int* success) {
    const uint64_t key = calc_key(pos, 0);
    // Bare kings add no weight, so their key is 0 and the draw needs no table.
    if (key == 0) return 0;
    const TableHashSlot* slot = find_table_slot(registry, key);
    if (!slot) {
        *success = 0;
        return 0;
    }
    TBHeader* table = slot->table;
    if (!table->loaded.load(std::memory_order_acquire) && !load_wdl_table(registry, pos, slot, key)) {
        *success = 0;
        return 0;
    }
    if (table->corrupted.load(std::memory_order_relaxed)) {
        *success = 0;
        return 0;
    }
    const int byte = wdl_byte(pos, table, key);
    if (byte == TB_POSITION_MISMATCH) {
        *success = 0;
        return 0;
    }
    if (byte < 0 || byte > 4) {
        report_corrupted(table);
        *success = 0;
        return 0;
    }
    return byte - 2;
}

// Negamax over captures, with the stored value as one more candidate. *success must be nonzero on
// entry, because wdl_from_table clears it on failure and otherwise leaves it alone. En-passant
// captures are skipped here; probe_wdl and probe_dtz weigh them.
int probe_ab(const TBRegistry& registry, const TBPosition& pos, int alpha, int beta, int* success) {
    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_captures(pos, moves);
    for (TBMove* m = moves; m < end; m++) {
        if (tb_is_en_passant(pos, *m)) continue;
        TBPosition next;
        if (!do_move(next, pos, *m)) continue;
        const int v = -probe_ab(registry, next, -beta, -alpha, success);
        if (*success == 0) return 0;
        if (v > alpha) {
            if (v >= beta) {
                *success = 2;
                return v;
            }
            alpha = v;
        }
    }
    const int v = wdl_from_table(registry, pos, success);
    if (*success == 0) return 0;
    // If the table does not beat alpha, the best capture stands. In the full window of -2 to 2,
    // alpha above 0 means a winning capture, so a capture worth 1 against a stored 1 reports
    // success 2.
    if (v > alpha) {
        *success = 1;
        return v;
    }
    *success = alpha > 0 ? 2 : 1;
    return alpha;
}

namespace {

// The best value among the legal en-passant captures of a position, -3 when there is none.
// The tables store positions as if the capture were not possible, so both probes correct for it.
int best_en_passant_value(const TBRegistry& registry, const TBPosition& pos, int* success) {
    TBMove moves[8];
    const int n = en_passant_captures(pos, moves);
    int best = -3;
    for (int i = 0; i < n; i++) {
        TBPosition next;
        if (!do_move(next, pos, moves[i])) continue;
        const int x = -probe_ab(registry, next, -2, 2, success);
        if (*success == 0) return 0;
        if (x > best) best = x;
    }
    return best;
}

}  // namespace

int probe_wdl(const TBRegistry& registry, const TBPosition& pos, int* success) {
    *success = 1;
    const int v = probe_ab(registry, pos, -2, 2, success);
    if (*success == 0) return 0;
    if (pos.ep == 0) return v;

    const int best = best_en_passant_value(registry, pos, success);
    if (*success == 0) return 0;
    if (best == -3) return v;
    if (best >= v) return best;
    // A stored 0 may be a stalemate that ignores the en-passant capture. If that capture is the
    // one legal move it is forced, so v = 0 with best = -2 gives -2.
    if (v != 0) return v;
    return has_other_legal_move(pos) ? 0 : best;
}

// Returns a distance without sign for a nonzero wdl; probe_dtz adds the sign. The table holds one
// side to move, so asking for the other sets success to -1, which makes probe_dtz look one move
// ahead instead of failing.
int dtz_from_table(const TBRegistry& registry, const TBPosition& pos, int wdl, int* success) {
    const uint64_t key = calc_key(pos, 0);
    TBHeader* table = load_dtz_table(registry, pos, key, success);
    if (!table || table->corrupted.load(std::memory_order_relaxed)) {
        *success = 0;
        return 0;
    }
    const Frame fr = frame_of(pos, table, key);
    const int pc = table->piece_count;
    int squares[TB_MAX_MEN];
    int flags;
    const uint8_t* map;
    int res;
    if (!table->has_pawns) {
        const auto* t = reinterpret_cast<const DtzPieceTable*>(table);
        if (!table->symmetric && (t->dtz_flags & 1) != fr.s) {
            *success = -1;
            return 0;
        }
        if (!fill_squares(pos, t->piece_order, 0, pc, fr.flip, 0, squares)) {
            *success = 0;
            return 0;
        }
        const uint64_t idx = encode_piece(pc, t->encoding, t->group_len, squares, t->factors);
        res = decompress_pairs(t->decoder, idx);
        flags = t->dtz_flags;
        map = t->value_map + t->map_offsets[wdl_to_map[wdl + 2]];
    } else {
        const auto* t = reinterpret_cast<const DtzPawnTable*>(table);
        const int k0 = t->pawn_counts[0];
        if (!fill_leading_pawns(pos, t->files[0].piece_order[0] ^ fr.flip, k0, fr.sqflip, squares)) {
            *success = 0;
            return 0;
        }
        const int slice = leading_pawn_file(t->pawn_counts, squares);
        if ((t->dtz_flags[slice] & 1) != fr.s) {
            *success = -1;
            return 0;
        }
        const DtzPawnFileInfo& info = t->files[slice];
        if (!fill_squares(pos, info.piece_order, k0, pc, fr.flip, fr.sqflip, squares)) {
            *success = 0;
            return 0;
        }
        const uint64_t idx = encode_pawn(t->pawn_counts, pc, info.group_len, squares, info.factors);
        res = decompress_pairs(info.decoder, idx);
        flags = t->dtz_flags[slice];
        map = t->value_map + t->map_offsets[slice][wdl_to_map[wdl + 2]];
    }
    if (res < 0) {
        report_corrupted(table);
        *success = 0;
        return 0;
    }
    if (flags & 2) {
        // the byte before a map holds its length
        if (res >= map[-1]) {
            report_corrupted(table);
            *success = 0;
            return 0;
        }
        res = map[res];
    }
    // Flagged tables count plies, the others steps of two plies. A decoded 4 for a win gives 5
    // with the flag and 2 * 4 + 1 = 9 without it; for wdl 1 it gives 109.
    if ((flags & pa_flags[wdl + 2]) && !(wdl & 1)) return res + 1;
    return 2 * res + 1 + ((wdl & 1) ? 100 : 0);
}

int probe_dtz(const TBRegistry& registry, const TBPosition& pos, int* success) {
    *success = 1;
    int v;
    const int w = probe_ab(registry, pos, -2, 2, success);
    if (w == 0) {
        v = 0;
    } else if (*success == 2) {
        v = w == 2 ? 1 : 101;
    } else {
        bool done = false;
        if (w > 0) {
            TBMove moves[TB_MAX_MOVES];
            TBMove* end = gen_pawn_pushes(pos, moves);
            for (TBMove* m = moves; m < end; m++) {
                TBPosition next;
                if (!do_move(next, pos, *m)) continue;
                // A push zeroes the counter, so one that keeps the result settles the distance at
                // 1 or 101. For w = 2 the window is -2 to -1, enough to tell whether the opponent
                // still loses. If the push allows en passant, probe_wdl is needed because probe_ab
                // ignores that reply.
                const int x =
                    next.ep ? -probe_wdl(registry, next, success) : -probe_ab(registry, next, -2, -w + 1, success);
                if (*success == 0) return 0;
                if (x == w) {
                    v = w == 2 ? 1 : 101;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            const int dtz = dtz_from_table(registry, pos, w, success);
            if (*success == 0) return 0;
            if (*success >= 0) {
                v = w > 0 ? dtz : -dtz;
            } else {
                // A quiet move keeps material and pawns and passes the turn, so the children can
                // be read from the side that the table does hold.
                TBMove moves[TB_MAX_MOVES];
                TBMove* end = gen_moves(pos, moves);
                if (w > 0) {
                    int best = 65535;
                    for (TBMove* m = moves; m < end; m++) {
                        TBPosition next;
                        // Zeroing moves are skipped because the checks above found none that keeps
                        // the win; en passant is weighed at the end.
                        if (!do_move(next, pos, *m) || next.rule50 == 0) continue;
                        const int x = probe_dtz(registry, next, success);
                        if (*success == 0) return 0;
                        if (x < 0 && 1 - x < best) best = 1 - x;
                    }
                    v = best;
                } else {
                    // The losing side takes the longest line, so the most negative value is kept;
                    // -1 also serves for checkmate, where no move is legal.
                    int best = -1;
                    for (TBMove* m = moves; m < end; m++) {
                        TBPosition next;
                        if (!do_move(next, pos, *m)) continue;
                        int x;
                        // For w = -1 the window 1 to 2 asks whether the opponent gets a full win
                        // after a zeroing move. Such a move scores 0, which cannot go below best
                        // and is passed over; the others score -101.
                        if (next.rule50 == 0)
                            x = w == -2 ? -1 : (probe_ab(registry, next, 1, 2, success) == 2 ? 0 : -101);
                        else
                            x = -probe_dtz(registry, next, success) - 1;
                        if (*success == 0) return 0;
                        if (x < best) best = x;
                    }
                    v = best;
                }
            }
        }
    }

    if (*success == 0) return 0;
    if (pos.ep == 0) return v;

    const int best = best_en_passant_value(registry, pos, success);
    if (*success == 0) return 0;
    if (best == -3) return v;
    const int y = wdl_to_dtz[best + 2];
    // The capture replaces v if it gives a better result or the same win sooner. So v = -7 yields
    // to y = -101, a loss the fifty-move rule turns into a draw, while v = -104 yields just to 0
    // or more.
    if (v < -100) return y >= 0 ? y : v;
    if (v < 0) return (y >= 0 || y < -100) ? y : v;
    if (v > 100) return y > 0 ? y : v;
    if (v > 0) return y == 1 ? 1 : v;
    if (y >= 0) return y;
    return has_other_legal_move(pos) ? 0 : y;
}

// The kings are counted here because the material key leaves them out, so a lookup would not
// notice a missing or extra one. The pawn mask covers the first and last ranks.
int tablebasesProbeWDL(const TBRegistry& registry, const Board& board, int* success) {
    const TBPosition pos = tb_position_from_board(board);
    // A board the tables cannot describe (set up from an odd FEN) is never indexed.
    if (tb_pop_count(pos.kings & pos.white) != 1 || tb_pop_count(pos.kings & pos.black) != 1 ||
        (pos.pawns & 0xFF000000000000FFull)) {
        *success = 0;
        return 0;
    }
    return probe_wdl(registry, pos, success);
}
