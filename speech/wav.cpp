/*
 * Turns raw speech audio into WAV images. WavHeader writes the 44-byte RIFF header while the size
 * fits in its 32-bit fields and otherwise hands off to Rf64Header; both write the same format
 * chunk through the little-endian writers. ToWav uses only the 44-byte form: it throws
 * std::length_error for audio that is too long instead of falling back to RF64.
 */
#include "speech/wav.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "vemora_speech.h"

namespace vemora {

namespace {

constexpr std::uint32_t kSampleRate = TTS_SAMPLE_RATE;  // the speech library's raw audio
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
// The RIFF size counts every byte after its own first 8: "WAVE" (4) + format chunk (8 + 16) + data
// chunk header (8) = 36, so the whole header is 36 + 8 = 44 bytes.
constexpr std::uint32_t kRiffSizeBeyondData = 36;

void putText(std::vector<std::byte>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::byte>(c));
}

// Writes the `width` lowest bytes, least significant first: 0x12345678 at width 4 becomes 78 56 34
// 12.
void putLittleEndian(std::vector<std::byte>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFFu));
}

void put16(std::vector<std::byte>& out, std::uint16_t value) { putLittleEndian(out, value, 2); }
void put32(std::vector<std::byte>& out, std::uint32_t value) { putLittleEndian(out, value, 4); }

}  // namespace

// Ties the header's public limit to the 36 used here, so the two cannot drift apart.
static_assert(kWavMostDataBytes == std::uint64_t{UINT32_MAX} - kRiffSizeBeyondData);

bool WavSizeFits(std::uint64_t dataBytes) { return dataBytes <= kWavMostDataBytes; }

namespace {

// Writes the low word, then the high word, which gives the 64-bit value in little-endian order.
void put64(std::vector<std::byte>& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

void putFormatChunk(std::vector<std::byte>& out) {
  putText(out, "fmt ");
  put32(out, 16);  // size of the format chunk
  put16(out, 1);   // PCM
  put16(out, kChannels);
  put32(out, kSampleRate);
  // For mono 16-bit audio this is 2 bytes per sample times the sample rate; the frame size below
  // is fixed at 2 for the same reason.
  put32(out, kChannels * kSampleRate * kBitsPerSample / 8);  // bytes per second
  put16(out, 2);                                             // bytes per sample frame
  put16(out, kBitsPerSample);
}

}  // namespace

std::vector<std::byte> WavHeader(std::uint64_t dataBytes) {
  std::vector<std::byte> header;
  if (WavSizeFits(dataBytes)) {
    // The cast cannot lose bits, because a size that fits is at most UINT32_MAX - 36, and so
    // dataSize + 36 cannot wrap either.
    const auto dataSize = static_cast<std::uint32_t>(dataBytes);
    header.reserve(kWavHeaderSize);
    putText(header, "RIFF");
    put32(header, dataSize + kRiffSizeBeyondData);
    putText(header, "WAVE");
    putFormatChunk(header);
    putText(header, "data");
    put32(header, dataSize);
    return header;
  }
  return Rf64Header(dataBytes);
}

std::vector<std::byte> Rf64Header(std::uint64_t dataBytes) {
  std::vector<std::byte> header;
  // RF64 (EBU Tech 3306): the 32-bit sizes are all ones and the real ones
  // stand in the ds64 chunk that follows "WAVE".
  constexpr std::uint32_t kDs64Size = 28;
  // Everything after the first 8 bytes except the audio: "WAVE" 4 + ds64 36 + fmt 24 + data header
  // 8 = 72, which is the 80-byte header minus 8.
  constexpr std::uint64_t kRiffBeyondData = 4 + (8 + kDs64Size) + (8 + 16) + 8;
  putText(header, "RF64");
  put32(header, UINT32_MAX);
  putText(header, "WAVE");
  putText(header, "ds64");
  put32(header, kDs64Size);
  put64(header, dataBytes + kRiffBeyondData);       // RIFF size
  put64(header, dataBytes);                         // data size
  // Mono 16-bit, so 2 bytes make one frame: 10 bytes are 5 frames.
  put64(header, dataBytes / (kBitsPerSample / 8));  // sample frames
  put32(header, 0);                                 // no further size table
  putFormatChunk(header);
  putText(header, "data");
  // All ones tells a reader to take the data size from ds64.
  put32(header, UINT32_MAX);
  return header;
}

std::vector<std::byte> ToWav(std::span<const std::byte> audio) {
  // Checked before WavHeader is called, so ToWav never produces the RF64 form.
  if (!WavSizeFits(audio.size())) {
    throw std::length_error("audio of " + std::to_string(audio.size()) +
                            " bytes is too long for a WAV header (at most " +
                            std::to_string(kWavMostDataBytes) + " bytes)");
  }
  std::vector<std::byte> image = WavHeader(audio.size());
  // Reserves the whole image, so the insert grows the vector at most once.
  image.reserve(kWavHeaderSize + audio.size());
  image.insert(image.end(), audio.begin(), audio.end());
  return image;
}

}  // namespace vemora
