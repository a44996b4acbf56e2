#include "zip/codecs/Crypt.h"

#include <array>
#include <cstddef>
#include <utility>

#include "zip/codecs/Crc32.h"

namespace kp {

void TZipKeys::InitKeys(std::string_view Password) {
  Keys[0] = 0x12345678u;
  Keys[1] = 0x23456789u;
  Keys[2] = 0x34567890u;
  for (char c : Password) UpdateKeys(static_cast<uint8_t>(c));
}

void TZipKeys::UpdateKeys(uint8_t Plain) {
  Keys[0] = CRCStep(Keys[0], Plain);
  Keys[1] = (Keys[1] + (Keys[0] & 0xFF)) * 134775813u + 1;
  Keys[2] = CRCStep(Keys[2], static_cast<uint8_t>(Keys[1] >> 24));
}

namespace {

// The CRC table with bit 1 of each entry cleared: the keystream takes the
// third key with bit 1 set, which the lookup below then gives ready.
const std::array<uint32_t, 256> CRCTableBit1Clear = [] {
  std::array<uint32_t, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = CRCTable[i] & ~uint32_t{2};
  return table;
}();

// The steps of one byte of one stream, shared by DecryptBuffer and the lanes.
// Each byte waits for the one before it, so a stream is as fast as its chain
// of dependent steps is short. The CRC table is linear (the entry of a ^ b is
// the entries of a and b xor-ed), so each key's CRC step splits into a part
// ready early (the key's own bytes, and for the first key the ciphertext
// byte) and one lookup of the byte that comes last: the keystream byte for
// the first key, the second key's top byte for the third. The third key's
// bit-1-set form and that plus one, all the keystream needs, come straight
// out of that lookup; bits 8 to 15 of their product depend only on their low
// 16 bits, so it needs no mask. The second key's product is split so that
// its larger half is ready before the plaintext byte is.
struct TStream {
  uint32_t k0 = 0, k1 = 0, k2 = 0, t = 0, t1 = 0;
  void Load(const TZipKeys& Keys) {
    k0 = Keys.Keys[0];
    k1 = Keys.Keys[1];
    k2 = Keys.Keys[2];
    t = k2 | 2;
    t1 = t ^ 1;
  }
  void Save(TZipKeys& Keys) const {
    Keys.Keys[0] = k0;
    Keys.Keys[1] = k1;
    Keys.Keys[2] = k2;
  }
  void Step(uint8_t& Byte) {
    const uint8_t cipher = Byte;
    const uint32_t stream = ((t * t1) >> 8) & 0xFF;
    Byte = static_cast<uint8_t>(cipher ^ stream);
    uint32_t early0 = CRCTable[(k0 ^ cipher) & 0xFF] ^ (k0 >> 8);
    uint32_t k1Ahead = k1 * 134775813u + 1;
    uint32_t early2 = CRCTable[k2 & 0xFF] ^ (k2 >> 8);
    // Kept as they are: folded into the chain by the compiler, each would
    // cost a step there.
    asm("" : "+r"(early0), "+r"(k1Ahead), "+r"(early2));
    uint32_t early2Set = early2 | 2, early2SetPlus = early2Set ^ 1;
    asm("" : "+r"(early2Set), "+r"(early2SetPlus));
    k0 = early0 ^ CRCTable[stream];
    k1 = k1Ahead + (k0 & 0xFF) * 134775813u;
    const uint32_t top = k1 >> 24;
    k2 = early2 ^ CRCTable[top];
    t = early2Set ^ CRCTableBit1Clear[top];
    t1 = early2SetPlus ^ CRCTableBit1Clear[top];
  }
};

// Lanes streams byte by byte side by side. The lanes are spelled out (a
// fold over constant indices, not a loop) so that the compiler keeps each
// lane's keys in registers, or for four some of them a load away, off the
// chains.
template <size_t... Lane>
void DecryptSideBySide(TZipKeys* const Keys[], uint8_t* const Buffers[], uint32_t Count,
                       std::index_sequence<Lane...>) {
  TStream s[sizeof...(Lane)];
  (s[Lane].Load(*Keys[Lane]), ...);
  uint8_t* const b[] = {Buffers[Lane]...};
  for (uint32_t i = 0; i < Count; ++i) (s[Lane].Step(b[Lane][i]), ...);
  (s[Lane].Save(*Keys[Lane]), ...);
}

template <size_t Lanes>
void DecryptSideBySide(TZipKeys* const Keys[], uint8_t* const Buffers[], uint32_t Count) {
  DecryptSideBySide(Keys, Buffers, Count, std::make_index_sequence<Lanes>());
}

}  // namespace

void TZipKeys::DecryptBuffer(uint8_t* Buffer, uint32_t Count) {
  TZipKeys* keys[] = {this};
  DecryptSideBySide<1>(keys, &Buffer, Count);
}

void DecryptLanes(TZipKeys* const Keys[], uint8_t* const Buffers[], int Lanes, uint32_t Count) {
  switch (Lanes) {
    case 1: DecryptSideBySide<1>(Keys, Buffers, Count); break;
    case 2: DecryptSideBySide<2>(Keys, Buffers, Count); break;
    case 3: DecryptSideBySide<3>(Keys, Buffers, Count); break;
    case 4: DecryptSideBySide<4>(Keys, Buffers, Count); break;
    default: break;
  }
}

uint8_t DecryptHeaderBytes(TZipKeys& Keys, std::string_view Password,
                           uint8_t (&Header)[EncryptionHeaderSize]) {
  Keys.InitKeys(Password);
  Keys.DecryptBuffer(Header, EncryptionHeaderSize);
  return Header[EncryptionHeaderSize - 1];
}

}  // namespace kp
