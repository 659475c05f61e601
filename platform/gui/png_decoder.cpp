/*
 * Turns a PNG held in memory into rows of 0x00RRGGBB pixels, accepting 8-bit non-interlaced RGB
 * and RGBA only. decodePng walks the chunks, joins the image data and gives it to an Inflater,
 * whose output must be exactly one filter byte plus one line of bytes per row. The row filters are
 * then undone from top to bottom, since a row may be predicted from the restored row above. Within
 * the Inflater all block types share one bit reader and one output vector, and the first malformed
 * or missing input ends the decoding with false.
 */
#include "platform/gui/png_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Widened before shifting, since a first byte of 0x80 or more would not fit a signed int when
// shifted by 24. Bytes 0, 0, 1, 2 give 258.
std::uint32_t readBe32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Deflate (a zlib stream's body) into out, which must come out exactly expected bytes long.
class Inflater {
public:
    // Keeps the data pointer and a reference to the output, so both must outlive the Inflater.
    Inflater(const unsigned char* data, std::size_t size, std::vector<unsigned char>& output)
        : in(data), inSize(size), out(output) {}

    // Every writer checks its output against limit first, so out.size() never passes it and limit
    // - out.size() cannot wrap. Too long a stream fails inside a block, too short a one at the
    // final comparison.
    bool run(std::size_t expected) {
        limit = expected;
        out.clear();
        out.reserve(expected);
        bool last = false;
        while (!last) {
            // The lowest bit marks the last block and the two above give its type: 5 (binary 101)
            // is a last block of type 2. Type 3 is refused.
            int header = bits(3);
            if (header < 0)
                return false;
            last = header & 1;
            int type = header >> 1;
            bool ok = type == 0   ? stored()
                      : type == 1 ? fixedBlock()
                      : type == 2 ? dynamicBlock()
                                  : false;
            if (!ok || out.size() > expected)
                return false;
        }
        return out.size() == expected;
    }

private:
    // Codes up to kFastBits long are found with one look-up of the next kFastBits bits; longer
    // ones (rare) bit by bit through the canonical counts.
    static constexpr int kFastBits = 10;
    struct Huffman {
        // count[0] holds the symbols without a code. A fast entry of 0 cannot be mistaken for a
        // code, because a stored length is at least 1. The largest entry, 287 << 4 | 10 = 4602,
        // fits 16 bits.
        short count[16];   // codes of each length
        short symbol[320]; // symbols ordered by code
        // By the next kFastBits bits of the stream: symbol << 4 | code length, 0 for a longer code.
        std::uint16_t fast[1 << kFastBits];
    };

    // The next n bits without taking them, fewer (zero above) at the end of the input.
    std::uint32_t peek(int n) {
        // Callers ask for at most 13 bits, so the buffer never holds more than 20 and a new byte
        // always fits its 32.
        while (bitCount < n && position < inSize) {
            bitBuffer |= std::uint32_t(in[position++]) << bitCount;
            bitCount += 8;
        }
        return bitBuffer & ((1u << n) - 1);
    }

    // Takes n bits, the first one read being the lowest, or returns -1 when the input runs out.
    // bits(0) reads nothing and returns 0, which the length and distance symbols without extra
    // bits rely on.
    int bits(int n) {
        while (bitCount < n) {
            if (position >= inSize)
                return -1;
            bitBuffer |= std::uint32_t(in[position++]) << bitCount;
            bitCount += 8;
        }
        int v = int(bitBuffer & ((1u << n) - 1));
        bitBuffer >>= n;
        bitCount -= n;
        return v;
    }

    bool stored() {
        // To the next byte boundary: whole bytes a look-ahead took go back to the input.
        position -= std::size_t(bitCount / 8);
        // With 13 bits buffered, one whole byte has gone back and the other 5 bits are padding to
        // drop.
        bitBuffer = 0;
        bitCount = 0;
        if (inSize - position < 4)
            return false;
        // Both fields are low byte first, and the second is the first with its bits inverted: a
        // length of 5 comes with 0xfffa.
        unsigned length = in[position] | (in[position + 1] << 8);
        unsigned complement = in[position + 2] | (in[position + 3] << 8);
        position += 4;
        if (length != (~complement & 0xffff) || inSize - position < length ||
            length > limit - out.size())
            return false;
        out.insert(out.end(), in + position, in + position + length);
        position += length;
        return true;
    }

    // False for an over-subscribed set of lengths; an incomplete one is allowed (a single
    // distance code is legal).
    static bool build(Huffman& h, const unsigned char* lengths, int n) {
        std::memset(h.count, 0, sizeof h.count);
        for (int i = 0; i < n; ++i)
            ++h.count[lengths[i]];
        // Codes still free at this length; each further bit doubles them. Two codes of length 1
        // leave 2 - 2 = 0, so a single longer code makes it negative.
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = (left << 1) - h.count[len];
            if (left < 0)
                return false;
        }
        // A counting sort by code length that keeps equal lengths in symbol order, as canonical
        // codes require. Lengths {2, 1, 2} give offsets 0 and 1 for lengths 1 and 2, and the
        // symbol order 1, 0, 2.
        short offsets[16];
        offsets[1] = 0;
        for (int len = 1; len < 15; ++len)
            offsets[len + 1] = short(offsets[len] + h.count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i])
                h.symbol[offsets[lengths[i]]++] = short(i);
        // Codes are packed from their top bit, into a stream read from the lowest bit: each
        // short code fills every table slot whose low bits are its reversed code.
        std::memset(h.fast, 0, sizeof h.fast);
        // Codes count upwards within a length and gain a zero bit on moving to the next: the
        // symbols 1, 0, 2 of lengths 1, 2, 2 get 0, 10 and 11. Codes too long for the table still
        // advance index and code, and their slots stay 0.
        int code = 0;
        for (int len = 1, index = 0; len < 16; ++len) {
            for (int k = 0; k < h.count[len]; ++k, ++index, ++code) {
                if (len > kFastBits)
                    continue;
                // Code 10 of length 2 reverses to 01, so it fills slots 1, 5, 9 and so on: 256 of
                // the 1024, whatever bits follow the code.
                int reversed = 0;
                for (int b = 0; b < len; ++b)
                    reversed |= ((code >> b) & 1) << (len - 1 - b);
                for (int slot = reversed; slot < (1 << kFastBits); slot += 1 << len)
                    h.fast[slot] = std::uint16_t(h.symbol[index] << 4 | len);
            }
            code <<= 1;
        }
        return true;
    }

    // Returns the next symbol, or -1 when the input ends or the bits match no code. The look-up
    // only peeks; just the code's own length is then taken from the buffer.
    int decode(const Huffman& h) {
        const std::uint16_t entry = h.fast[peek(kFastBits)];
        if (entry != 0) {
            const int length = entry & 15;
            if (length > bitCount)
                return -1; // the input ended inside the code
            bitBuffer >>= length;
            bitCount -= length;
            return entry >> 4;
        }
        // The peek took nothing, so this starts again at the code's first bit. first is the lowest
        // code of the current length and index its place in symbol. With codes 0, 10, 11, the bits
        // 1, 1 pass length 1 (first becomes 2, index 1), then code 3 gives symbol[1 + (3 - 2)].
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            int bit = bits(1);
            if (bit < 0)
                return -1;
            code |= bit;
            int count = h.count[len];
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    // Decodes symbols up to the end-of-block symbol 256. Those below it are literal bytes; those
    // above start a copy of earlier output. Symbol 265 is entry 8: base 11 with one extra bit, so
    // a length of 11 or 12.
    bool codes(const Huffman& lengthCodes, const Huffman& distanceCodes) {
        static const short lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const short distanceBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const short distanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengthCodes);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                if (out.size() >= limit)
                    return false;
                out.push_back(static_cast<unsigned char>(symbol));
            } else if (symbol == 256) {
                return true;
            } else {
                symbol -= 257;
                // The fixed code also assigns codes to 286 and 287, which have no entry in the
                // length tables.
                if (symbol >= 29)
                    return false;
                // The stream order is length extra bits, distance code, distance extra bits, so
                // these reads must not be swapped.
                int extra = bits(lengthExtra[symbol]);
                int d = decode(distanceCodes);
                if (extra < 0 || d < 0 || d >= 30)
                    return false;
                int dExtra = bits(distanceExtra[d]);
                if (dExtra < 0)
                    return false;
                std::size_t length = std::size_t(lengthBase[symbol] + extra);
                std::size_t distance = std::size_t(distanceBase[d] + dExtra);
                // A copy may reach back no further than the first byte of output, across block
                // borders too.
                if (distance > out.size() || length > limit - out.size())
                    return false;
                std::size_t at = out.size();
                out.resize(at + length);
                // Taken after the resize, which may move the storage. A distance of 1 with length
                // 5 repeats the last byte five times, which needs this forward copy byte by byte.
                unsigned char* to = out.data() + at;
                const unsigned char* from = to - distance;
                for (std::size_t i = 0; i < length; ++i)
                    to[i] = from[i]; // overlapping on purpose when the distance is short
            }
        }
    }

    // Uses the code lengths that deflate lays down, so the stream carries no tables. Neither set
    // is over-subscribed, so build cannot fail here. Only 30 of the 32 five-bit distance codes are
    // assigned; decode returns -1 for the other two.
    bool fixedBlock() {
        unsigned char lengths[320];
        int i = 0;
        for (; i < 144; ++i)
            lengths[i] = 8;
        for (; i < 256; ++i)
            lengths[i] = 9;
        for (; i < 280; ++i)
            lengths[i] = 7;
        for (; i < 288; ++i)
            lengths[i] = 8;
        Huffman lengthCodes, distanceCodes;
        build(lengthCodes, lengths, 288);
        for (i = 0; i < 30; ++i)
            lengths[i] = 5;
        build(distanceCodes, lengths, 30);
        return codes(lengthCodes, distanceCodes);
    }

    // The tables are themselves compressed: a small code is read first, and it decodes the
    // run-length coded lengths of the two codes the data uses.
    bool dynamicBlock() {
        static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
        // The initialisers run from left to right, which is the order of the fields in the stream.
        int nLength = bits(5), nDistance = bits(5), nCode = bits(4);
        if (nLength < 0 || nDistance < 0 || nCode < 0)
            return false;
        nLength += 257;
        nDistance += 1;
        nCode += 4;
        if (nLength > 286 || nDistance > 30)
            return false;
        // Lengths not sent must read as 0, meaning no code. The array is reused for the final
        // lengths, at most 286 + 30 = 316, once codeCodes has been built.
        unsigned char lengths[320] = {};
        for (int i = 0; i < nCode; ++i) {
            int v = bits(3);
            if (v < 0)
                return false;
            lengths[order[i]] = static_cast<unsigned char>(v);
        }
        Huffman codeCodes;
        if (!build(codeCodes, lengths, 19))
            return false;
        // Literal and distance lengths form one sequence, so a repeat may run from the first set
        // into the second.
        int index = 0;
        while (index < nLength + nDistance) {
            int symbol = decode(codeCodes);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<unsigned char>(symbol);
                continue;
            }
            int repeat = 0;
            unsigned char value = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
            // 11 to 138 zeros.
            if (symbol == 16) {
                if (index == 0)
                    return false;
                value = lengths[index - 1];
                repeat = bits(2);
                repeat = repeat < 0 ? -1 : 3 + repeat;
            } else if (symbol == 17) {
                repeat = bits(3);
                repeat = repeat < 0 ? -1 : 3 + repeat;
            } else {
                repeat = bits(7);
                repeat = repeat < 0 ? -1 : 11 + repeat;
            }
            if (repeat < 0 || index + repeat > nLength + nDistance)
                return false;
            while (repeat--)
                lengths[index++] = value;
        }
        // Without a code for symbol 256 the block could never end.
        if (lengths[256] == 0)
            return false;
        Huffman lengthCodes, distanceCodes;
        if (!build(lengthCodes, lengths, nLength) ||
            !build(distanceCodes, lengths + nLength, nDistance))
            return false;
        return codes(lengthCodes, distanceCodes);
    }

    const unsigned char* in;
    std::size_t inSize;
    std::size_t position = 0;
    std::size_t limit = 0;
    // Holds the bitCount bits loaded but not yet taken, next bit lowest, with zeros above them;
    // position is already past their bytes.
    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    std::vector<unsigned char>& out;
};

