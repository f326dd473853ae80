// Throughput of the security handler's primitives and of stream decryption:
// MD5 and RC4 over a large buffer, and DecryptStreamData over stream-sized
// blocks as the copies call it (device copy, decrypting stream, read).
//
// Usage: bench_crypto [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Md5.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfInputStream.h"
#include "engine/Rc4.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 256;
    std::vector<unsigned char> data(megabytes << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);

    auto start = std::chrono::steady_clock::now();
    unsigned char digest[16];
    Md5::Digest(data.data(), data.size(), digest);
    double md5 = Seconds(start);

    start = std::chrono::steady_clock::now();
    RC4State state;
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RC4KeySchedule(state, key, sizeof key);
    RC4Crypt(state, data.data(), data.data(), data.size());
    double rc4 = Seconds(start);

    // Streams of 256 KiB, each under its own object key, through the device
    // and decrypting stream the writer uses.
    std::string id(16, 'i');
    std::string o(32, 'o'), u(32, 'u');
    PdfEncryptRC4 handler(PdfString::FromBinary(o.data(), 32), PdfString::FromBinary(u.data(), 32), -4, 3, 1, 128);
    handler.VerifyPassword("", PdfString::FromBinary(id.data(), 16));
    const size_t block = 256 << 10;
    std::vector<char> out(block);
    start = std::chrono::steady_clock::now();
    int object = 1;
    for (size_t at = 0; at + block <= data.size(); at += block, ++object) {
        handler.SetCurrentReference(object, 0);
        SharedInputDevice* device = SharedInputDevice::Create(reinterpret_cast<const char*>(data.data() + at),
                                                              static_cast<int32_t>(block));
        PdfDeviceInputStream source(device->device);
        PdfInputStream* decrypting = handler.MakeDecryptStream(&source);
        decrypting->Read(out.data(), static_cast<int32_t>(block));
        delete decrypting;
        SharedInputDevice::Release(device);
    }
    double streams = Seconds(start);

    double mb = static_cast<double>(megabytes);
    std::printf("MD5:     %zu MiB in %.3f s (%.0f MiB/s)\n", megabytes, md5, mb / md5);
    std::printf("RC4:     %zu MiB in %.3f s (%.0f MiB/s)\n", megabytes, rc4, mb / rc4);
    std::printf("streams: %zu MiB in %d streams of 256 KiB in %.3f s (%.0f MiB/s)\n", megabytes, object - 1, streams,
                mb / streams);
    volatile unsigned char keep = digest[0];  // keeps the digest alive
    (void)keep;
    return 0;
}
