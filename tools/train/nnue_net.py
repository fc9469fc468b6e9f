"""The network file and its integer forward pass, exactly as the engine computes it.

File: a 48-byte header ("VLNN", version 1, inputs I, hidden H, outputs B, activation, QA, QB,
SCALE, payload size, CRC-32 of the payload, reserved 0), then int16 W1[I][H], int16 b1[H],
int16 W2[B][2H] (the side to move's half first), int32 b2[B]; all little-endian. B output buckets
(1 to 8): a position with N pieces, kings included, is evaluated by bucket (N - 2) * B / 31.
I is 768 (plain inputs) or 4608 (king-bucketed: nnue_data.features says how).

The forward pass here is the reference the engine's must equal bit for bit: int16 accumulators,
clamp to [0, QA], an int32 sum of (squared) activations times W2, divisions truncating toward zero.
numpy int64 holds every intermediate, and the bounds the loader checks guarantee that the int16
and int32 steps never wrap, so the wider type gives the same values.
"""
import dataclasses
import struct
import zlib

import numpy as np

import nnue_data

MAGIC = b"VLNN"
VERSION = 1
HEADER = struct.Struct("<4sIIIIIiiiIII")
assert HEADER.size == 48
SCRELU, CRELU = 1, 0
INT32_MAX = 2**31 - 1
INT16_MAX = 32767


class NetError(Exception):
    pass


@dataclasses.dataclass
class Net:
    hidden: int
    activation: int
    qa: int
    qb: int
    scale: int
    w1: np.ndarray  # int16 [inputs][H]
    b1: np.ndarray  # int16 [H]
    w2: np.ndarray  # int16 [B * 2H], bucket by bucket
    b2: np.ndarray  # int32 [B]

    @property
    def buckets(self):
        return len(self.b2)

    @property
    def inputs(self):
        return self.w1.shape[0]

    @property
    def king_buckets(self):
        return self.inputs == nnue_data.KB_INPUTS


MAX_BUCKETS = 8
INPUT_COUNTS = (nnue_data.INPUTS, nnue_data.KB_INPUTS)


def payload_size(hidden, buckets=1, inputs=nnue_data.INPUTS):
    return inputs * hidden * 2 + hidden * 2 + buckets * (2 * hidden * 2 + 4)