// Picks whichever of left (a), above (b) and above left (c) is nearest to a + b - c; ties go to a,
// then b. For 10, 20, 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20.
inline int paeth(int a, int b, int c) {
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    int nearerOfBC = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : nearerOfBC;
}

} // namespace

bool isPng(const unsigned char* data, std::size_t size) {
    return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// The results are written only on success; after false, width, height and pixels are as the caller
// left them. maxDimension limits each side before any pixel buffer is sized.
bool decodePng(const unsigned char* data, std::size_t size, int maxDimension, int& width,
               int& height, std::vector<CPixel>& pixels) {
    if (!isPng(data, size))
        return false;
    std::size_t position = 8;
    std::int64_t w = 0, h = 0;
    int channels = 0;
    std::vector<unsigned char> compressed;
    bool ended = false;
    // A chunk takes 12 bytes besides its body: length, type and a checksum that is stepped over.
    // The length check below keeps position within size, so the subtraction cannot wrap.
    while (!ended && size - position >= 12) {
        std::uint32_t length = readBe32(data + position);
        const unsigned char* type = data + position + 4;
        const unsigned char* body = data + position + 8;
        if (length > size - position - 12)
            return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length < 13)
                return false;
            w = readBe32(body);
            h = readBe32(body + 4);
            int depth = body[8], colourType = body[9], interlace = body[12];
            if (depth != 8 || interlace != 0 || body[10] != 0 || body[11] != 0)
                return false;
            // Any other colour type leaves 0 channels and is refused after the loop.
            channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The bodies make up one zlib stream that may be split at any byte, so they are joined
            // before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        position += 12 + std::size_t(length);
    }
    if (!ended || channels == 0 || w <= 0 || h <= 0 || w > maxDimension || h > maxDimension)
        return false;
    // The zlib wrapper: method 8, no preset dictionary; the trailing checksum is not needed to
    // find damage that matters here, since the sizes must come out exact.
    if (compressed.size() < 6 || (compressed[0] & 15) != 8 || (compressed[1] & 0x20) ||
        ((compressed[0] << 8) | compressed[1]) % 31 != 0)
        return false;
    // Bytes in a row without its filter byte: a 2 by 2 RGB image has a stride of 6 and inflates to
    // (6 + 1) * 2 = 14 bytes.
    std::size_t stride = std::size_t(w) * std::size_t(channels);
    std::vector<unsigned char> raw;
    Inflater inflater(compressed.data() + 2, compressed.size() - 2, raw);
    if (!inflater.run((stride + 1) * std::size_t(h)))
        return false;

    std::vector<CPixel> result(std::size_t(w) * std::size_t(h));
    // The row above the first one counts as zeros.
    std::vector<unsigned char> previous(stride, 0);
    for (std::int64_t y = 0; y < h; ++y) {
        unsigned char* row = raw.data() + std::size_t(y) * (stride + 1);
        const int filter = row[0];
        unsigned char* line = row + 1;
        const unsigned char* up = previous.data();
        const std::size_t c = std::size_t(channels);
        switch (filter) {
        case 0:
            break;
        case 1:
            // Starts at the second pixel, since the first has only zeros to its left. line[i - c]
            // is the same channel one pixel back, already restored. Sums wrap at 256: 200 + 100
            // gives 44.
            for (std::size_t i = c; i < stride; ++i)
                line[i] = static_cast<unsigned char>(line[i] + line[i - c]);
            break;
        case 2:
            for (std::size_t i = 0; i < stride; ++i)
                line[i] = static_cast<unsigned char>(line[i] + up[i]);
            break;
        case 3:
            // The average is taken in int, so 255 and 255 give 255 before the sum wraps.
            for (std::size_t i = 0; i < stride; ++i)
                line[i] =
                    static_cast<unsigned char>(line[i] + ((i >= c ? line[i - c] : 0) + up[i]) / 2);
            break;
        case 4:
            // The first pixel's left neighbours are zero, where the predictor is the one above.
            for (std::size_t i = 0; i < c && i < stride; ++i)
                line[i] = static_cast<unsigned char>(line[i] + up[i]);
            for (std::size_t i = c; i < stride; ++i)
                line[i] =
                    static_cast<unsigned char>(line[i] + paeth(line[i - c], up[i], up[i - c]));
            break;
        default:
            return false;
        }
        CPixel* out = result.data() + std::size_t(y) * std::size_t(w);
        for (std::int64_t x = 0; x < w; ++x) {
            const unsigned char* p = line + std::size_t(x) * std::size_t(channels);
            // A fourth channel, when there is one, is dropped without blending.
            out[x] = (CPixel(p[0]) << 16) | (CPixel(p[1]) << 8) | CPixel(p[2]);
        }
        // Must follow the filter step, because the next row is predicted from restored bytes.
        std::memcpy(previous.data(), line, stride);
    }
    width = int(w);
    height = int(h);
    pixels.swap(result);
    return true;
}

} // namespace gui
