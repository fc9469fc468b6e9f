#!/usr/bin/python3
"""Tests of the network trainer (tools/train/nnue_train.py and its modules), run by CTest.

The record reader and the integer forward pass need numpy; the float model and the training run
need PyTorch (Debian: apt-get install python3-torch). Without numpy the whole file is skipped,
without torch the tests that need it are, and the run ends with status 77, which CTest shows as
skipped, after saying what is missing.
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "train")
sys.path.insert(0, TOOLS)

try:
    import numpy as np
except ImportError:
    print("numpy is not installed for this Python (apt-get install python3-numpy python3-torch): "
          "the trainer's tests are skipped")
    sys.exit(77)
try:
    import torch
except ImportError:
    torch = None

import nnue_data  # noqa: E402
import nnue_net  # noqa: E402

needs_torch = unittest.skipIf(torch is None, "PyTorch is not installed for this Python (apt-get install python3-torch)")

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 50",
    "8/8/8/4k3/8/8/3QK3/8 w - - 0 1",
    "bnrbnkrq/pppppppp/8/8/8/8/PPPPPPPP/BNRBNKRQ w KQkq - 0 1",
]


def mirrored(fen):
    """The same position with the colours exchanged and the board turned over: every evaluation
    from the side to move's view must be the same."""
    fields = fen.split()
    placement = "/".join(reversed(fields[0].split("/"))).swapcase()
    return f"{placement} {'b' if fields[1] == 'w' else 'w'} - - 0 1"


def records_of(fens):
    return np.concatenate([nnue_data.fen_record(f) for f in fens])


