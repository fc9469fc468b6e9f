"""The C++ kernel of the trainer's network (nnue_kernel.cpp), built with torch.utils.cpp_extension
against the installed PyTorch's headers the first time it is asked for (Debian: libtorch-dev,
ninja-build, g++), then taken from torch's extension cache. Where it cannot be built, load() says
why and the trainer runs the plain PyTorch path, which computes the same network more slowly."""
import os

_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nnue_kernel.cpp")
_loaded = None


def _processor():
    """The processor's kind and instruction sets, as far as the system tells them."""
    import platform
    try:
        with open("/proc/cpuinfo", "rb") as f:
            flags = next((line for line in f if line.startswith((b"flags", b"Features"))), b"")
    except OSError:
        flags = b""
    return platform.machine().encode() + flags


def load():
    """(module, None) or (None, the reason it could not be built), built once per process."""
    global _loaded
    if _loaded is None:
        try:
            import hashlib
            import torch
            from torch.utils import cpp_extension
            # Named for its source and the processor it is built for (-march=native): another
            # checkout's version, or a machine of another kind sharing the cache, builds in a folder
            # of its own, never over this one.
            with open(_SOURCE, "rb") as f:
                name = "velloric_nnue_kernel_" + hashlib.sha256(f.read() + _processor()).hexdigest()[:16]
            # Loaded as a library of torch operators: no Python headers or pybind11 needed.
            cpp_extension.load(name=name, sources=[_SOURCE], is_python_module=False,
                               extra_cflags=["-O3", "-march=native", "-std=c++17", "-fopenmp"],
                               extra_ldflags=["-fopenmp"], verbose=False)
            _loaded = (torch.ops.velloric_nnue, None)
        except Exception as err:  # a missing compiler, ninja or header: every kind means the plain path
            reason = " ".join(str(err).split())
            _loaded = (None, reason[:300] or type(err).__name__)
    return _loaded


def function(torch, threads):
    """The autograd function of the whole network on the CPU, on that many threads: y from W1, b1,
    W2, b2, the int16 features of both sides [M][32] (padded with W1's last row, which gets no
    gradient) and the int64 rows of them to evaluate [N]."""
    module, reason = load()
    if module is None:
        raise RuntimeError(reason)

    class Network(torch.autograd.Function):
        @staticmethod
        def forward(ctx, w1, b1, w2, b2, us, them, positions, screlu):
            y, act, bucket = module.forward(w1, b1, w2, b2, us, them, positions, screlu, threads)
            ctx.save_for_backward(act, bucket, w1, b1, w2, us, them, positions)
            ctx.screlu = screlu
            return y

        @staticmethod
        def backward(ctx, gy):
            act, bucket, w1, b1, w2, us, them, positions = ctx.saved_tensors
            gw1, gb1, gw2, gb2 = module.backward(gy.contiguous(), act, bucket, w1, b1, w2, us, them, positions,
                                                 ctx.screlu, threads)
            return gw1, gb1, gw2, gb2, None, None, None, None

    return Network.apply
