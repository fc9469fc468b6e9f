"""Reads and writes the network's training records: 32 bytes a position, no file header.

The record (docs/data-and-training.md, "The network's data"):
    uint64 occupancy, 32 piece nibbles (colour * 8 + type, in rising square order), int16 score
    (side to move's view), uint8 result (0 loss, 1 draw, 2 win for the side to move), uint8 flags
    (bit 0 black to move, bit 1 Chess960 start), uint16 ply, uint8 halfmove clock, uint8 reserved.

Everything here works on whole arrays of records with numpy: a file of millions of positions is
checked and turned into feature indices in seconds.
"""
import os

import numpy as np

RECORD_SIZE = 32
RECORD = np.dtype([("occupancy", "<u8"), ("pieces", "u1", (16,)), ("score", "<i2"), ("result", "u1"),
                   ("flags", "u1"), ("ply", "<u2"), ("halfmove", "u1"), ("reserved", "u1")])
assert RECORD.itemsize == RECORD_SIZE

PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING = range(6)
INPUTS = 768
# Feature index of an empty slot: the first layer keeps a zero row for it.
NO_FEATURE = INPUTS
MAX_PIECES = 32
# King-bucketed inputs: 768 features for each of 6 regions of the perspective's own king, whose
# files e-h mirror onto a-d (the board is then seen mirrored too). Its empty slot is 4608.
KING_BUCKETS = 6
KB_INPUTS = INPUTS * KING_BUCKETS
# The bucket of the king's square, seen from its own side and mirrored onto files a-d; the table
# repeats the mirror over files e-h.
KING_BUCKET = np.array([0, 0, 1, 1, 1, 1, 0, 0,
                        2, 2, 3, 3, 3, 3, 2, 2] + [4] * 16 + [5] * 32, dtype=np.int64)

_SQUARES = np.arange(64, dtype=np.uint64)
# Pawns never stand on rank 1 or 8.
_BACK_RANKS = np.zeros(64, dtype=bool)
_BACK_RANKS[:8] = _BACK_RANKS[56:] = True


class DataError(Exception):
    pass


def records_in(path):
    """The count of whole records in a file (a file still being appended may end mid-record)."""
    return os.path.getsize(path) // RECORD_SIZE


def open_records(path, count=None, allow_partial=False):
    """Maps a record file. A size that is not a multiple of 32 is a truncated file and refused,
    unless allow_partial: then only the whole records up to the size seen now are read (for a
    file another process is still appending to). count limits the records read."""
    size = os.path.getsize(path)
    if size % RECORD_SIZE and not allow_partial:
        raise DataError(f"{path}: truncated: {size} bytes is not a whole number of {RECORD_SIZE}-byte records")
    whole = size // RECORD_SIZE
    if count is not None:
        whole = min(whole, count)
    if whole == 0:
        return np.zeros(0, dtype=RECORD)
    return np.memmap(path, dtype=RECORD, mode="r", shape=(whole,))


def squares_of(records):
    """(N, 64) int8 board: colour * 8 + type on each square, -1 where empty; and the (N, 64) bool
    occupancy. The k-th set bit of the occupancy holds the k-th nibble."""
    occ = ((records["occupancy"][:, None] >> _SQUARES) & np.uint64(1)).astype(bool)
    nibbles = nibbles_of(records)
    slot = np.cumsum(occ, axis=1) - 1
    slot = np.clip(slot, 0, MAX_PIECES - 1)  # a damaged record may claim more than 32 pieces
    board = np.take_along_axis(nibbles, slot, axis=1).astype(np.int8)
    board[~occ] = -1
    return board, occ


def nibbles_of(records):
    raw = records["pieces"]
    nib = np.empty((len(records), MAX_PIECES), dtype=np.uint8)
    nib[:, 0::2] = raw & 15
    nib[:, 1::2] = raw >> 4
    return nib


def bad_records(records):
    """Boolean mask of the bad records (the definition every part of the network work shares)."""
    n = len(records)
    if n == 0:
        return np.zeros(0, dtype=bool)
    board, occ = squares_of(records)
    count = occ.sum(axis=1)
    bad = (records["flags"] & 0xFC) != 0
    bad |= records["result"] > 2
    bad |= records["reserved"] != 0
    bad |= (count < 2) | (count > MAX_PIECES)
    nib = nibbles_of(records)
    used = np.arange(MAX_PIECES)[None, :] < count[:, None]
    bad |= np.any(used & ((nib & 7) > 5), axis=1)
    bad |= np.any(~used & (nib != 0), axis=1)
    bad |= np.sum(used & (nib == KING), axis=1) != 1
    bad |= np.sum(used & (nib == 8 + KING), axis=1) != 1
    pawn = occ & ((board & 7) == PAWN)
    bad |= np.any(pawn & _BACK_RANKS[None, :], axis=1)
    return bad