def valid_records(count):
    return np.concatenate([records_of(FENS)] * (count // len(FENS) + 1))[:count].copy()


def random_positions(rng, count, king_files=range(8)):
    """(pieces, black to move) of random positions: the two kings on random squares of the given
    files, up to 30 other pieces (no pawn on rank 1 or 8)."""
    positions = []
    for _ in range(count):
        kings = [int(rng.choice(king_files)) + 8 * int(rng.integers(8)) for _ in range(2)]
        if kings[0] == kings[1]:
            continue
        pieces = [(kings[0], 0, nnue_data.KING), (kings[1], 1, nnue_data.KING)]
        others = [int(s) for s in rng.permutation(64) if s not in kings]
        for square in others[:rng.integers(0, 31)]:
            kind = int(rng.integers(5))
            if kind != nnue_data.PAWN or 8 <= square < 56:
                pieces.append((square, int(rng.integers(2)), kind))
        positions.append((pieces, bool(rng.integers(2))))
    return positions


def encode_all(positions):
    return np.concatenate([nnue_data.encode(pieces, black_to_move=black) for pieces, black in positions])


def king_region(king):
    """The bucket and mirroring of a king square seen from its own side, by the rule: files e-h
    mirror onto a-d; rank 1 a-b, c-d; rank 2 a-b, c-d; ranks 3-4; ranks 5-8."""
    mirror = 7 if king & 7 >= 4 else 0
    rank, file = king >> 3, (king ^ mirror) & 7
    if rank <= 1:
        return rank * 2 + (file >= 2), mirror
    return (4 if rank <= 3 else 5), mirror


def features_one_by_one(pieces, black_to_move, king_buckets):
    """Both perspectives' features of one position, piece by piece (the side to move's first)."""
    views = []
    for p in (0, 1):
        def rel(x):
            return x if p == 0 else x ^ 56
        king = next(s for s, c, t in pieces if c == p and t == nnue_data.KING)
        bucket, mirror = king_region(rel(king)) if king_buckets else (0, 0)
        view = [bucket * 768 + ((0 if c == p else 1) * 6 + t) * 64 + (rel(s) ^ mirror) for s, c, t in sorted(pieces)]
        views.append(view + [768 * (6 if king_buckets else 1)] * (32 - len(view)))
    return (views[1], views[0]) if black_to_move else (views[0], views[1])


def output_buckets():
    """{buckets: {pieces: bucket}} from the table the engine's tests read as well."""
    table = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "eval", "nnue",
                           "output_buckets.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                buckets, *starts = [int(word) for word in line.split()]
                table[buckets] = {p: sum(p >= s for s in starts) for p in range(2, 33)}
    return table


class RecordReader(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "data.bin")

    def tearDown(self):
        self.dir.cleanup()

    def test_record_layout_round_trip(self):
        # White king e1, black king e8, white pawn e4 (square order 4, 28, 60), black to move.
        rec = nnue_data.encode([(60, 1, nnue_data.KING), (4, 0, nnue_data.KING), (28, 0, nnue_data.PAWN)],
                               black_to_move=True, score=-123, result=2, chess960=True, ply=300, halfmove=7)
        raw = rec.tobytes()
        self.assertEqual(len(raw), 32)
        self.assertEqual(struct.unpack_from("<Q", raw, 0)[0], (1 << 4) | (1 << 28) | (1 << 60))
        # Nibbles in square order: white king (5), white pawn (0), black king (13).
        self.assertEqual(raw[8:11], bytes([0x05, 0x0D, 0x00]))
        self.assertEqual(struct.unpack_from("<hBBHBB", raw, 24), (-123, 2, 3, 300, 7, 0))
        board, _ = nnue_data.squares_of(rec)
        self.assertEqual((board[0, 4], board[0, 28], board[0, 60], board[0, 0]), (5, 0, 13, -1))

    def test_truncated_file_is_refused(self):
        valid_records(10).tofile(self.path)
        with open(self.path, "ab") as f:
            f.write(b"\0" * 5)
        with self.assertRaisesRegex(nnue_data.DataError, "truncated"):
            nnue_data.check_file(self.path)
        # A file still being written is read up to its last whole record.
        self.assertEqual(len(nnue_data.check_file(self.path, allow_partial=True)), 10)

    def test_each_kind_of_damage_is_counted(self):
        def set_field(name, value):
            return lambda r: r.__setitem__(name, value)

        def set_nibble(k, value):
            def damage(r):
                byte = r["pieces"][k // 2]
                r["pieces"][k // 2] = (byte & 0xF0) | value if k % 2 == 0 else (byte & 0x0F) | (value << 4)
            return damage

        damages = {
            "flags bit 2": set_field("flags", 4),
            "result 3": set_field("result", 3),
            "reserved": set_field("reserved", 1),
            "one piece": set_field("occupancy", 1 << 4),
            "type 6": set_nibble(3, 6),             # d1's queen
            "unused nibble": set_nibble(31, 1),
            "no black king": set_nibble(28, 8 + 4),  # e8's king
            "two white kings": set_nibble(3, nnue_data.KING),
        }
        for name, damage in damages.items():
            with self.subTest(name):
                # The start position uses all 32 nibbles; the king-and-queen ending leaves some unused.
                rec = nnue_data.fen_record(FENS[4] if name == "unused nibble" else FENS[0])
                damage(rec[0])
                self.assertTrue(nnue_data.bad_records(rec)[0])
        with self.subTest("pawn on rank 8"):
            rec = nnue_data.encode([(4, 0, nnue_data.KING), (60, 1, nnue_data.KING), (57, 0, nnue_data.PAWN)])
            self.assertTrue(nnue_data.bad_records(rec)[0])
        with self.subTest("pawn on rank 1"):
            rec = nnue_data.encode([(4, 0, nnue_data.KING), (60, 1, nnue_data.KING), (3, 1, nnue_data.PAWN)])
            self.assertTrue(nnue_data.bad_records(rec)[0])
        self.assertFalse(nnue_data.bad_records(valid_records(12)).any())

    def test_damaged_file_is_refused_with_the_count(self):
        records = valid_records(3000)
        hit = [5, 6, 1500, 2999]
        records["result"][hit[:2]] = 7
        records["reserved"][hit[2]] = 9
        records["flags"][hit[3]] = 0x80
        records.tofile(self.path)
        with self.assertRaisesRegex(nnue_data.DataError, r"4 bad records of 3000 \(the first is record 5\)"):
            nnue_data.check_file(self.path, chunk=1024)

    def test_held_out_blocks_stay_held_out_as_a_file_grows(self):
        import nnue_train
        valid_records(40 * 1024).tofile(self.path)
        records, first = nnue_train.load([self.path], False, 0, None, holdout=0.25, seed=3)
        self.assertTrue(0.1 < first.mean() < 0.4)
        self.assertTrue(all(len(set(first[i:i + 1024])) == 1 for i in range(0, len(first), 1024)))
        with open(self.path, "ab") as f:
            valid_records(5000).tofile(f)
        _, grown = nnue_train.load([self.path], False, 0, None, holdout=0.25, seed=3)
        self.assertEqual(len(grown), len(first) + 5000)
        self.assertTrue((grown[:len(first)] == first).all())

    def test_features_follow_the_side_to_move(self):
        # White king e1 (4), black king d8 (59). From white's view: own king 5*64+4, the other king
        # (6+5)*64+59; from black's view the board turns over (s ^ 56).
        white_view = [5 * 64 + 4, 11 * 64 + 59]
        black_view = [11 * 64 + 60, 5 * 64 + 3]
        for black_to_move in (False, True):
            rec = nnue_data.encode([(4, 0, nnue_data.KING), (59, 1, nnue_data.KING)], black_to_move=black_to_move)
            us, them = nnue_data.features(rec)
            expected = (black_view, white_view) if black_to_move else (white_view, black_view)
            self.assertEqual(list(us[0, :2]), expected[0])
            self.assertEqual(list(them[0, :2]), expected[1])
            self.assertTrue((us[0, 2:] == nnue_data.NO_FEATURE).all())


class KingBucketedFeatures(unittest.TestCase):
    def test_worked_by_hand(self):
        # White king e1 (4), black king c7 (50), black pawn d7 (51): the features in that order.
        # White: e1 is on file e, mirrored to d1 (3): bucket 1. Own king 768 + 5*64 + 3; black's king
        # c7 ^ 7 = f7 (53): 768 + 11*64 + 53; its pawn d7 ^ 7 = e7 (52): 768 + 6*64 + 52.
        # Black: c7 turns over to c2 (10), not mirrored: bucket 3. Own king 3*768 + 5*64 + 10, own pawn
        # d2 (11): 3*768 + 11, white's king e8 (60): 3*768 + 11*64 + 60.
        white_view = [1091, 1525, 1204]
        black_view = [3068, 2634, 2315]
        rec = nnue_data.encode([(4, 0, nnue_data.KING), (50, 1, nnue_data.KING), (51, 1, nnue_data.PAWN)],
                               black_to_move=True)
        us, them = nnue_data.features(rec, king_buckets=True)
        self.assertEqual(list(us[0, :3]), black_view)
        self.assertEqual(list(them[0, :3]), white_view)
        self.assertTrue((us[0, 3:] == 4608).all() and (them[0, 3:] == 4608).all())

    def test_match_a_piece_by_piece_reading(self):
        positions = random_positions(np.random.default_rng(11), 400)
        positions += [nnue_data.parse_fen(f) for f in FENS]
        records = encode_all(positions)
        regions = set()
        for king_buckets in (True, False):
            us, them = nnue_data.features(records, king_buckets=king_buckets)
            for i, (pieces, black) in enumerate(positions):
                expected = features_one_by_one(pieces, black, king_buckets)
                self.assertEqual((list(us[i]), list(them[i])), expected, (pieces, black, king_buckets))
                if king_buckets:
                    for p in (0, 1):
                        king = next(s for s, c, t in pieces if c == p and t == nnue_data.KING)
                        regions.add((p, black, king_region(king if p == 0 else king ^ 56)))
        # Each side's king in each of the 6 buckets on both halves of the board, either side to move.
        self.assertEqual(len(regions), 2 * 2 * 12)


def hand_net():
    """H 32, all weights zero but a few, for an evaluation worked out by hand."""
    h = 32
    w1 = np.zeros((768, h), dtype=np.int16)
    w1[5 * 64 + 4, 0] = 100    # own king on e1 (white's view) / own king on e8 (black's)
    w1[5 * 64 + 4, 2] = 400    # beyond QA: clamps to 255
    w1[11 * 64 + 60, 1] = 200  # the other side's king on e1 seen from black
    w1[11 * 64 + 59, 3] = -50  # the other king on d8 seen from white: clamps to 0
    w2 = np.zeros(2 * h, dtype=np.int16)
    w2[0], w2[1], w2[2], w2[3] = 3, 2, 1, 11
    w2[h + 1] = -5
    return nnue_net.Net(h, nnue_net.SCRELU, 255, 64, 400, w1, np.zeros(h, dtype=np.int16), w2, np.array([7]))


class NetworkFile(unittest.TestCase):
    def test_forward_pass_worked_by_hand(self):
        # White king e1, black king d8. White's accumulator: [100, 0, 400, -50], black's: [0, 200, 0, 0].
        # White to move: 100^2*3 + 255^2*1 + 0*11 + 200^2*(-5) = -104975; /255 = -411 (toward zero);
        # +7 = -404; *400 / (255*64) = -9.9 -> -9.
        # Black to move: 200^2*2 = 80000; /255 = 313; +7 = 320; *400 / 16320 = 7.8 -> 7.
        net = hand_net()
        pieces = [(4, 0, nnue_data.KING), (59, 1, nnue_data.KING)]
        recs = np.concatenate([nnue_data.encode(pieces), nnue_data.encode(pieces, black_to_move=True)])
        self.assertEqual(list(nnue_net.evaluate_records(net, recs)), [-9, 7])
        crelu = nnue_net.Net(**{**hand_net().__dict__, "activation": nnue_net.CRELU})
        # CReLU, white to move: 100*3 + 255*1 + 200*(-5) = -445; +7 = -438; *400 / 16320 = -10.7 -> -10.
        self.assertEqual(int(nnue_net.evaluate_records(crelu, recs[:1])[0]), -10)

    def test_file_header_checksum_and_refusals(self):
        data = nnue_net.to_bytes(hand_net())
        fields = struct.unpack_from("<4sIIIIIiiiIII", data)
        self.assertEqual(fields[:9], (b"VLNN", 1, 768, 32, 1, 1, 255, 64, 400))
        self.assertEqual(fields[9], len(data) - 48)
        self.assertEqual(fields[9], 768 * 32 * 2 + 32 * 2 + 64 * 2 + 4)
        self.assertEqual(fields[10], zlib.crc32(data[48:]))
        self.assertEqual(fields[11], 0)
        back = nnue_net.from_bytes(data)
        self.assertTrue((back.w1 == hand_net().w1).all() and (back.w2 == hand_net().w2).all() and list(back.b2) == [7])
        flipped = bytearray(data)
        flipped[100] ^= 1
        cases = {"checksum": bytes(flipped), "magic": b"VLNX" + data[4:], "file of": data[:-1],
                 "hidden size": data[:12] + struct.pack("<I", 48) + data[16:]}
        for reason, bad in cases.items():
            with self.subTest(reason), self.assertRaisesRegex(nnue_net.NetError, reason):
                nnue_net.from_bytes(bad)

    def test_king_bucketed_file_and_other_input_counts(self):
        rng = np.random.default_rng(4)
        net = hand_net()
        net.w1 = rng.integers(-900, 901, size=(4608, 32)).astype(np.int16)
        data = nnue_net.to_bytes(net)
        self.assertEqual(struct.unpack_from("<I", data, 8)[0], 4608)
        self.assertEqual(len(data), 48 + 4608 * 32 * 2 + 32 * 2 + 64 * 2 + 4)
        back = nnue_net.from_bytes(data)
        self.assertEqual((back.inputs, back.king_buckets), (4608, True))
        self.assertTrue((back.w1 == net.w1).all() and (back.w2 == net.w2).all())
        plain = nnue_net.to_bytes(hand_net())
        cases = {"inputs must be 768 or 4608": data[:8] + struct.pack("<I", 1536) + data[12:],
                 "payload size": plain[:8] + struct.pack("<I", 4608) + plain[12:]}
        for reason, bad in cases.items():
            with self.subTest(reason), self.assertRaisesRegex(nnue_net.NetError, reason):
                nnue_net.from_bytes(bad)
        net.w1 = np.zeros((1536, 32), dtype=np.int16)
        with self.assertRaisesRegex(nnue_net.NetError, "first layer"):
            nnue_net.to_bytes(net)

    def test_buckets_split_the_number_of_pieces(self):
        # The engine's table for every bucket count (NetworkFile.BucketsSplitTheNumberOfPieces).
        for buckets, bucket_of_pieces in output_buckets().items():
            for pieces, bucket in bucket_of_pieces.items():
                us = np.full((1, 32), nnue_data.NO_FEATURE)
                us[0, :pieces] = 0
                self.assertEqual(int(nnue_net.bucket_of(us, buckets)[0]), bucket, (buckets, pieces))

    def test_out_of_bound_weights_are_not_written(self):
        net = hand_net()
        net.w1[7, 5] = 1100  # 32 * 1100 > 32767
        with self.assertRaisesRegex(nnue_net.NetError, "accumulator bound"):
            nnue_net.to_bytes(net)
        net = hand_net()
        net.w2[:] = 600  # 255 * 255 * 64 * 600 > 2^31 - 1
        with self.assertRaisesRegex(nnue_net.NetError, "sum bound"):
            nnue_net.to_bytes(net)


class Targets(unittest.TestCase):
    def test_blend_of_score_and_result(self):
        import nnue_train
        # (score, result for the side to move: 0 loss, 1 draw, 2 win, lambda, target) at K 400.
        cases = [(0, 2, 0.7, 0.65), (0, 2, 1.0, 0.5), (0, 2, 0.0, 1.0), (0, 0, 0.0, 0.0), (0, 1, 0.3, 0.5),
                 (400, 0, 0.5, 0.5 / (1 + math.exp(-1))), (-400, 2, 0.7, 0.7 / (1 + math.exp(1)) + 0.3)]
        for score, result, lam, target in cases:
            rec = nnue_data.fen_record(FENS[1])
            rec["score"], rec["result"] = score, result
            self.assertAlmostEqual(float(nnue_train.targets(rec, 400, lam)[0]), target, places=6,
                                   msg=(score, result, lam))


@needs_torch
class FloatAndIntegerModels(unittest.TestCase):
    def test_float_model_takes_the_engines_bucket(self):
        # Each bucket's output is its number alone (no weights, bias k for bucket k).
        import nnue_train
        for buckets, bucket_of_pieces in output_buckets().items():
            model = nnue_train.build_model(torch, 32, nnue_net.SCRELU, seed=1, buckets=buckets)
            with torch.no_grad():
                model.out.weight.zero_()
                model.out.bias.copy_(torch.arange(buckets, dtype=torch.float32))
            us = torch.full((31, 32), nnue_data.NO_FEATURE, dtype=torch.long)
            for row, pieces in enumerate(range(2, 33)):
                us[row, :pieces] = row % 700
            with torch.no_grad():
                chosen = [round(float(v)) for v in model(us, us)]
            self.assertEqual(chosen, [bucket_of_pieces[p] for p in range(2, 33)], buckets)

    def test_quantised_pass_matches_float_model(self):
        sys.path.insert(0, TOOLS)
        import nnue_train
        torch.set_num_threads(2)
        fens = FENS + [mirrored(f) for f in FENS]
        # Random positions of every number of pieces besides, where each bucket begins and ends.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "random.bin")
            nnue_train.synthetic(argparse.Namespace(out=path, count=600, seed=7))
            spread = nnue_data.check_file(path)
        recs = np.concatenate([records_of(fens), spread])
        fens = fens + [f"random position {i}" for i in range(len(spread))]
        # One output, and eight buckets by the number of pieces: the float model must choose each
        # position's bucket as the integer pass does; plain and king-bucketed inputs, the latter also
        # factorised (the file must hold each row's sum of shared and bucket's own).
        for buckets, king_buckets, factorised in ((1, False, False), (8, False, False), (8, True, False),
                                                  (8, True, True)):
            with self.subTest(buckets=buckets, king_buckets=king_buckets, factorised=factorised):
                model = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=3, buckets=buckets,
                                               king_buckets=king_buckets, factorised=factorised)
                inputs = nnue_data.input_count(king_buckets)
                # Weights of a trained network's size: evaluations of hundreds of centipawns, the two
                # halves of W2 different, so that an exchanged side or a turned board would show.
                g = torch.Generator().manual_seed(5)
                with torch.no_grad():
                    model.ft.weight.normal_(0, 0.15, generator=g)
                    model.ft.weight[inputs].zero_()
                    model.b1.uniform_(0, 0.5, generator=g)
                    model.out.weight.uniform_(-1, 1, generator=g)
                    model.out.bias.uniform_(-0.2, 0.2, generator=g)
                    if factorised:
                        model.ft.weight.mul_(0.3)
                        model.factor.weight.normal_(0, 0.15, generator=g)
                        model.factor.weight[768].zero_()
                nnue_train.clip_model(torch, model, nnue_train.clip_bounds(255, 64, 64, nnue_net.SCRELU))
                exact = nnue_train.float_eval(torch, model, recs, 400)
                net = nnue_net.quantise(*nnue_train.float_weights(model))
                self.assertEqual((net.buckets, net.inputs), (buckets, inputs))
                ints = nnue_net.evaluate_records(net, recs)
                self.assertGreater(np.abs(exact).max(), 300)
                # Rounding the weights moves each accumulator by a few thousandths: with weights this
                # large, tens of centipawns on evaluations of a thousand and more.
                self.assertLess(np.abs(exact - ints).max(), 0.05 * np.abs(exact).max())
                # The float model given the integer weights back (W1 / QA, b1 / QA, W2 / QB, b2 / (QA QB))
                # differs only by the two divisions' truncations: under a centipawn and 400 / 16320 of one.
                with torch.no_grad():
                    if factorised:
                        model.factor.weight.zero_()
                    model.ft.weight[:inputs] = torch.from_numpy(net.w1.astype(np.float32) / 255)
                    model.b1[:] = torch.from_numpy(net.b1.astype(np.float32) / 255)
                    model.out.weight[:] = torch.from_numpy(net.w2.reshape(buckets, -1).astype(np.float32) / 64)
                    model.out.bias[:] = torch.from_numpy(net.b2.astype(np.float32) / (255 * 64))
                dequantised = nnue_train.float_eval(torch, model, recs, 400)
                for fen, e, i in zip(fens, dequantised, ints):
                    self.assertLess(abs(e - i), 1.03, fen)
                # A position and its mirror image are the same position for the side to move.
                self.assertEqual(list(ints[:len(FENS)]), list(ints[len(FENS):2 * len(FENS)]))
        us, _ = nnue_data.features(recs)
        self.assertEqual(len(set((us != nnue_data.NO_FEATURE).sum(axis=1))), 31)  # 2 to 32 pieces

    def test_king_buckets_start_from_a_plain_model(self):
        import nnue_train
        torch.set_num_threads(2)
        plain = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=6, buckets=8)
        g = torch.Generator().manual_seed(8)
        with torch.no_grad():
            plain.ft.weight.normal_(0, 0.15, generator=g)
            plain.ft.weight[768].zero_()
            plain.b1.uniform_(0, 0.5, generator=g)
            plain.out.weight.uniform_(-1, 1, generator=g)
        nnue_train.clip_model(torch, plain, nnue_train.clip_bounds(255, 64, 64, nnue_net.SCRELU))
        model = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=7, buckets=8, king_buckets=True)
        model.load_state_dict(nnue_train.start_state(torch, plain.state_dict(), model, 8))
        plain_net = nnue_net.quantise(*nnue_train.float_weights(plain))
        net = nnue_net.quantise(*nnue_train.float_weights(model))
        rng = np.random.default_rng(9)
        # Kings on files a-d: the plain network's evaluation. Kings on files e-h: the plain network's
        # evaluation of the board mirrored left-right.
        left = random_positions(rng, 150, king_files=range(4))
        right = [([(s ^ 7, c, t) for s, c, t in pieces], black) for pieces, black in left]
        for positions, plain_positions in ((left, left), (right, left)):
            recs, plain_recs = encode_all(positions), encode_all(plain_positions)
            np.testing.assert_allclose(nnue_train.float_eval(torch, model, recs, 400),
                                       nnue_train.float_eval(torch, plain, plain_recs, 400), atol=1e-2)
            ints = nnue_net.evaluate_records(net, recs)
            self.assertEqual(list(ints), list(nnue_net.evaluate_records(plain_net, plain_recs)))
            self.assertGreater(np.abs(ints).max(), 300)
        # Factorised, from the same plain start: the same function (shared rows the plain ones).
        factorised = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=7, buckets=8, king_buckets=True,
                                            factorised=True)
        factorised.load_state_dict(nnue_train.start_state(torch, plain.state_dict(), factorised, 8))
        recs = encode_all(left + right)
        self.assertEqual(list(nnue_net.evaluate_records(nnue_net.quantise(*nnue_train.float_weights(factorised)), recs)),
                         list(nnue_net.evaluate_records(net, recs)))
        # A factorised run's weights start an unfactorised one as their sums: the same network.
        with torch.no_grad():
            factorised.ft.weight[:-1].normal_(0, 0.05, generator=g)
        summed = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=8, buckets=8, king_buckets=True)
        summed.load_state_dict(nnue_train.start_state(torch, factorised.state_dict(), summed, 8))
        np.testing.assert_allclose(nnue_train.float_eval(torch, summed, recs, 400),
                                   nnue_train.float_eval(torch, factorised, recs, 400), atol=1e-2)
        # Not the other way round: a plain network has no room for the buckets' weights.
        plain_again = nnue_train.build_model(torch, 64, nnue_net.SCRELU, seed=7, buckets=8)
        with self.assertRaisesRegex(nnue_net.NetError, "king-bucketed"):
            nnue_train.start_state(torch, model.state_dict(), plain_again, 8)

    def test_clipped_weights_quantise_within_the_bounds(self):
        import nnue_train
        for activation in (nnue_net.SCRELU, nnue_net.CRELU):
            for qb in (64, 256):
                with self.subTest(activation=activation, qb=qb):
                    model = nnue_train.build_model(torch, 256, activation, seed=4)
                    # Far beyond every bound; at H 256, 512 W2 of 127 each would pass the sum bound.
                    with torch.no_grad():
                        model.ft.weight[:768].normal_(0, 20)
                        model.b1.fill_(-100)
                        model.out.weight.normal_(0, 30)
                    nnue_train.clip_model(torch, model, nnue_train.clip_bounds(255, qb, 256, activation))
                    net = nnue_net.quantise(*nnue_train.float_weights(model), activation=activation, qb=qb)
                    self.assertEqual(nnue_net.bound_errors(net), [])
                    self.assertLessEqual(np.abs(net.w2).max(), 127)

    def test_training_runs_write_loadable_networks(self):
        with tempfile.TemporaryDirectory() as d:
            data, net_path, fens = (os.path.join(d, n) for n in ("data.bin", "net.vlnn", "fens.txt"))
            script = os.path.join(TOOLS, "nnue_train.py")
            subprocess.run([sys.executable, script, "synthetic", data, "3000"], check=True)
            run = subprocess.run([sys.executable, script, "train", data, "--out", net_path, "--hidden", "32",
                                  "--batch", "256", "--steps", "12", "--threads", "2", "--png",
                                  os.path.join(d, "loss.png")], check=True, capture_output=True, text=True)
            self.assertIn("held-out loss", run.stdout)
            self.assertTrue(os.path.getsize(os.path.join(d, "loss.png")) > 1000)
            with open(net_path + ".log") as f:
                self.assertIn("command: ", f.read())
            net = nnue_net.read(net_path)
            self.assertEqual(os.path.getsize(net_path), 48 + nnue_net.payload_size(32))
            self.assertFalse((net.w1 == 0).all())
            with open(fens, "w") as f:
                f.write("\n".join(FENS) + "\n")
            out = subprocess.run([sys.executable, script, "eval", net_path, fens], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            expected = nnue_net.evaluate_records(net, records_of(FENS))
            self.assertEqual(out, [f"{fen};{int(v)}" for fen, v in zip(FENS, expected)])
            # King-bucketed, from the plain run's float weights; and not the other way round.
            kb_path = os.path.join(d, "kb.vlnn")
            subprocess.run([sys.executable, script, "train", data, "--out", kb_path, "--hidden", "32", "--batch",
                            "256", "--steps", "4", "--threads", "2", "--king-buckets", "--init", net_path + ".pt",
                            "--buckets", "8"], check=True, capture_output=True, text=True)
            kb = nnue_net.read(kb_path)
            self.assertEqual((kb.inputs, kb.buckets), (4608, 8))
            with open(kb_path + ".log") as f:
                self.assertIn("inputs 4608 king-bucketed", f.read())
            out = subprocess.run([sys.executable, script, "eval", kb_path, fens], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            expected = nnue_net.evaluate_records(kb, records_of(FENS))
            self.assertEqual(out, [f"{fen};{int(v)}" for fen, v in zip(FENS, expected)])
            refused = subprocess.run([sys.executable, script, "train", data, "--out", os.path.join(d, "x.vlnn"),
                                      "--hidden", "32", "--steps", "1", "--threads", "2", "--init", kb_path + ".pt"],
                                     capture_output=True, text=True)
            self.assertEqual(refused.returncode, 1)
            self.assertIn("king-bucketed", refused.stderr)


def kernel_or_skip(test):
    """The C++ kernel, built here if need be. Without its tools (ninja, libtorch's headers) the test
    is skipped; with them, a kernel that does not build is a failure."""
    import shutil
    import nnue_kernel
    module, reason = nnue_kernel.load()
    if module is None:
        if shutil.which("ninja") is None or not os.path.exists("/usr/include/torch/library.h"):
            test.skipTest("ninja or libtorch's headers missing (apt-get install ninja-build libtorch-dev)")
        test.fail(f"the kernel did not build: {reason}")
    return nnue_kernel


def trained_size_weights(torch, model, seed):
    """Weights large enough that the accumulators pass both ends of the clamp."""
    g = torch.Generator().manual_seed(seed)
    with torch.no_grad():
        model.ft.weight.normal_(0, 0.15, generator=g)
        model.ft.weight[model.inputs].zero_()
        model.b1.uniform_(0, 0.5, generator=g)
        model.out.weight.uniform_(-1, 1, generator=g)
        model.out.bias.uniform_(-0.2, 0.2, generator=g)
        if model.factorised:
            model.ft.weight.mul_(0.3)
            model.factor.weight.normal_(0, 0.15, generator=g)
            model.factor.weight[768].zero_()


@needs_torch
class Kernel(unittest.TestCase):
    def test_same_evaluations_and_gradients_as_the_plain_path(self):
        import nnue_train
        kernel = kernel_or_skip(self)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "random.bin")
            nnue_train.synthetic(argparse.Namespace(out=path, count=700, seed=8))
            recs = np.concatenate([records_of(FENS), nnue_data.check_file(path)])
        weights = torch.from_numpy(np.random.default_rng(3).normal(size=len(recs)).astype(np.float32))
        # Plain and king-bucketed (also factorised) inputs, one output or eight, both activations; the
        # kernel on 3 threads, so that no share of the positions or rows divides evenly.
        for buckets, king_buckets, factorised, activation in ((1, False, False, nnue_net.SCRELU),
                                                              (8, False, False, nnue_net.SCRELU),
                                                              (8, False, False, nnue_net.CRELU),
                                                              (8, True, True, nnue_net.SCRELU)):
            with self.subTest(buckets=buckets, king_buckets=king_buckets, activation=activation):
                models = [nnue_train.build_model(torch, 64, activation, 3, buckets, king_buckets, factorised,
                                                 kernel=k) for k in (None, kernel.function(torch, 3))]
                grads = []
                for model in models:
                    trained_size_weights(torch, model, 5)
                    us, them = (torch.from_numpy(f) for f in nnue_data.features(recs, king_buckets))
                    y = model(us, them)
                    (y * weights).sum().backward()
                    grads.append({n: p.grad for n, p in model.named_parameters()})
                    self.assertGreater(float(y.abs().max()), 1)
                    # The padding row gets no gradient.
                    self.assertFalse(model.ft.weight.grad[model.inputs].any())
                    grads[-1]["y"] = y.detach()
                # The kernel reads the rows asked for where they lie.
                rows = torch.from_numpy(np.random.default_rng(4).permutation(len(recs))[:300])
                with torch.no_grad():
                    np.testing.assert_allclose(models[1](us, them, rows).numpy(), grads[0]["y"][rows].numpy(),
                                               rtol=1e-5, atol=1e-5)
                for name, plain in grads[0].items():
                    self.assertGreater(float(plain.abs().max()), 0, name)
                    np.testing.assert_allclose(grads[1][name].numpy(), plain.numpy(), rtol=1e-4,
                                               atol=1e-5 * float(plain.abs().max()), err_msg=name)

    def test_bad_index_is_refused(self):
        kernel = kernel_or_skip(self)
        module, _ = kernel.load()
        w1, b1, w2, b2 = torch.zeros(769, 32), torch.zeros(32), torch.zeros(1, 64), torch.zeros(1)
        for bad in (769, -1):
            us = torch.full((4, 32), 768, dtype=torch.int16)
            us[2, 5] = bad
            with self.subTest(bad), self.assertRaisesRegex(RuntimeError, "feature index outside W1"):
                module.forward(w1, b1, w2, b2, us, us.clone(), torch.arange(4), True, 2)
            # Only the rows asked for are read.
            module.forward(w1, b1, w2, b2, us, us.clone(), torch.tensor([0, 3, 1]), True, 2)
        for rows in ([0, 4], [-1]):
            with self.subTest(rows), self.assertRaisesRegex(RuntimeError, "position outside"):
                module.forward(w1, b1, w2, b2, us, us.clone(), torch.tensor(rows), True, 2)

    def test_runs_repeat_bit_for_bit_and_fall_back_to_the_plain_path(self):
        kernel_or_skip(self)
        with tempfile.TemporaryDirectory() as d:
            data = os.path.join(d, "data.bin")
            script = os.path.join(TOOLS, "nnue_train.py")
            subprocess.run([sys.executable, script, "synthetic", data, "3000"], check=True)

            def train(name, *extra, env=None):
                out = os.path.join(d, name + ".vlnn")
                run = subprocess.run([sys.executable, script, "train", data, "--out", out, "--hidden", "32",
                                      "--batch", "512", "--chunk", "128", "--steps", "10", "--threads", "3", *extra],
                                     capture_output=True, text=True, env=env)
                self.assertEqual(run.returncode, 0, run.stderr)
                return torch.load(out + ".pt"), run.stdout

            first, log = train("first")
            self.assertIn("network: the C++ kernel", log)
            second, _ = train("second")
            for name in first:
                self.assertTrue(torch.equal(first[name], second[name]), name)
            # Where the kernel cannot be built (here: no ninja on the PATH, an empty cache), one line
            # says so and the plain path trains the same network to the float's rounding.
            env = dict(os.environ, PATH=d, TORCH_EXTENSIONS_DIR=os.path.join(d, "cache"))
            plain, log = train("plain", env=env)
            lines = [line for line in log.splitlines() if "plain PyTorch path" in line]
            self.assertEqual(len(lines), 1, log)
            self.assertIn("the C++ kernel could not be built", lines[0])
            for name in first:
                np.testing.assert_allclose(plain[name].numpy(), first[name].numpy(), atol=2e-4, err_msg=name)
                self.assertFalse(torch.equal(plain[name], first[name]) and name == "ft.weight",
                                 "the two paths round differently: equal weights would mean one path ran twice")


@needs_torch
class DataParallel(unittest.TestCase):
    def test_two_processes_train_the_network_of_one(self):
        import socket
        import torch.distributed
        if not torch.distributed.is_available() or not torch.distributed.is_gloo_available():
            self.skipTest("this PyTorch has no torch.distributed with gloo")
        with tempfile.TemporaryDirectory() as d:
            data = os.path.join(d, "data.bin")
            script = os.path.join(TOOLS, "nnue_train.py")
            subprocess.run([sys.executable, script, "synthetic", data, "3000"], check=True)
            # 3 full batches of 512; each process's half is one chunk of the run in one process.
            common = [data, "--hidden", "32", "--batch", "512", "--chunk", "256", "--steps", "3", "--threads", "1"]
            one = os.path.join(d, "one.vlnn")
            subprocess.run([sys.executable, script, "train", "--out", one, *common], check=True, capture_output=True)
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            two = os.path.join(d, "two.vlnn")
            # "--redirects 1 --tee 1": Debian's torchrun (PyTorch 1.13) fails on Python 3.11 with the
            # default of 0 (its Std.from_str finds no flag for 0).
            run = subprocess.run([sys.executable, "-m", "torch.distributed.run", "--nnodes", "1", "--nproc_per_node",
                                  "2", "--master_addr", "127.0.0.1", "--master_port", str(port), "--redirects", "1",
                                  "--tee", "1", "--log_dir", os.path.join(d, "logs"), script, "train", "--out", two,
                                  *common], capture_output=True, text=True, timeout=240)
            self.assertEqual(run.returncode, 0, run.stdout[-2000:] + run.stderr[-2000:])
            with open(two + ".log") as f:
                self.assertIn("2 processes", f.read())
            # Summed in the same order, the two halves' gradients give the same steps bit for bit.
            first, second = torch.load(one + ".pt"), torch.load(two + ".pt")
            for name in first:
                self.assertTrue(torch.equal(first[name], second[name]), name)
            with open(one, "rb") as f, open(two, "rb") as g:
                self.assertEqual(f.read(), g.read())


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if torch is None:
        print("PyTorch is not installed for this Python (apt-get install python3-torch): the trainer's "
              "float-model tests were skipped")
        sys.exit(77)
