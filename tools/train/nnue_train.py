#!/usr/bin/python3
"""Trains Velloric's network on its own positions and writes the network file the engine loads.

    tools/train/nnue_train.py train DATA.bin [MORE.bin ...] --out NET.vlnn [options]
    tools/train/nnue_train.py eval NET.vlnn FENS.txt      prints "FEN;eval" with the integer forward pass
    tools/train/nnue_train.py loss --net NET.vlnn DATA.bin  the integer network's loss on the held-out positions
    tools/train/nnue_train.py fit-k DATA.bin [...]         the K that best turns scores into results
    tools/train/nnue_train.py synthetic OUT.bin COUNT      random legal-looking records, for plumbing
    tools/train/nnue_train.py random NET.vlnn [--hidden 32] random weights within the bounds (test vectors)

--king-buckets (train, random) gives the network king-bucketed inputs, 4608 in place of 768
(nnue_data.features); eval and loss read either kind from the network file.

Runs on Debian's PyTorch (apt-get install python3-torch python3-matplotlib libtorch-dev ninja-build), for
/usr/bin/python3; on the CPU the network runs in the C++ kernel nnue_kernel.py builds, or where it
cannot be built in plain PyTorch, with --threads threads either way. torchrun runs it data-parallel.

The float model: for each side, a = clamp(b1 + sum of W1 rows of its active features, 0, 1), the
same W1 and b1 for both sides (each sees the board from its own side); y = W2 . [f(a_us), f(a_them)]
+ b2 with f(a) = a^2 (SCReLU) or a (CReLU), W2 and b2 those of the position's output bucket (by its
number of pieces, --buckets, 1 unless given); the evaluation is y * SCALE centipawns. The loss is the
mean squared difference between sigmoid(eval / K) and the target
lambda * sigmoid(score / K) + (1 - lambda) * result / 2. After every step the weights are clipped
so that the integer network stays within the bounds the engine's loader checks.
"""
import argparse
import math
import os
import shlex
import sys
import time
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_data  # noqa: E402
import nnue_net  # noqa: E402

# The quantised |b1| + 32 max|W1| must stay within an int16: the 32 feature rows may take this
# share of it, the bias the rest (at QA 255: |W1| <= 3.00, |b1| <= 32.06).
W1_SHARE = 0.75
# Each quantised W2 within an int8's range: v * W2 (v <= QA = 255) then fits an int16, which vector
# code may use (a bound of the trainer's own, beyond what the loader checks).
W2_MAX = 127