def check_file(path, chunk=1 << 20, count=None, allow_partial=False):
    """Maps a file and refuses it when any record is bad, naming how many."""
    records = open_records(path, count=count, allow_partial=allow_partial)
    bad = 0
    first = None
    for start in range(0, len(records), chunk):
        mask = bad_records(records[start:start + chunk])
        if mask.any():
            if first is None:
                first = start + int(np.argmax(mask))
            bad += int(mask.sum())
    if bad:
        raise DataError(f"{path}: damaged: {bad} bad records of {len(records)} (the first is record {first})")
    return records


def input_count(king_buckets=False):
    """The first layer's inputs, which is also the feature index of an empty slot."""
    return KB_INPUTS if king_buckets else INPUTS


def features(records, king_buckets=False):
    """Feature indices of both perspectives, the side to move's first: two (N, 32) int64 arrays,
    padded with input_count(king_buckets). Feature of piece (colour c, type t, square s) from
    perspective p, with rel(x) = x for white and x ^ 56 for black:
    plain:          ((c == p ? 0 : 1) * 6 + t) * 64 + rel(s)
    king buckets:   bucket * 768 + ((c == p ? 0 : 1) * 6 + t) * 64 + (rel(s) ^ m), where kr = rel(p's
                    king square), m = 7 if kr is on files e-h (else 0), bucket = KING_BUCKET[kr ^ m]."""
    board, occ = squares_of(records)
    n = len(records)
    rows, squares = np.nonzero(occ)  # row-major: each row's squares in rising order
    slot = (np.cumsum(occ, axis=1) - 1)[rows, squares]
    keep = slot < MAX_PIECES
    rows, squares, slot = rows[keep], squares[keep], slot[keep]
    piece = board[rows, squares].astype(np.int64)
    colour, kind = piece >> 3, piece & 7
    white_square, black_square = squares, squares ^ 56
    white_base = black_base = 0
    if king_buckets:
        # Each perspective's own king, seen from its side (a record has one king of each colour).
        white_king = np.argmax(board == KING, axis=1)
        black_king = np.argmax(board == 8 + KING, axis=1) ^ 56
        white_mirror = np.where((white_king & 7) >= 4, 7, 0)
        black_mirror = np.where((black_king & 7) >= 4, 7, 0)
        white_square = white_square ^ white_mirror[rows]
        black_square = black_square ^ black_mirror[rows]
        white_base = (KING_BUCKET[white_king ^ white_mirror] * INPUTS)[rows]
        black_base = (KING_BUCKET[black_king ^ black_mirror] * INPUTS)[rows]
    white = white_base + ((colour != 0) * 6 + kind) * 64 + white_square
    black = black_base + ((colour != 1) * 6 + kind) * 64 + black_square
    black_to_move = (records["flags"] & 1).astype(bool)[rows]
    us = np.full((n, MAX_PIECES), input_count(king_buckets), dtype=np.int64)
    them = np.full((n, MAX_PIECES), input_count(king_buckets), dtype=np.int64)
    us[rows, slot] = np.where(black_to_move, black, white)
    them[rows, slot] = np.where(black_to_move, white, black)
    return us, them


def encode(pieces, black_to_move=False, score=0, result=1, chess960=False, ply=0, halfmove=0):
    """One record from a list of (square, colour, type): for tests and synthetic data."""
    rec = np.zeros(1, dtype=RECORD)
    occupancy = 0
    for square, _, _ in pieces:
        occupancy |= 1 << square
    rec["occupancy"] = occupancy
    nib = [0] * MAX_PIECES
    for k, (_, colour, kind) in enumerate(sorted(pieces)):
        nib[k] = colour * 8 + kind
    rec["pieces"][0] = [nib[2 * i] | (nib[2 * i + 1] << 4) for i in range(16)]
    rec["score"] = score
    rec["result"] = result
    rec["flags"] = int(black_to_move) | (2 if chess960 else 0)
    rec["ply"] = ply
    rec["halfmove"] = halfmove
    return rec


_FEN_PIECES = {c: (0, k) for c, k in zip("PNBRQK", range(6))}
_FEN_PIECES.update({c: (1, k) for c, k in zip("pnbrqk", range(6))})


def parse_fen(fen):
    """(pieces, black_to_move) of a FEN: only the placement and the side to move matter here."""
    fields = fen.split()
    if len(fields) < 2 or fields[1] not in ("w", "b"):
        raise DataError(f"not a FEN: {fen!r}")
    ranks = fields[0].split("/")
    if len(ranks) != 8:
        raise DataError(f"not a FEN: {fen!r}")
    pieces = []
    for r, text in enumerate(ranks):
        file = 0
        for ch in text:
            if ch.isdigit():
                file += int(ch)
            elif ch in _FEN_PIECES:
                if file > 7:
                    raise DataError(f"not a FEN: {fen!r}")
                colour, kind = _FEN_PIECES[ch]
                pieces.append(((7 - r) * 8 + file, colour, kind))
                file += 1
            else:
                raise DataError(f"not a FEN: {fen!r}")
        if file != 8:
            raise DataError(f"not a FEN: {fen!r}")
    return pieces, fields[1] == "b"


def fen_record(fen):
    pieces, black = parse_fen(fen)
    return encode(pieces, black_to_move=black)
