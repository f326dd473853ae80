// The RC4 stream cipher: key schedule and keystream.
#pragma once

#include <cstddef>
#include <cstdint>

struct RC4State {
    unsigned char S[256];
    uint32_t i = 0;
    uint32_t j = 0;
};

// Runs the key schedule over key (1 to 256 bytes) and starts the keystream at i = j = 0.
void RC4KeySchedule(RC4State& state, const unsigned char* key, size_t keyLength);

// XORs the next length keystream bytes over input into output (they may be the same buffer).
void RC4Crypt(RC4State& state, const unsigned char* input, unsigned char* output, size_t length);