def clip_bounds(qa, qb, hidden, activation):
    """Float bounds whose quantised network the loader accepts: |W1|, |b1|, |W2| and sum|W2|. The
    output sum's bound, QA * QA * sum|W2| <= 2^31 - 1 (SCReLU), holds for the sum of |W2| as a whole,
    so the trainer bounds that sum (less 1/2 a weight for the rounding) and not each weight by a
    share of it, which would leave a larger QB no room."""
    room = nnue_net.INT16_MAX - 64  # leaves room for rounding each value to an integer
    w1 = math.floor(room * W1_SHARE / nnue_data.MAX_PIECES) / qa
    b1 = math.floor(room * (1 - W1_SHARE)) / qa
    reach = qa * qa if activation == nnue_net.SCRELU else qa
    w2_sum = (nnue_net.INT32_MAX // reach - hidden) / qb
    return w1, b1, W2_MAX / qb, w2_sum


# Set in every process of a data-parallel run but the first, which alone speaks and writes.
QUIET = False


def log(out, text):
    if QUIET:
        return
    print(text, flush=True)
    if out:
        out.write(text + "\n")
        out.flush()


# ---------------------------------------------------------------- data

def load(paths, growing, limit, out, holdout=0.0, seed=1, block=1024, counts=None):
    """The records of all files and the mask of those held out. Whole blocks of consecutive records
    are held out, so that the positions of one game seldom fall on both sides; which blocks depends
    only on the file's name and the block's place in it, so a file that has grown since keeps its
    earlier held-out positions held out (a network trained on it before can be scored fairly).
    counts: read only that many records of each file (the first ones)."""
    if counts is not None and len(counts) != len(paths):
        raise nnue_data.DataError(f"{len(counts)} counts for {len(paths)} files")
    parts, masks = [], []
    for i, path in enumerate(paths):
        count = None if counts is None else counts[i]
        records = nnue_data.check_file(path, allow_partial=growing or count is not None, count=count)
        if count is not None and len(records) < count:
            raise nnue_data.DataError(f"{path}: {len(records)} records, fewer than the {count} asked for")
        log(out, f"data {path}: {len(records)} records")
        parts.append(np.array(records))  # a copy: a file still growing is read up to its size now
        rng = np.random.default_rng([seed, zlib.crc32(os.path.basename(path).encode())])
        masks.append(np.repeat(rng.random((len(records) + block - 1) // block) < holdout, block)[:len(records)])
    if growing and out:
        log(out, "the same records again: --counts " + ",".join(str(len(p)) for p in parts))
    records = np.concatenate(parts) if parts else np.zeros(0, dtype=nnue_data.RECORD)
    held = np.concatenate(masks) if masks else np.zeros(0, dtype=bool)
    if limit:
        records, held = records[:limit], held[:limit]
    if holdout > 0 and not held.any() and len(held) > block:
        held[-block:] = True  # a small set still holds some out
    return records, held


def targets(records, k, lam):
    score = records["score"].astype(np.float32)
    result = records["result"].astype(np.float32) / 2
    return (lam / (1 + np.exp(-score / k)) + (1 - lam) * result).astype(np.float32)


# ---------------------------------------------------------------- model

def clamp_square(torch):
    """clamp(x, 0, 1)^2 as one autograd step: it keeps one tensor for the backward pass where the
    clamp and the square apart keep two and take two more passes over the activations."""

    class ClampSquare(torch.autograd.Function):
        @staticmethod
        def forward(ctx, x):
            a = x.clamp(0, 1)
            ctx.save_for_backward(a)
            return a * a

        @staticmethod
        def backward(ctx, grad):
            (a,) = ctx.saved_tensors
            # 2a inside the clamp's range, 0 outside (on any device: no tensor of another one).
            return grad * (2 * a) * ((a > 0) & (a < 1))

    return ClampSquare.apply


def build_model(torch, hidden, activation, seed, buckets=1, king_buckets=False, factorised=False, kernel=None):
    """factorised (king buckets only): each feature's row is trained as the sum of a row shared by
    every king bucket and the bucket's own, so that what holds wherever the king stands is learnt
    from all positions at once; the network file holds the sums.
    kernel: the C++ kernel's autograd function (nnue_kernel.function), which computes the same
    network as the plain PyTorch path, faster, on the CPU; None for the plain path."""
    nn = torch.nn
    torch.manual_seed(seed)
    inputs = nnue_data.input_count(king_buckets)
    if factorised and not king_buckets:
        raise ValueError("only king-bucketed inputs are factorised")
    squared = clamp_square(torch)

    class Model(nn.Module):
        def __init__(self):
            super().__init__()
            self.inputs = inputs
            self.factorised = factorised
            self.kernel = kernel
            # Row `inputs` pads positions with fewer than 32 pieces: it stays zero.
            self.ft = nn.EmbeddingBag(inputs + 1, hidden, mode="sum", padding_idx=inputs)
            if factorised:
                self.factor = nn.EmbeddingBag(nnue_data.INPUTS + 1, hidden, mode="sum",
                                              padding_idx=nnue_data.INPUTS)
            self.b1 = nn.Parameter(torch.zeros(hidden))
            self.out = nn.Linear(2 * hidden, buckets)
            with torch.no_grad():
                self.ft.weight.normal_(0, 0.05)
                self.ft.weight[inputs].zero_()
                if factorised:
                    # The shared rows start where a plain network would, the buckets' from nothing.
                    self.factor.weight.copy_(self.ft.weight[:nnue_data.INPUTS + 1])
                    self.factor.weight[nnue_data.INPUTS].zero_()
                    self.ft.weight.zero_()
                self.b1.fill_(0.1)
                self.out.weight.normal_(0, 1 / math.sqrt(2 * hidden))
                self.out.bias.zero_()

        def first_layer(self, features):
            if not factorised:
                return self.ft(features)
            shared = torch.where(features == inputs, nnue_data.INPUTS, features % nnue_data.INPUTS)
            return self.ft(features) + self.factor(shared)

        def forward(self, us, them, rows=None):
            """The evaluations (in units of SCALE) of the positions whose features are rows `rows`
            (all if None) of us and them."""
            if self.kernel is not None and us.device.type == "cpu":
                w1 = self.ft.weight
                if factorised:
                    w1 = w1 + per_king_bucket(torch, self.factor.weight)
                if rows is None:
                    rows = torch.arange(len(us))
                return self.kernel(w1, self.b1, self.out.weight, self.out.bias, us.to(torch.int16).contiguous(),
                                   them.to(torch.int16).contiguous(), rows.long().contiguous(),
                                   activation == nnue_net.SCRELU)
            if rows is not None:
                us, them = us[rows], them[rows]
            us, them = us.long(), them.long()
            if activation == nnue_net.SCRELU:
                a_us, a_them = squared(self.first_layer(us) + self.b1), squared(self.first_layer(them) + self.b1)
            else:
                a_us = torch.clamp(self.first_layer(us) + self.b1, 0, 1)
                a_them = torch.clamp(self.first_layer(them) + self.b1, 0, 1)
            x = torch.cat([a_us, a_them], dim=1)
            if buckets == 1:
                return self.out(x).squeeze(1)
            # The bucket by the number of pieces, as the engine chooses it; only its row is used.
            pieces = (us != inputs).sum(dim=1)
            bucket = torch.clamp((pieces - 2) * buckets // 31, 0, buckets - 1)
            return (x * self.out.weight[bucket]).sum(dim=1) + self.out.bias[bucket]

    return Model()


def is_king_bucketed(model):
    return model.inputs == nnue_data.KB_INPUTS


def input_kind(king_buckets):
    return "4608 king-bucketed" if king_buckets else "768 plain"


def per_king_bucket(torch, rows):
    """Plain first-layer rows (768 and the padding row) repeated for each king bucket, the padding last."""
    return torch.cat([rows[:nnue_data.INPUTS]] * nnue_data.KING_BUCKETS + [rows[nnue_data.INPUTS:]])


def start_state(torch, state, model, buckets):
    """The float weights of an earlier run (a NET.pt's state) made to fit the model: a single output
    repeated for every bucket, and plain inputs repeated for every king bucket (for a factorised
    model: the shared rows, the buckets' own from nothing). A king-bucketed start does not fit a
    plain model and is refused."""
    state = dict(state)
    if "factor.weight" in state and not model.factorised:
        # The file's rows are the sums: so are these.
        state["ft.weight"] = state["ft.weight"] + per_king_bucket(torch, state.pop("factor.weight"))
    rows = state["ft.weight"].shape[0] - 1
    if rows not in nnue_net.INPUT_COUNTS:
        raise nnue_net.NetError(f"--init: a first layer of {rows} inputs, neither 768 nor 4608")
    if rows == nnue_data.KB_INPUTS and not is_king_bucketed(model):
        raise nnue_net.NetError("--init: the weights have king-bucketed inputs (4608); a plain network "
                                "cannot start from them (train with --king-buckets)")
    if rows == nnue_data.INPUTS and model.factorised:
        state["factor.weight"] = state["ft.weight"]
        state["ft.weight"] = torch.zeros(nnue_data.KB_INPUTS + 1, state["factor.weight"].shape[1])
    elif model.factorised and "factor.weight" not in state:
        state["factor.weight"] = torch.zeros(nnue_data.INPUTS + 1, state["ft.weight"].shape[1])
    elif rows == nnue_data.INPUTS and is_king_bucketed(model):
        # Row (bucket, piece, square) starts as the plain row (piece, square). Where the king stands
        # on files a-d this is the plain network's function exactly; on files e-h the features are
        # mirrored, so that side sees the plain weights of the left-right mirrored board: close, not
        # the same (the plain network is not symmetric), and a good start all the same.
        state["ft.weight"] = per_king_bucket(torch, state["ft.weight"])
    if state["out.weight"].shape[0] == 1 and buckets > 1:
        # One output for every bucket to begin with: the same network, free to part.
        state["out.weight"] = state["out.weight"].repeat(buckets, 1)
        state["out.bias"] = state["out.bias"].repeat(buckets)
    return state


def clip_model(torch, model, bounds):
    w1, b1, w2, w2_sum = bounds
    with torch.no_grad():
        if model.factorised:
            # The sum of a shared and a bucket's row within the bound: two thirds for the shared.
            model.factor.weight.clamp_(-w1 * 2 / 3, w1 * 2 / 3)
            model.ft.weight.clamp_(-w1 / 3, w1 / 3)
        else:
            model.ft.weight.clamp_(-w1, w1)
        model.b1.clamp_(-b1, b1)
        model.out.weight.clamp_(-w2, w2)
        # The bound holds for each bucket's row of output weights.
        total = model.out.weight.abs().sum(dim=1, keepdim=True)
        model.out.weight.mul_(torch.clamp(w2_sum / total.clamp(min=1e-30), max=1.0))


def float_weights(model):
    weights = model.ft.weight.detach().cpu().numpy()
    assert not weights[model.inputs].any(), "the padding row stays zero"
    w1 = weights[:model.inputs]
    if model.factorised:
        w1 = w1 + np.tile(model.factor.weight.detach().cpu().numpy()[:nnue_data.INPUTS], (nnue_data.KING_BUCKETS, 1))
    b1 = model.b1.detach().cpu().numpy()
    w2 = model.out.weight.detach().cpu().numpy()
    b2 = model.out.bias.detach().cpu().numpy()
    return w1, b1, w2, b2


def float_eval(torch, model, records, scale, device="cpu"):
    """The float model's evaluation in centipawns (no rounding)."""
    us, them = nnue_data.features(records, king_buckets=is_king_bucketed(model))
    parts = []
    with torch.no_grad():
        for start in range(0, len(us), 16384):
            parts.append(model(torch.from_numpy(us[start:start + 16384]).to(device),
                               torch.from_numpy(them[start:start + 16384]).to(device)).cpu().numpy())
    return np.concatenate(parts).astype(np.float64) * scale if parts else np.zeros(0)


# ---------------------------------------------------------------- training

def sigmoid_loss(torch, y, target, scale, k):
    return torch.mean((torch.sigmoid(y * (scale / k)) - target) ** 2)


def summed_loss(torch, y, target, scale, k, batch):
    """A chunk's share of its batch's mean loss: the chunks' gradients add up to the batch's."""
    return torch.sum((torch.sigmoid(y * (scale / k)) - target) ** 2) / batch


def all_features(records, king_buckets=False, chunk=1 << 18):
    """The feature indices of every record, computed once (int16: 128 bytes a position)."""
    us = np.empty((len(records), nnue_data.MAX_PIECES), dtype=np.int16)
    them = np.empty_like(us)
    for start in range(0, len(records), chunk):
        us[start:start + chunk], them[start:start + chunk] = nnue_data.features(records[start:start + chunk],
                                                                                king_buckets)
    return us, them


def all_targets(records, k, lam, chunk=1 << 20):
    """The target of every record, computed once (4 bytes a position)."""
    out = np.empty(len(records), dtype=np.float32)
    for start in range(0, len(records), chunk):
        out[start:start + chunk] = targets(records[start:start + chunk], k, lam)
    return out


def batches(data, order, size):
    """(rows, targets) of each batch in the order given: the positions' rows of the feature arrays
    (int64), their targets (float32)."""
    target = data[0]
    for start in range(0, len(order), size):
        rows = order[start:start + size]
        yield rows, target[rows]


def evaluate_rows(torch, model, data, rows, device):
    """The model's evaluations of the positions of `rows` (an int64 array): the kernel reads their
    features where they lie; another path gets a copy of them on its device."""
    _, us, them = data
    if model.kernel is not None and device == "cpu":
        return model(torch.from_numpy(us), torch.from_numpy(them), torch.from_numpy(rows))
    return model(torch.from_numpy(us[rows]).to(device), torch.from_numpy(them[rows]).to(device))


def keep_freed_memory():
    """Tells glibc's allocator to keep the memory of freed tensors for the next ones: by default
    every large block goes back to the system when freed and is faulted in afresh, page by page,
    when the next step allocates it again (a fifth of the trainer's time went there)."""
    try:
        import ctypes
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return False  # not glibc: its own allocator's defaults
    m_trim_threshold, m_mmap_max = -1, -4
    return bool(libc.mallopt(m_mmap_max, 0)) and bool(libc.mallopt(m_trim_threshold, 2**31 - 1))


class World:
    """The processes of a data-parallel run (torchrun sets WORLD_SIZE, RANK and LOCAL_RANK; gloo
    on the CPU, NCCL on GPUs): each takes its share of every batch, their gradients are summed,
    and every process takes the same step. One process alone: a world of one, nothing exchanged."""

    def __init__(self, torch, device):
        self.torch = torch
        self.size = int(os.environ.get("WORLD_SIZE", "1"))
        self.rank = int(os.environ.get("RANK", "0"))
        self.dist = None
        if self.size > 1:
            import torch.distributed as dist
            dist.init_process_group("nccl" if device.startswith("cuda") else "gloo")
            self.dist = dist

    def share(self, count):
        """This process's slice [begin, end) of count items."""
        return count * self.rank // self.size, count * (self.rank + 1) // self.size

    def sum(self, tensor):
        if self.dist is not None:
            self.dist.all_reduce(tensor)
        return tensor

    def same_as_first(self, tensors):
        if self.dist is not None:
            for t in tensors:
                self.dist.broadcast(t, 0)

    def first_object(self, value):
        if self.dist is None:
            return value
        box = [value]
        self.dist.broadcast_object_list(box, 0)
        return box[0]

    def close(self):
        if self.dist is not None:
            self.dist.barrier()
            self.dist.destroy_process_group()


def held_out_loss(torch, model, data, index, args, device, world):
    model.eval()
    begin, end = world.share(len(index))
    total, count = 0.0, 0
    with torch.no_grad():
        for rows, t in batches(data, index[begin:end], 16384):
            y = evaluate_rows(torch, model, data, rows, device)
            total += float(summed_loss(torch, y, torch.from_numpy(t).to(device), args.scale, args.k, 1))
            count += len(t)
    model.train()
    # On the model's device: NCCL sums only GPU tensors.
    both = world.sum(torch.tensor([total, count], dtype=torch.float64, device=device))
    return float(both[0]) / max(float(both[1]), 1)


def quantised_loss(net, records, args):
    evals = nnue_net.evaluate_records(net, records).astype(np.float64)
    t = targets(records, args.k, args.lam).astype(np.float64)
    return float(np.mean((1 / (1 + np.exp(-evals / args.k)) - t) ** 2))


def train(args):
    global QUIET
    import torch

    device = "cuda" if torch.cuda.is_available() and not args.cpu else "cpu"
    if device == "cuda" and "LOCAL_RANK" in os.environ:
        device = f"cuda:{int(os.environ['LOCAL_RANK'])}"
        torch.cuda.set_device(device)
    world = World(torch, device)
    QUIET = world.rank != 0  # the first process speaks and writes the files
    kept = keep_freed_memory()
    kernel, reason = None, "the plain PyTorch path asked for (--plain)" if args.plain else None
    if device == "cpu" and not args.plain:
        import nnue_kernel
        module, reason = nnue_kernel.load()
        if module is not None:
            kernel = nnue_kernel.function(torch, args.threads)
        else:
            reason = f"the plain PyTorch path: the C++ kernel could not be built ({reason})"
    # The kernel's threads are its own: PyTorch's few small operations between its calls run on
    # one, since on a loaded machine each parallel operation waits for its workers to wake.
    torch.set_num_threads(1 if kernel is not None else args.threads)
    # The kernel keeps each thread's share of W1's gradient: the fewer chunks, the fewer of those to
    # add up (with king buckets a whole batch went 1.7 to 2.3 times as fast as chunks of 4096). The
    # plain path keeps its activations in the cache.
    if args.chunk <= 0:
        args.chunk = args.batch if kernel is not None else 4096
    out = open(args.out + ".log", "w") if args.out and not QUIET else None
    log(out, "command: " + " ".join(shlex.quote(a) for a in [sys.executable] + sys.argv))
    log(out, f"started {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}; torch {torch.__version__}, "
        f"device {device}, {args.threads} threads" + (f", {world.size} processes" if world.size > 1 else ""))
    log(out, "network: " + ("the C++ kernel" if kernel is not None else reason or "PyTorch on the GPU")
        + f"; batches of {args.batch} in chunks of {args.chunk}"
        + ("" if kept else "; the allocator's defaults (not glibc)"))
    # Every process reads the same records: the first fixes how many of a growing file.
    counts = args.counts
    if world.size > 1 and args.growing and counts is None:
        counts = world.first_object([nnue_data.records_in(p) for p in args.data])
        log(out, "the same records in every process: --counts " + ",".join(str(c) for c in counts))
    records, held = load(args.data, args.growing and counts is None, args.max_positions, out, args.holdout,
                         args.seed, counts=counts)
    train_index, held_index = np.nonzero(~held)[0], np.nonzero(held)[0]
    log(out, f"positions: {len(train_index)} for training, {len(held_index)} held out")
    t0 = time.time()
    data = (all_targets(records, args.k, args.lam), *all_features(records, args.king_buckets))
    log(out, f"features of every position in {time.time() - t0:.1f} s; inputs {input_kind(args.king_buckets)}"
        + (", factorised" if args.factorise else ""))
    if len(train_index) == 0:
        raise SystemExit("no training positions")

    activation = nnue_net.SCRELU if args.activation == "screlu" else nnue_net.CRELU
    if args.factorise and not args.king_buckets:
        raise SystemExit("--factorise needs --king-buckets")
    model = build_model(torch, args.hidden, activation, args.seed, args.buckets, args.king_buckets,
                        args.factorise, kernel=kernel).to(device)
    if args.init:
        state = torch.load(args.init, map_location=device)
        model.load_state_dict(start_state(torch, state, model, args.buckets))
        log(out, f"weights from {args.init}")
    bounds = clip_bounds(args.qa, args.qb, args.hidden, activation)
    clip_model(torch, model, bounds)
    world.same_as_first(model.state_dict().values())
    params = list(model.parameters())
    optimiser = torch.optim.Adam(params, lr=args.lr)
    steps_per_epoch = (len(train_index) + args.batch - 1) // args.batch
    total_steps = args.steps if args.steps else steps_per_epoch * args.epochs

    def progress():
        """How far the run is, 0 to 1: by time with --minutes (the machine's load varies), else by step.
        With several processes the first one's clock decides (sent with the gradients)."""
        if args.minutes:
            return min(1.0, (time.time() - start) / (60 * args.minutes))
        return min(1.0, step / total_steps)

    rng = np.random.default_rng(args.seed)
    curve, epochs = [], []  # (epoch fraction, training loss), (epoch, training, held-out)
    best = (math.inf, None, 0)
    step = 0
    held = held_out_loss(torch, model, data, held_index, args, device, world) if len(held_index) else math.nan
    log(out, f"epoch 0: held-out loss {held:.6f}")
    epochs.append((0, math.nan, held))
    start = time.time()
    epoch = 0
    done = 0.0
    while done < 1:
        epoch += 1
        # The same order in every process: each takes its share of every batch.
        order = train_index[rng.permutation(len(train_index))]
        t0 = time.time()
        seen, total, window, window_n = 0, 0.0, 0.0, 0
        for rows, t in batches(data, order, args.batch):
            step += 1
            optimiser.zero_grad(set_to_none=True)
            begin, end = world.share(len(t))
            value = 0.0
            # Chunk by chunk, the gradients summed in a fixed order: the same network for the same
            # seed, and each chunk's activations stay in the cache.
            for c in range(begin, end, args.chunk):
                y = evaluate_rows(torch, model, data, rows[c:min(c + args.chunk, end)], device)
                loss = summed_loss(torch, y, torch.from_numpy(t[c:min(c + args.chunk, end)]).to(device),
                                   args.scale, args.k, len(t))
                loss.backward()
                value += float(loss)
            if world.size > 1:
                grads = [p.grad if p.grad is not None else torch.zeros_like(p) for p in params]
                flat = torch.cat([g.reshape(-1) for g in grads]
                                 + [torch.tensor([value, progress() if world.rank == 0 else 0.0], device=device)])
                world.sum(flat)
                at = 0
                for p, g in zip(params, grads):
                    p.grad = flat[at:at + g.numel()].view_as(g)
                    at += g.numel()
                value = float(flat[at])
                # By step every process knows how far the run is; by time the first one's clock says.
                done = float(flat[at + 1]) if args.minutes else progress()
            else:
                done = progress()
            optimiser.step()
            # Cosine decay of the learning rate to 1% of its start over the whole run.
            lr = args.lr * (0.01 + 0.99 * 0.5 * (1 + math.cos(math.pi * done)))
            for group in optimiser.param_groups:
                group["lr"] = lr
            clip_model(torch, model, bounds)
            total += value * len(t)
            window += value
            window_n += 1
            seen += len(t)
            if window_n == max(1, steps_per_epoch // 20):
                curve.append((epoch - 1 + seen / len(order), window / window_n))
                window, window_n = 0.0, 0
            if done >= 1:
                break
        seconds = time.time() - t0
        held = held_out_loss(torch, model, data, held_index, args, device, world) if len(held_index) else math.nan
        epochs.append((epoch - 1 + seen / len(order), total / seen, held))
        log(out, f"epoch {epoch}: training loss {total / seen:.6f}, held-out loss {held:.6f}, "
            f"{seen} positions in {seconds:.1f} s ({seen / seconds:.0f} positions/s), "
            f"lr {optimiser.param_groups[0]['lr']:.2e}")
        if not held >= best[0]:  # NaN (nothing held out) keeps the latest
            best = (held, {k: v.detach().clone() for k, v in model.state_dict().items()}, epoch)
            if not QUIET:
                # The best network so far is on disk after every epoch: a run stopped early leaves it.
                nnue_net.write(args.out, nnue_net.quantise(*float_weights(model), activation=activation,
                                                           qa=args.qa, qb=args.qb, scale=args.scale))
                torch.save(best[1], args.out + ".pt")
        if args.png and not QUIET:
            draw(args.png, curve, epochs, args)
    world.close()
    if QUIET:
        return
    log(out, f"trained {step} steps in {time.time() - start:.1f} s")

    if best[1] is not None:
        model.load_state_dict(best[1])
    log(out, f"network of epoch {best[2]} (lowest held-out loss {best[0]:.6f})")
    net = nnue_net.quantise(*float_weights(model), activation=activation, qa=args.qa, qb=args.qb, scale=args.scale)
    if len(held_index):
        # Both on the same spread-out sample of the held-out positions.
        sample = records[held_index[::max(1, len(held_index) // 50000)]]
        floats = float_eval(torch, model, sample, args.scale, device)
        t = targets(sample, args.k, args.lam).astype(np.float64)
        exact = float(np.mean((1 / (1 + np.exp(-floats / args.k)) - t) ** 2))
        log(out, f"on {len(sample)} held-out positions: loss {exact:.6f} (float), "
            f"{quantised_loss(net, sample, args):.6f} (integer network)")
        few = sample[:2000]
        diff = np.abs(nnue_net.evaluate_records(net, few) - float_eval(torch, model, few, args.scale, device))
        log(out, f"integer against float evaluation: mean |difference| {diff.mean():.2f} cp, "
            f"largest {diff.max():.2f} cp")
    size = nnue_net.write(args.out, net)
    log(out, f"wrote {args.out}: {size} bytes, inputs {input_kind(args.king_buckets)}, H {args.hidden}, "
        f"{args.buckets} output buckets, {args.activation}, QA {args.qa}, QB {args.qb}, SCALE {args.scale}")
    if args.png:
        log(out, f"drew {args.png}")


def draw(path, curve, epochs, args):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=110)
    if curve:
        ax.plot([c[0] for c in curve], [c[1] for c in curve], lw=1, color="tab:blue", alpha=0.6,
                label="training (batches)")
    done = [e for e in epochs if not math.isnan(e[1])]
    # An epoch's mean training loss belongs to the middle of that epoch.
    ax.plot([max(e[0] - 0.5, 0) for e in done], [e[1] for e in done], "o-", color="tab:blue",
            label="training (epoch mean)")
    ax.plot([e[0] for e in epochs], [e[2] for e in epochs], "s-", color="tab:red", label="held out")
    ax.set_xlabel("epoch")
    ax.set_ylabel(f"loss: mean squared error of sigmoid(eval / {args.k:g})")
    # The untrained start is far above the rest: the axis shows the trained epochs.
    shown = [v for e in epochs[1:] for v in e[1:] if not math.isnan(v)]
    if shown:
        ax.set_ylim(min(shown) * 0.95, max(shown) * 1.15)
    outputs = "1" if args.buckets == 1 else f"1 of {args.buckets}"
    inputs = "4608 (king buckets)" if args.king_buckets else "768"
    ax.set_title(f"{inputs} -> {args.hidden}x2 -> {outputs} {args.activation}, lambda {args.lam:g}")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path)


# ---------------------------------------------------------------- other commands

def evaluate_fens(args):
    net = nnue_net.read(args.net)
    with open(args.fens) as f:
        fens = [line.split(";")[0].strip() for line in f if line.strip() and not line.startswith("#")]
    records = np.concatenate([nnue_data.fen_record(fen) for fen in fens])
    for fen, value in zip(fens, nnue_net.evaluate_records(net, records)):
        print(f"{fen};{int(value)}")


def score_net(args):
    """The integer network's loss on the held-out positions of the data (the split the trainer
    makes with the same --holdout and --seed), so that networks trained on different amounts of
    the same growing files can be compared on positions none of them trained on."""
    records, held = load(args.data, args.growing, args.max_positions, None, args.holdout, args.seed,
                         counts=args.counts)
    sample = records[held] if not args.all else records
    if args.sample:
        sample = sample[::max(1, len(sample) // args.sample)]
    for path in args.nets:
        net = nnue_net.read(path)
        print(f"{path}: loss {quantised_loss(net, sample, args):.6f} on {len(sample)} "
              f"{'positions' if args.all else 'held-out positions'}", flush=True)


def fit_k(args):
    """The K for which sigmoid(score / K) best predicts the game's result (least squares)."""
    records, _ = load(args.data, args.growing, args.max_positions, None, counts=args.counts)
    records = records[::max(1, len(records) // 2000000)]  # a spread-out sample is plenty
    score = records["score"].astype(np.float64)
    result = records["result"].astype(np.float64) / 2
    ks = np.arange(50, 1001, 1.0)
    errors = [np.mean((1 / (1 + np.exp(-score / k)) - result) ** 2) for k in ks]
    best = int(np.argmin(errors))
    print(f"{len(records)} positions: K {ks[best]:g} (error {errors[best]:.6f}; at K 400: "
          f"{errors[int(np.searchsorted(ks, 400))]:.6f})")


MATERIAL = np.array([100, 320, 330, 500, 900, 0])


def synthetic(args):
    """Random positions: two kings and up to 30 other pieces on random squares (no pawn on the
    first or last rank), the score the material balance plus noise, the result drawn from it."""
    rng = np.random.default_rng(args.seed)
    out = []
    for _ in range(args.count):
        squares = rng.permutation(64)
        pieces = [(int(squares[0]), 0, nnue_data.KING), (int(squares[1]), 1, nnue_data.KING)]
        for square in squares[2:2 + rng.integers(0, 31)]:
            kind = int(rng.choice(5, p=[0.5, 0.13, 0.13, 0.16, 0.08]))
            if kind == nnue_data.PAWN and (square < 8 or square >= 56):
                continue
            pieces.append((int(square), int(rng.integers(2)), kind))
        black = bool(rng.integers(2))
        balance = sum(MATERIAL[k] * (1 if c == int(black) else -1) for _, c, k in pieces)
        score = int(np.clip(balance + rng.normal(0, 50), -3000, 3000))
        p = 1 / (1 + math.exp(-score / 175))
        result = 2 if rng.random() < p * 0.8 else (0 if rng.random() < 0.6 else 1)
        out.append(nnue_data.encode(pieces, black_to_move=black, score=score, result=result,
                                    ply=int(rng.integers(0, 200)), halfmove=int(rng.integers(0, 50))))
    np.concatenate(out).tofile(args.out)


def random_net(args):
    """Random integer weights within the loader's bounds, large enough that the accumulators pass
    both ends of the clamp and the evaluations reach hundreds of centipawns of either sign: a
    network for test vectors of the forward pass."""
    rng = np.random.default_rng(args.seed)
    h = args.hidden
    activation = nnue_net.SCRELU if args.activation == "screlu" else nnue_net.CRELU
    w2 = min(80 if activation == nnue_net.SCRELU else 60, nnue_net.w2_limit(h, args.qa, activation))
    net = nnue_net.Net(h, activation, args.qa, args.qb, args.scale,
                       rng.integers(-40, 41, size=(nnue_data.input_count(args.king_buckets), h)).astype(np.int16),
                       rng.integers(-64, 161, size=h).astype(np.int16),
                       rng.integers(-w2, w2 + 1, size=2 * h * args.buckets).astype(np.int16),
                       rng.integers(-20000, 20001, size=args.buckets))
    print(f"wrote {args.out}: {nnue_net.write(args.out, net)} bytes")


def counts_list(text):
    return [int(n) for n in text.split(",")]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)

    t = sub.add_parser("train", help="train a network and write its file")
    t.add_argument("data", nargs="+", help="record files (32 bytes a position)")
    t.add_argument("--out", required=True,
                   help="network file to write; NET.log beside it records the run, NET.pt the float weights")
    t.add_argument("--png", help="draw the loss curves here")
    t.add_argument("--hidden", type=int, default=256, help="hidden neurons per side (default 256)")
    t.add_argument("--activation", choices=["screlu", "crelu"], default="screlu")
    t.add_argument("--buckets", type=int, default=1, choices=range(1, nnue_net.MAX_BUCKETS + 1),
                   help="output buckets by the number of pieces (default 1)")
    t.add_argument("--king-buckets", action="store_true",
                   help="king-bucketed inputs (4608); --init may give a plain network's weights to start from")
    t.add_argument("--factorise", action="store_true",
                   help="with --king-buckets: train each row as a row shared by all buckets plus the bucket's own")
    t.add_argument("--qa", type=int, default=255)
    t.add_argument("--qb", type=int, default=256)
    t.add_argument("--scale", type=int, default=400)
    t.add_argument("--k", type=float, default=165, help="sigmoid scale in centipawns (default 165)")
    t.add_argument("--lambda", dest="lam", type=float, default=0.7, help="weight of the score in the target")
    t.add_argument("--epochs", type=int, default=10)
    t.add_argument("--steps", type=int, default=0, help="stop after this many batches (overrides --epochs)")
    t.add_argument("--minutes", type=float, default=0,
                   help="train for this long, the learning rate's decay spread over it (overrides both)")
    t.add_argument("--batch", type=int, default=16384)
    t.add_argument("--chunk", type=int, default=0,
                   help="positions a pass: a batch's chunks' gradients are summed in order (default: the whole "
                        "batch with the C++ kernel, 4096 on the plain path)")
    t.add_argument("--plain", action="store_true",
                   help="the plain PyTorch path, not the C++ kernel (the same network, more slowly)")
    t.add_argument("--lr", type=float, default=2e-3)
    t.add_argument("--holdout", type=float, default=0.05, help="share of positions held out (default 0.05)")
    t.add_argument("--threads", type=int, default=4, help="CPU threads (default 4)")
    t.add_argument("--cpu", action="store_true", help="train on the CPU even where a GPU is present")
    t.add_argument("--seed", type=int, default=1)
    t.add_argument("--init", help="start from the float weights of an earlier run (its NET.pt)")
    t.add_argument("--max-positions", type=int, default=0, help="use only the first N records")
    t.add_argument("--growing", action="store_true",
                   help="files are still being written: read the whole records up to their size now")
    t.add_argument("--counts", type=counts_list, help="read the first N1,N2,... records of the files")

    e = sub.add_parser("eval", help='print "FEN;eval" for each FEN of a file, with the integer forward pass')
    e.add_argument("net")
    e.add_argument("fens")

    n = sub.add_parser("loss", help="the integer networks' loss on the held-out positions of the data")
    n.add_argument("--net", dest="nets", action="append", required=True, help="a network file (repeatable)")
    n.add_argument("data", nargs="+")
    n.add_argument("--growing", action="store_true")
    n.add_argument("--counts", type=counts_list)
    n.add_argument("--max-positions", type=int, default=0)
    n.add_argument("--holdout", type=float, default=0.05)
    n.add_argument("--seed", type=int, default=1)
    n.add_argument("--k", type=float, default=165)
    n.add_argument("--lambda", dest="lam", type=float, default=0.7)
    n.add_argument("--all", action="store_true", help="every position, not only the held-out ones")
    n.add_argument("--sample", type=int, default=0, help="about this many of them, evenly spread")

    k = sub.add_parser("fit-k", help="the K that best predicts the results from the scores")
    k.add_argument("data", nargs="+")
    k.add_argument("--growing", action="store_true")
    k.add_argument("--counts", type=counts_list)
    k.add_argument("--max-positions", type=int, default=0)

    s = sub.add_parser("synthetic", help="write random legal-looking records")
    s.add_argument("out")
    s.add_argument("count", type=int)
    s.add_argument("--seed", type=int, default=1)

    r = sub.add_parser("random", help="write a network of random weights within the bounds (for test vectors)")
    r.add_argument("out")
    r.add_argument("--hidden", type=int, default=32)
    r.add_argument("--activation", choices=["screlu", "crelu"], default="screlu")
    r.add_argument("--buckets", type=int, default=1, choices=range(1, nnue_net.MAX_BUCKETS + 1))
    r.add_argument("--king-buckets", action="store_true", help="king-bucketed inputs (4608)")
    r.add_argument("--qa", type=int, default=255)
    r.add_argument("--qb", type=int, default=64)
    r.add_argument("--scale", type=int, default=400)
    r.add_argument("--seed", type=int, default=1)

    args = parser.parse_args(argv)
    try:
        {"train": train, "eval": evaluate_fens, "loss": score_net, "fit-k": fit_k, "synthetic": synthetic,
         "random": random_net}[args.command](args)
    except (nnue_data.DataError, nnue_net.NetError) as err:
        print(f"nnue_train.py: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