def bucket_of(us, buckets, inputs=nnue_data.INPUTS):
    """The output bucket of each position, from its side to move's features (N, 32) padded with
    the index inputs."""
    pieces = (np.asarray(us) != inputs).sum(axis=1)
    return np.clip((pieces - 2) * buckets // 31, 0, buckets - 1)


def w2_limit(hidden, qa, activation):
    """The largest |W2| that keeps the loader's bound on the output sum for every weight at once:
    QA * QA * sum|W2| (SCReLU) or QA * sum|W2| (CReLU) at most 2^31 - 1."""
    reach = qa * qa if activation == SCRELU else qa
    return INT32_MAX // reach // (2 * hidden)


def bound_errors(net):
    """What the loader refuses about the weights' sizes, as text (empty when within bounds)."""
    errors = []
    w1 = net.w1.astype(np.int64)
    b1 = net.b1.astype(np.int64)
    reach = np.abs(b1) + nnue_data.MAX_PIECES * np.abs(w1).max(axis=0)
    if reach.max() > INT16_MAX:
        errors.append(f"accumulator bound: |b1| + 32 max|W1| = {int(reach.max())} > {INT16_MAX}")
    w2 = int(np.abs(net.w2.astype(np.int64)).reshape(net.buckets, -1).sum(axis=1).max())
    total = net.qa * net.qa * w2 if net.activation == SCRELU else net.qa * w2
    if total > INT32_MAX:
        errors.append(f"sum bound: {'QA*QA' if net.activation == SCRELU else 'QA'}*sum|W2| = {total} > {INT32_MAX}")
    return errors


def to_bytes(net):
    if net.w1.ndim != 2 or net.inputs not in INPUT_COUNTS or net.w1.shape[1] != net.hidden:
        raise NetError(f"first layer of shape {net.w1.shape}: not [768 or 4608][{net.hidden}]")
    if len(net.w2) != 2 * net.hidden * net.buckets or not 1 <= net.buckets <= MAX_BUCKETS:
        raise NetError(f"{len(net.w2)} output weights and {net.buckets} biases for H {net.hidden}")
    if bound_errors(net):
        raise NetError("; ".join(bound_errors(net)))
    payload = (net.w1.astype("<i2").tobytes() + net.b1.astype("<i2").tobytes() + net.w2.astype("<i2").tobytes()
               + np.asarray(net.b2).astype("<i4").tobytes())
    assert len(payload) == payload_size(net.hidden, net.buckets, net.inputs)
    header = HEADER.pack(MAGIC, VERSION, net.inputs, net.hidden, net.buckets, net.activation, net.qa, net.qb,
                         net.scale, len(payload), zlib.crc32(payload), 0)
    return header + payload


def write(path, net):
    data = to_bytes(net)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def from_bytes(data):
    if len(data) < HEADER.size:
        raise NetError(f"{len(data)} bytes: shorter than the {HEADER.size}-byte header")
    magic, version, inputs, hidden, outputs, activation, qa, qb, scale, size, crc, reserved = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise NetError(f"magic {magic!r}, not {MAGIC!r}")
    if version != VERSION:
        raise NetError(f"version {version}, not {VERSION}")
    if inputs not in INPUT_COUNTS or not 1 <= outputs <= MAX_BUCKETS:
        raise NetError(f"shape {inputs} -> {hidden} -> {outputs}: inputs must be 768 or 4608 and outputs "
                       f"1 to {MAX_BUCKETS}")
    if hidden % 32 or not 32 <= hidden <= 2048:
        raise NetError(f"hidden size {hidden}: not a multiple of 32 in 32..2048")
    if activation not in (SCRELU, CRELU):
        raise NetError(f"activation {activation}: neither 0 (CReLU) nor 1 (SCReLU)")
    if qa <= 0 or qb <= 0 or scale <= 0:
        raise NetError(f"QA {qa}, QB {qb}, SCALE {scale}: each must be positive")
    if reserved != 0:
        raise NetError("reserved header field not 0")
    if size != payload_size(hidden, outputs, inputs):
        raise NetError(f"payload size {size}, the shape needs {payload_size(hidden, outputs, inputs)}")
    if len(data) != HEADER.size + size:
        raise NetError(f"file of {len(data)} bytes, header and payload make {HEADER.size + size}")
    payload = data[HEADER.size:]
    if zlib.crc32(payload) != crc:
        raise NetError(f"checksum {zlib.crc32(payload):08x} of the payload, the header says {crc:08x}")
    at = 0

    def take(count):
        nonlocal at
        part = np.frombuffer(payload, dtype="<i2", count=count, offset=at).astype(np.int16)
        at += 2 * count
        return part

    w1 = take(inputs * hidden).reshape(inputs, hidden)
    b1 = take(hidden)
    w2 = take(2 * hidden * outputs)
    b2 = np.frombuffer(payload, dtype="<i4", count=outputs, offset=at).astype(np.int64)
    net = Net(hidden, activation, qa, qb, scale, w1, b1, w2, b2)
    if bound_errors(net):
        raise NetError("; ".join(bound_errors(net)))
    return net


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return from_bytes(data)
    except NetError as e:
        raise NetError(f"{path}: {e}") from None


def quantise(w1f, b1f, w2f, b2f, activation=SCRELU, qa=255, qb=64, scale=400):
    """The integer network of float weights (W1 as [768 or 4608][H], W2 as [2H] or [B][2H], b2 a number or [B])."""
    hidden = w1f.shape[1]
    w1 = np.rint(np.asarray(w1f, dtype=np.float64) * qa)
    b1 = np.rint(np.asarray(b1f, dtype=np.float64) * qa)
    w2 = np.rint(np.asarray(w2f, dtype=np.float64) * qb).reshape(-1)
    b2 = np.rint(np.atleast_1d(np.asarray(b2f, dtype=np.float64)) * qa * qb).astype(np.int64)
    if max(np.abs(w1).max(), np.abs(b1).max(), np.abs(w2).max()) > INT16_MAX:
        raise NetError("a weight beyond the int16 range")
    net = Net(hidden, activation, qa, qb, scale, w1.astype(np.int16), b1.astype(np.int16), w2.astype(np.int16), b2)
    if bound_errors(net):
        raise NetError("; ".join(bound_errors(net)))
    return net


def _truncating_division(a, b):
    """C++ integer division (toward zero) of an int64 array by a positive integer."""
    return np.sign(a) * (np.abs(a) // b)


def _wrap(a, bits):
    half = 1 << (bits - 1)
    return ((a + half) % (1 << bits)) - half


def evaluate(net, us, them, chunk=1024):
    """Engine centipawns from the side to move's view, for feature arrays as nnue_data.features
    gives them for the net's kind of inputs (the side to move's first)."""
    # A zero row at index net.inputs, the empty slot.
    w1 = np.vstack([net.w1.astype(np.int64), np.zeros((1, net.hidden), dtype=np.int64)])
    b1 = net.b1.astype(np.int64)
    w2 = net.w2.astype(np.int64).reshape(net.buckets, 2 * net.hidden)
    b2 = np.asarray(net.b2, dtype=np.int64)
    bucket = bucket_of(us, net.buckets, net.inputs)
    out = np.empty(len(us), dtype=np.int64)
    for start in range(0, len(us), chunk):
        halves = []
        for side in (us[start:start + chunk], them[start:start + chunk]):
            acc = _wrap(b1 + w1[side].sum(axis=1), 16)  # int16 adds
            v = np.clip(acc, 0, net.qa)
            halves.append(v * v if net.activation == SCRELU else v)
        rows = w2[bucket[start:start + chunk]]
        total = (halves[0] * rows[:, :net.hidden]).sum(axis=1) + (halves[1] * rows[:, net.hidden:]).sum(axis=1)
        assert np.all(np.abs(total) <= INT32_MAX), "the sum bound holds, so int32 cannot overflow"
        total = _wrap(total, 32)
        o = _truncating_division(total, net.qa) if net.activation == SCRELU else total
        o = o + b2[bucket[start:start + chunk]]
        out[start:start + chunk] = _truncating_division(o * net.scale, net.qa * net.qb)
    return out


def evaluate_records(net, records):
    us, them = nnue_data.features(records, king_buckets=net.king_buckets)
    return evaluate(net, us, them)
