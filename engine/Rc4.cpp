// RC4: the key-scheduling algorithm and the pseudo-random generation algorithm.
#include "engine/Rc4.h"

#include <utility>

// Fills S with 0..255, then permutes it by the key; RC4Crypt continues the keystream from the i, j
// and S that it stores back, so the schedule must run first and successive calls must come in
// order.
void RC4KeySchedule(RC4State& state, const unsigned char* key, size_t keyLength) {
    for (int n = 0; n < 256; ++n) state.S[n] = static_cast<unsigned char>(n);
    unsigned j = 0;
    for (int n = 0; n < 256; ++n) {
        // The key repeats over the 256 steps: with a 5-byte key, n = 7 uses key[2].
        j = (j + state.S[n] + key[static_cast<size_t>(n) % keyLength]) & 0xFF;
        std::swap(state.S[n], state.S[j]);
    }
    state.i = 0;
    state.j = 0;
}

void RC4Crypt(RC4State& state, const unsigned char* input, unsigned char* output, size_t length) {
    uint32_t i = state.i, j = state.j;
    unsigned char* S = state.S;
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + S[i]) & 0xFF;
        std::swap(S[i], S[j]);
        output[n] = static_cast<unsigned char>(input[n] ^ S[(S[i] + S[j]) & 0xFF]);
    }
    // Saved so that the next call's first byte follows this call's last.
    state.i = i;
    state.j = j;
}
