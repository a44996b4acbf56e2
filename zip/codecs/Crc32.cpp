#include "zip/codecs/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kp {

namespace {

// Sixteen tables let the bulk loop take sixteen bytes per step ("slicing by
// 16"): table k gives the effect of a byte followed by k zero bytes.
using TSlices = std::array<std::array<uint32_t, 256>, 16>;

constexpr TSlices MakeSlices() {
  TSlices t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (int k = 1; k < 16; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  return t;
}

constexpr TSlices Slices = MakeSlices();

}  // namespace

static_assert(std::endian::native == std::endian::little, "the sliced CRC loop reads words little-endian");

const uint32_t CRCTable[256] = {
#define ROW(i) Slices[0][i], Slices[0][i + 1], Slices[0][i + 2], Slices[0][i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),
    ROW16(96),  ROW16(112), ROW16(128), ROW16(144), ROW16(160), ROW16(176),
    ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

uint32_t UpdateCRCByTable(uint32_t Reg, const uint8_t* Buffer, size_t Count) {
  while (Count >= 16) {
    uint32_t w0, w1, w2, w3;
    std::memcpy(&w0, Buffer, 4);
    std::memcpy(&w1, Buffer + 4, 4);
    std::memcpy(&w2, Buffer + 8, 4);
    std::memcpy(&w3, Buffer + 12, 4);
    w0 ^= Reg;  // little-endian host: the register meets the first four bytes
    Reg = Slices[15][w0 & 0xFF] ^ Slices[14][(w0 >> 8) & 0xFF] ^ Slices[13][(w0 >> 16) & 0xFF] ^
          Slices[12][w0 >> 24] ^ Slices[11][w1 & 0xFF] ^ Slices[10][(w1 >> 8) & 0xFF] ^
          Slices[9][(w1 >> 16) & 0xFF] ^ Slices[8][w1 >> 24] ^ Slices[7][w2 & 0xFF] ^
          Slices[6][(w2 >> 8) & 0xFF] ^ Slices[5][(w2 >> 16) & 0xFF] ^ Slices[4][w2 >> 24] ^
          Slices[3][w3 & 0xFF] ^ Slices[2][(w3 >> 8) & 0xFF] ^ Slices[1][(w3 >> 16) & 0xFF] ^
          Slices[0][w3 >> 24];
    Buffer += 16;
    Count -= 16;
  }
  while (Count--) Reg = CRCStep(Reg, *Buffer++);
  return Reg;
}

// CRC by carry-less multiplication (Intel's white paper on CRC computation with
// PCLMULQDQ). The register is the remainder of the message times x^32 modulo
// the polynomial P, so any shorter message with the same remainder modulo P
// has the same CRC (from a zero register). Sixteen bytes followed by n more
// bytes are A(x) * x^(8n) + rest: A is replaced by two products with
// x^k mod P, a 96-bit value that folds into the following sixteen bytes. Four
// such 128-bit lanes run side by side over 64 bytes a step (eight over 128
// bytes where the processor multiplies in 256-bit registers, in half the
// time); at the end they fold into one, whose sixteen bytes go through the
// table.
//
// Bit order: the ZIP CRC is reflected, the first bit of a byte is its lowest
// and the highest power of x. In a 128-bit lane bit i stands for x^(127 - i);
// the low 64 bits hold the high powers. A carry-less product of two 64-bit
// halves held that way lands one power of x low, which the constants make up:
// they are x^(k - 1) mod P.
namespace {

// x^N mod P, reflected like the register (bit i stands for x^(31 - i)).
constexpr uint32_t XPowerModP(unsigned N) {
  uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < N; ++i) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}

// The constant for a 64-bit half that stands N bits ahead of where it folds
// to, placed in a 64-bit half (bit i stands for x^(63 - i)).
constexpr uint64_t FoldConstant(unsigned N) {
  return uint64_t{XPowerModP(N - 1)} << 32;
}

}  // namespace

#if defined(__x86_64__)

bool CarryLessMultiplyAvailable() {
  static const bool available =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return available;
}

namespace {

// The low half of a lane folds over 128 + 64 bits, the high half over 128.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i Lane, __m128i Constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(Lane, Constants, 0x00),
                       _mm_clmulepi64_si128(Lane, Constants, 0x11));
}

// The constants that fold a lane N bits on: its high half over N, its low half over N + 64.
template <unsigned N>
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldBy() {
  constexpr uint64_t high = FoldConstant(N), low = FoldConstant(N + 64);
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// The one lane left folds over the whole sixteen-byte blocks that remain; its
// own sixteen bytes and the last few go through the table.
__attribute__((target("pclmul,sse4.1"))) uint32_t FinishLane(__m128i Lane, const uint8_t* Buffer, size_t Count) {
  const __m128i by128 = FoldBy<128>();
  for (; Count >= 16; Buffer += 16, Count -= 16) Lane = _mm_xor_si128(Fold(Lane, by128), Load(Buffer));
  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), Lane);
  return UpdateCRCByTable(UpdateCRCByTable(0, rest, 16), Buffer, Count);
}

}  // namespace

