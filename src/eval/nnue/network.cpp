/*
 * Turns the bytes of a network file into a Network, or refuses them with a reason. Both loaders
 * end in readNetwork, one with the built-in array, the other with a file read in two steps, header
 * then payload. There the header, the size and the checksum are judged in turn, the weights are
 * unpacked into a local Network and their output sum is bounded; only then is the caller's
 * replaced. The order matters: sizes and offsets used later come from header fields already
 * judged.
 */
#include "eval/nnue/network.h"

#include <array>
#include <cstring>
#include <memory>

#include "eval/nnue/default_network.h"
#include "platform/user_file.h"

namespace {

bool refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Little-endian whatever the host. Each byte is widened before its shift: a uint8_t promotes to
// int, where a byte of 128 or more shifted by 24 would reach the sign bit.
uint32_t readU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

int32_t readI32(const uint8_t* at) { return static_cast<int32_t>(readU32(at)); }

// The caller makes sure that 2 * count bytes can be read. The low byte comes first, and the last
// cast restores the sign: FF FF is -1.
void readI16s(const uint8_t* at, std::vector<int16_t>& to, std::size_t count) {
    to.resize(count);
    for (std::size_t i = 0; i < count; i++)
        to[i] = static_cast<int16_t>(static_cast<uint16_t>(at[2 * i] | at[2 * i + 1] << 8));
}

// Entry n is what eight one-bit steps make of byte n, so that the checksum can advance a byte at a
// time. For n = 128 seven shifts leave 1, and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> CrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Two bytes for each input weight and hidden bias, then for each bucket 2 * hidden two-byte
// weights and a four-byte bias. 768 inputs, 32 hidden and 1 bucket make 49216 + 132 = 49348 bytes.
uint64_t payloadSizeFor(uint64_t inputs, uint64_t hidden, uint64_t buckets) {
    return (inputs * hidden + hidden) * 2 + buckets * (2 * hidden * 2 + 4);
}

// The header's fields, each within what the engine reads, and a payload size that fits the shape:
// that size, or refused.
bool judgeHeader(const uint8_t* data, uint64_t* payloadSize, std::string* why) {
    if (std::memcmp(data, "VLNN", 4) != 0) return refuse(why, "not a network file (no VLNN magic)");
    const uint32_t version = readU32(data + 4), inputs = readU32(data + 8), hidden = readU32(data + 12);
    const uint32_t outputs = readU32(data + 16), activation = readU32(data + 20);
    const int32_t qa = readI32(data + 24), qb = readI32(data + 28), scale = readI32(data + 32);
    const uint32_t payload = readU32(data + 36), reserved = readU32(data + 44);
    if (version != 1) return refuse(why, "network version " + std::to_string(version) + ", this engine reads 1");
    const bool knownInputs = inputs == NNUE_INPUTS || inputs == NNUE_INPUTS * NNUE_KING_BUCKETS;
    // The output layer's vector loops step by 8 or 16 units with no remainder loop, so they need a
    // width that is a multiple of both.
    if (!knownInputs || outputs < 1 || outputs > NNUE_MAX_BUCKETS || hidden < NNUE_MIN_HIDDEN ||
        hidden > NNUE_MAX_HIDDEN || hidden % 32 != 0)
        return refuse(why, "unsupported shape " + std::to_string(inputs) + " -> " + std::to_string(hidden) + "x2 -> " +
                               std::to_string(outputs));
    if (activation != NNUE_CRELU && activation != NNUE_SCRELU)
        return refuse(why, "unknown activation " + std::to_string(activation));
    if (qa <= 0 || qb <= 0 || scale <= 0) return refuse(why, "quantisation QA, QB and SCALE must be positive");
    if (reserved != 0) return refuse(why, "reserved header field is not 0");
    const uint64_t shapeSize = payloadSizeFor(inputs, hidden, outputs);
    if (payload != shapeSize)
        return refuse(why, "payload size " + std::to_string(payload) + " does not fit the shape (" +
                               std::to_string(shapeSize) + ")");
    *payloadSize = payload;
    return true;
}

}  // namespace