__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateCRCByCarryLess(uint32_t Reg,
                                                                       const uint8_t* Buffer,
                                                                       size_t Count) {
  if (Count < 64) return UpdateCRCByTable(Reg, Buffer, Count);
  // The register meets the first four bytes; from then on it is zero.
  const __m128i by512 = FoldBy<512>();
  const __m128i by128 = FoldBy<128>();
  __m128i a = _mm_xor_si128(Load(Buffer), _mm_cvtsi32_si128(static_cast<int>(Reg)));
  __m128i b = Load(Buffer + 16);
  __m128i c = Load(Buffer + 32);
  __m128i d = Load(Buffer + 48);
  Buffer += 64;
  Count -= 64;
  for (; Count >= 64; Buffer += 64, Count -= 64) {
    a = _mm_xor_si128(Fold(a, by512), Load(Buffer));
    b = _mm_xor_si128(Fold(b, by512), Load(Buffer + 16));
    c = _mm_xor_si128(Fold(c, by512), Load(Buffer + 32));
    d = _mm_xor_si128(Fold(d, by512), Load(Buffer + 48));
  }
  b = _mm_xor_si128(Fold(a, by128), b);
  c = _mm_xor_si128(Fold(b, by128), c);
  d = _mm_xor_si128(Fold(c, by128), d);
  return FinishLane(d, Buffer, Count);
}

bool WideCarryLessMultiplyAvailable() {
  static const bool available = __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2") &&
                                CarryLessMultiplyAvailable();
  return available;
}

namespace {

// The same folds two lanes at a time, one in each half of a 256-bit register.
__attribute__((target("avx2,vpclmulqdq"))) inline __m256i Fold(__m256i Lanes, __m256i Constants) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(Lanes, Constants, 0x00),
                          _mm256_clmulepi64_epi128(Lanes, Constants, 0x11));
}

__attribute__((target("avx2,vpclmulqdq"))) inline __m256i Load256(const uint8_t* P) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

}  // namespace

// Eight lanes over 128 bytes a step, two to a register; at the end the
// registers fold into one as UpdateCRCByCarryLess folds its lanes, and its
// two lanes into one.
__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) uint32_t UpdateCRCByWideCarryLess(
    uint32_t Reg, const uint8_t* Buffer, size_t Count) {
  if (Count < 256) return UpdateCRCByCarryLess(Reg, Buffer, Count);
  const __m256i by1024 = _mm256_broadcastsi128_si256(FoldBy<1024>());
  const __m256i by256 = _mm256_broadcastsi128_si256(FoldBy<256>());
  __m256i a = _mm256_xor_si256(Load256(Buffer), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(Reg))));
  __m256i b = Load256(Buffer + 32);
  __m256i c = Load256(Buffer + 64);
  __m256i d = Load256(Buffer + 96);
  Buffer += 128;
  Count -= 128;
  for (; Count >= 128; Buffer += 128, Count -= 128) {
    a = _mm256_xor_si256(Fold(a, by1024), Load256(Buffer));
    b = _mm256_xor_si256(Fold(b, by1024), Load256(Buffer + 32));
    c = _mm256_xor_si256(Fold(c, by1024), Load256(Buffer + 64));
    d = _mm256_xor_si256(Fold(d, by1024), Load256(Buffer + 96));
  }
  b = _mm256_xor_si256(Fold(a, by256), b);
  c = _mm256_xor_si256(Fold(b, by256), c);
  d = _mm256_xor_si256(Fold(c, by256), d);
  const __m128i last = _mm_xor_si128(Fold(_mm256_castsi256_si128(d), FoldBy<128>()), _mm256_extracti128_si256(d, 1));
  return FinishLane(last, Buffer, Count);
}

#else

bool CarryLessMultiplyAvailable() {
  return false;
}

bool WideCarryLessMultiplyAvailable() {
  return false;
}

uint32_t UpdateCRCByWideCarryLess(uint32_t Reg, const uint8_t* Buffer, size_t Count) {
  return UpdateCRCByTable(Reg, Buffer, Count);
}

uint32_t UpdateCRCByCarryLess(uint32_t Reg, const uint8_t* Buffer, size_t Count) {
  return UpdateCRCByTable(Reg, Buffer, Count);
}

#endif

uint32_t UpdateCRC(uint32_t Reg, const uint8_t* Buffer, size_t Count) {
  if (Count >= 256 && WideCarryLessMultiplyAvailable()) return UpdateCRCByWideCarryLess(Reg, Buffer, Count);
  if (Count >= 64 && CarryLessMultiplyAvailable()) return UpdateCRCByCarryLess(Reg, Buffer, Count);
  return UpdateCRCByTable(Reg, Buffer, Count);
}

}  // namespace kp