uint32_t networkChecksum(const uint8_t* data, std::size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; i++) c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool readNetwork(Network& net, const uint8_t* data, std::size_t size, std::string* why) {
    if (size < NNUE_HEADER_SIZE)
        return refuse(why, "too short for a network header (" + std::to_string(size) + " bytes)");
    uint64_t payloadSize = 0;
    if (!judgeHeader(data, &payloadSize, why)) return false;
    // An exact match, so that the offsets below stay inside data and trailing bytes are refused.
    if (size != NNUE_HEADER_SIZE + payloadSize)
        return refuse(why, "file size " + std::to_string(size) + ", the header implies " +
                               std::to_string(NNUE_HEADER_SIZE + payloadSize));
    const uint32_t inputs = readU32(data + 8), hidden = readU32(data + 12);
    const uint32_t outputs = readU32(data + 16), activation = readU32(data + 20);
    const int32_t qa = readI32(data + 24), qb = readI32(data + 28), scale = readI32(data + 32);
    const uint32_t crc = readU32(data + 40);
    const uint8_t* payload = data + NNUE_HEADER_SIZE;
    if (networkChecksum(payload, payloadSize) != crc) return refuse(why, "checksum mismatch");

    Network read;
    read.hidden = static_cast<int>(hidden);
    read.activation = static_cast<int>(activation);
    read.buckets = static_cast<int>(outputs);
    read.kingBuckets = static_cast<int>(inputs / NNUE_INPUTS);
    read.qa = qa, read.qb = qb, read.scale = scale;
    // An int16_t accumulator cannot exceed 32767, so the clamp stops there, while qa keeps its
    // full value for the scaling.
    read.clampHigh = static_cast<int16_t>(qa > 32767 ? 32767 : qa);
    const std::size_t h = hidden;
    readI16s(payload, read.w1, inputs * h);
    readI16s(payload + 2 * inputs * h, read.b1, h);
    const std::size_t b = outputs;
    // w1 and b1 together fill inputs + 1 rows of h values, and w2 fills 2 * b more before the
    // biases. With 768 inputs, h = 32 and b = 1 the four parts start at bytes 0, 49152, 49216 and
    // 49344.
    readI16s(payload + 2 * (inputs + 1) * h, read.w2, 2 * h * b);
    const uint8_t* biases = payload + 2 * (inputs + 1 + 2 * b) * h;
    for (std::size_t k = 0; k < b; k++) read.b2.push_back(readI32(biases + 4 * k));

    // The output sum stays in 32 bits whatever the order of summation: the bound is on the sum of
    // the absolute products, which holds every partial sum as well; for each bucket.
    constexpr uint64_t limit = 2147483647;
    const uint64_t q = static_cast<uint64_t>(qa);
    for (std::size_t k = 0; k < b; k++) {
        uint64_t sumAbs = 0;
        for (std::size_t i = 2 * h * k; i < 2 * h * (k + 1); i++)
            sumAbs += static_cast<uint64_t>(read.w2[i] < 0 ? -read.w2[i] : read.w2[i]);
        // Divides rather than multiplies, so that the test itself cannot overflow; a zero sum is
        // no divisor and cannot overflow either. With SCReLU and a QA of 255 the absolute weights
        // of a bucket may add up to 33025: 255 * 255 * 33025 = 2147450625 fits, one more does not.
        const bool overflows = sumAbs != 0 && (activation == NNUE_SCRELU ? q > limit / q / sumAbs : q > limit / sumAbs);
        if (overflows) return refuse(why, "output weights too large: the output sum could overflow");
    }

    net = std::move(read);
    return true;
}

bool loadNetworkFile(Network& net, const std::string& path, std::string* why) {
    // Through the checks every file named in an option passes: a pipe or a device is refused at
    // once, where reading it could wait for ever or never end.
    std::string reason;
    const FileHandle file = openRegularFile(path.c_str(), &reason);
    if (file == NO_FILE) return refuse(why, "cannot open " + path + " (" + reason + ")");
    // The header first: what it promises bounds what is read (a byte more, so that a longer file
    // is refused by its size), and a file that is no network is judged by 48 bytes.
    std::vector<uint8_t> bytes(NNUE_HEADER_SIZE);
    long long got = readFromFile(file, bytes.data(), bytes.size(), &reason);
    uint64_t payloadSize = 0;
    // No reason is asked for here: when the header is short or refused, the bytes read so far
    // still go to readNetwork, which judges them again and reports why.
    if (got == NNUE_HEADER_SIZE && judgeHeader(bytes.data(), &payloadSize, nullptr)) {
        bytes.resize(NNUE_HEADER_SIZE + payloadSize + 1);
        const long long more = readFromFile(file, bytes.data() + NNUE_HEADER_SIZE, payloadSize + 1, &reason);
        got = more < 0 ? more : got + more;
    }
    closeFile(file);
    if (got < 0) return refuse(why, "cannot read " + path + " (" + reason + ")");
    bytes.resize(static_cast<std::size_t>(got));
    return readNetwork(net, bytes.data(), bytes.size(), why);
}

bool loadDefaultNetwork(Network& net, std::string* why) {
    return readNetwork(net, DefaultNetworkData, DefaultNetworkSize, why);
}
