// MD5, RC4, the value and stream classes, and the standard security handler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Md5.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfInputStream.h"
#include "engine/PdfString.h"
#include "engine/Rc4.h"

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Each byte becomes two lowercase digits, high nibble first: 0xAB gives 0xAB >> 4 = 10,
        // which is 'a', then 0xAB & 15 = 11, which is 'b'.
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    // Reads the text two digits at a time, so "0102" gives the bytes 1 and 2; a last odd digit is
    // dropped because the loop needs both digits of a pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies exactly GetLength() bytes from GetData(), so zero bytes inside the value are kept, which
// a C-string copy would cut off.
std::string Bytes(const PdfString& s) { return std::string(s.GetData(), static_cast<size_t>(s.GetLength())); }

}  // namespace

TEST(Md5Test, Rfc1321TestSuite) {
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        unsigned char digest[16];
        // One call over the whole message first; the same digest must then come out of Update and
        // Final below.
        Md5::Digest(c.message, std::strlen(c.message), digest);
        EXPECT_EQ(Hex(digest, 16), c.digest) << '"' << c.message << '"';
        // Fed a byte at a time, across block boundaries, the digest is the same.
        Md5 md5;
        // strlen is enough here because none of the messages holds a zero byte; the 80-character
        // message runs past one 64-byte block.
        for (size_t i = 0; i < std::strlen(c.message); ++i) md5.Update(c.message + i, 1);
        md5.Final(digest);
        EXPECT_EQ(Hex(digest, 16), c.digest) << '"' << c.message << "\" byte by byte";
    }
}

TEST(Rc4Test, Rfc6229KeystreamVectors) {
    struct Case {
        const char* key;
        size_t offset;
        const char* keystream;
    };
    const Case cases[] = {
        {"0102030405", 0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 0x0010, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 0x00f0, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 0x1000, "ff25b58995996707e51fbdf08b34d875"},
        {"01020304050607", 0x0000, "293f02d47f37c9b633f2af5285feb46b"},
        {"0102030405060708", 0x0010, "8263efdb45c4a18684ef87e6b19e5b09"},
        {"0102030405060708090a", 0x0ff0, "1f135ed14ce60a91369d2322bef25e3c"},
        {"0102030405060708090a0b0c0d0e0f10", 0x0000, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 0x0200, "c68c1d5c559a974123df1dbc52a43b89"},
        {"0102030405060708090a0b0c0d0e0f10", 0x1000, "a36a4c301ae8ac13610ccbc12256cacc"},
        {"833222772a", 0x0000, "80ad97bdc973df8a2e879e92a497efda"},
    };
    for (const Case& c : cases) {
        std::string key = Unhex(c.key);
        RC4State state;
        RC4KeySchedule(state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
        // Encrypting zero bytes gives the keystream itself, since each output byte is the
        // keystream byte XOR 0; only the 16 bytes at the case's offset are compared.
        std::vector<unsigned char> stream(c.offset + 16, 0);
        // Generated in two uneven steps: the state carries the keystream on.
        size_t first = stream.size() / 3;
        RC4Crypt(state, stream.data(), stream.data(), first);
        RC4Crypt(state, stream.data() + first, stream.data() + first, stream.size() - first);
        EXPECT_EQ(Hex(stream.data() + c.offset, 16), c.keystream) << c.key << " at " << c.offset;
    }
}

TEST(PdfStringTest, ByteOrderMarksAndLengths) {
    struct Case {
        std::string input;
        std::string value;
        bool unicode;
    };
    // A leading FE FF is taken off the value and marks it Unicode. A leading FF FE comes out as FE
    // FF followed by the remaining bytes with each pair swapped, and a lone trailing byte is kept,
    // but neither case is marked Unicode.
    const Case cases[] = {
        {"AB", "AB", false},
        {std::string("\xFE\xFF\x00\x41", 4), std::string("\x00\x41", 2), true},
        {std::string("\xFF\xFE\x41\x00", 4), std::string("\xFE\xFF\x00\x41", 4), false},
        {std::string("\xFF\xFE\x41", 3), std::string("\xFE\xFF\x41", 3), false},
        {"", "", false},
        {"\xFE", "\xFE", false},  // a single byte is never a mark
        {std::string("\xFE\xFF", 2), "", true},
    };
    for (const Case& c : cases) {
        // The third argument is false, and every case then reports IsHex() false.
        PdfString s(c.input.data(), static_cast<int32_t>(c.input.size()), false);
        EXPECT_EQ(Bytes(s), c.value);
        EXPECT_EQ(s.GetLength(), static_cast<int32_t>(c.value.size()));
        EXPECT_EQ(s.IsUnicode(), c.unicode);
        EXPECT_FALSE(s.IsHex());
        ASSERT_NE(s.Buffer(), nullptr);
        // The value is followed by two zero bytes.
        EXPECT_EQ(s.Buffer()->size, s.GetLength() + 2);
        EXPECT_EQ(s.GetData()[s.GetLength()], 0);
        EXPECT_EQ(s.GetData()[s.GetLength() + 1], 0);
    }
    // No data gives no buffer and a length of 0, whatever length is passed.
    PdfString none(nullptr, 5, true);
    EXPECT_EQ(none.Buffer(), nullptr);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(g_emptyPdfString.GetLength(), 0);
    EXPECT_FALSE(g_emptyPdfString.IsHex());

    // Binary values keep a leading FE FF or FF FE as data.
    PdfString binary = PdfString::FromBinary("\xFE\xFF\x01", 3, true);
    EXPECT_EQ(Bytes(binary), "\xFE\xFF\x01");
    EXPECT_FALSE(binary.IsUnicode());
    EXPECT_TRUE(binary.IsHex());
}

TEST(PdfStringTest, CopiesShareTheBufferAndOutliveTheSource) {
    std::string long40(40, 'x');  // longer than the inline area: lives on the heap
    for (const std::string& text : {std::string("short"), long40}) {
        // Held through a pointer so that the original can be deleted while its copies live on.
        auto* source = new PdfString(text.data(), static_cast<int32_t>(text.size()), true);
        PdfString copy(*source);
        PdfString assigned("other", 5);
        assigned = *source;
        EXPECT_EQ(copy.Buffer(), source->Buffer());
        // The three holders are the source, the copy and the assigned value; the buffer "other"
        // was using is let go when it is assigned.
        EXPECT_EQ(source->Buffer()->referenceCount, 3);
        EXPECT_TRUE(copy.IsHex());
        delete source;
        // Deleting the source drops one reference; the bytes stay for the two remaining holders.
        EXPECT_EQ(copy.Buffer()->referenceCount, 2);
        EXPECT_EQ(Bytes(copy), text);
        EXPECT_EQ(Bytes(assigned), text);
        assigned = assigned;  // self-assignment changes nothing
        EXPECT_EQ(copy.Buffer()->referenceCount, 2);
    }
}

TEST(SharedByteBufferTest, ResizeDetachesSharedRecordsAndGrows) {
    SharedByteBuffer* a = nullptr;
    // Resizing an absent record makes one; 4 bytes fit the 32-byte inline area, so nothing goes to
    // the heap.
    SharedByteBuffer::Resize(a, 4);
    EXPECT_EQ(a->capacity, 32);
    EXPECT_FALSE(a->onHeap);
    std::memcpy(a->Data(), "abcd", 4);
    SharedByteBuffer* b = nullptr;
    // After Assign, b points to a's record and the count becomes 2, with no copy of the bytes.
    SharedByteBuffer::Assign(b, a);
    EXPECT_EQ(a->referenceCount, 2);
    // Resizing a shared holder gives it a private copy; the other keeps its bytes.
    SharedByteBuffer::Resize(b, 100);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->referenceCount, 1);
    EXPECT_EQ(b->size, 100);
    EXPECT_GE(b->capacity, 100);
    EXPECT_TRUE(b->onHeap);
    EXPECT_EQ(std::string(b->Data(), 4), "abcd");
    // Growing from the inline area moves the bytes to the heap.
    SharedByteBuffer::Resize(a, 33);
    EXPECT_TRUE(a->onHeap);
    // 33 bytes do not fit the 32-byte inline area; the expected capacity after the move to the
    // heap is 64.
    EXPECT_EQ(a->capacity, 64);
    EXPECT_EQ(std::string(a->Data(), 4), "abcd");
    SharedByteBuffer::Release(a);
    SharedByteBuffer::Release(b);
    // Release clears the caller's pointer, which is why the second Release below gets null.
    EXPECT_EQ(a, nullptr);
    SharedByteBuffer::Release(a);  // releasing an absent holder does nothing
}

TEST(PdfInputDeviceTest, ReadBlockStopsAtTheEndAndOwnsItsCopy) {
    std::string bytes = "0123456789";
    SharedInputDevice* holder = SharedInputDevice::Create(bytes.data(), static_cast<int32_t>(bytes.size()));
    bytes.assign(10, 'x');  // the device has its own copy
    PdfDeviceInputStream stream(holder->device);
    char buffer[16] = {};
    // Read returns how many bytes it really read; the first four bytes are taken and the position
    // moves to '4'.
    EXPECT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // PeekChar leaves the position where it was; the ReadChar after it moves past '4', so the next
    // Read returns 5 bytes, not 6.
    EXPECT_EQ(holder->device->PeekChar(), '4');
    EXPECT_EQ(holder->device->ReadChar(), '4');
    EXPECT_EQ(stream.Read(buffer, 16), 5);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    // At the end Read returns 0 and the device reports end of file; ReadChar then gives -1.
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_TRUE(holder->device->IsEof());
    EXPECT_EQ(holder->device->ReadChar(), -1);
    // The end-of-file state is cleared before the seek, and Tell then reports the new position 2.
    holder->device->ClearState();
    holder->device->Seek(2);
    EXPECT_EQ(holder->device->Tell(), 2);
    SharedInputDevice::Release(holder);
    EXPECT_EQ(holder, nullptr);
}

namespace {

// Encryption values that qpdf 11 wrote for a small file with user password
// "user" and owner password "owner", and the file keys that qpdf reports.
struct QpdfSample {
    // The revision, then the key length in bits: 40 bits is a 5-byte key, 128 bits a 16-byte key,
    // matching 10 and 32 hex digits in fileKey.
    int R;
    int bits;
    // O and U are 32 bytes each, written as 64 hex digits.
    const char* O;
    const char* U;
    const char* id;
    const char* fileKey;
};

const QpdfSample kRevision2 = {2, 40, "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f",
                               "abe673eab5773135b2e1204ceb26e1067cf092150cb986d2a0cc9170245cda95",
                               "8af52bce974053ba30a71f1440b1fab8", "2e780598c0"};
const QpdfSample kRevision3 = {3, 128, "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671",
                               "293ea6b5f4416ff38dbe4b5967ac60dd0122456a91bae5134273a6db134c87c4",
                               "6793ddd6213c741f9eaef50ec6198cb3", "f0e7458cb9fa989af74e987f0a293ca1"};

// An empty U falls back to the sample's own U, so a caller passes a non-empty U only to test a U
// it built.
PdfEncryptRC4 MakeHandler(const QpdfSample& s, std::string U = "") {
    std::string O = Unhex(s.O);
    if (U.empty()) U = Unhex(s.U);
    // -4 as a 32-bit two's complement value is 0xFFFFFFFC, the bytes FC FF FF FF low byte first
    // that the key computation below hashes.
    return PdfEncryptRC4(PdfString::FromBinary(O.data(), 32, true), PdfString::FromBinary(U.data(), 32, true), -4,
                         s.R, s.R == 3 ? 1 : 0, s.bits);
}

PdfString Id(const QpdfSample& s) {
    std::string id = Unhex(s.id);
    // Taken as binary so that ID bytes starting with FE FF stay data.
    return PdfString::FromBinary(id.data(), static_cast<int32_t>(id.size()), true);
}

}  // namespace

TEST(PdfEncryptRC4Test, UserAndOwnerPasswordsGiveTheFileKey) {
    for (const QpdfSample* s : {&kRevision2, &kRevision3}) {
        SCOPED_TRACE(s->R);
        {
            // Each block gets a new handler, so a key found in one block cannot carry over into
            // the next.
            PdfEncryptRC4 handler = MakeHandler(*s);
            EXPECT_FALSE(handler.VerifyPassword("", Id(*s)));
            EXPECT_FALSE(handler.VerifyPassword("users", Id(*s)));
            EXPECT_TRUE(handler.VerifyPassword("user", Id(*s)));
            // Only KeyLength() bytes of the key count: 5 for revision 2, 16 for revision 3.
            EXPECT_EQ(Hex(handler.FileKey(), static_cast<size_t>(handler.KeyLength())), s->fileKey);
        }
        {
            PdfEncryptRC4 handler = MakeHandler(*s);
            EXPECT_TRUE(handler.VerifyPassword("owner", Id(*s)));
            EXPECT_EQ(Hex(handler.FileKey(), static_cast<size_t>(handler.KeyLength())), s->fileKey);
        }
        {
            // Another document ID gives another key: the password is refused.
            std::string other = Unhex(s->id);
            // Flipping the lowest bit of the first ID byte is enough to change the key.
            other[0] ^= 1;
            PdfEncryptRC4 handler = MakeHandler(*s);
            EXPECT_FALSE(handler.VerifyPassword("user", PdfString::FromBinary(other.data(), 16)));
        }
    }
}

TEST(PdfEncryptRC4Test, PasswordCountsWithItsFirst32Bytes) {
    // U built for a user password of exactly 32 bytes accepts any longer
    // password that starts with it.
    std::string password32(32, 'p');
    // The file key for that password (Algorithm 3.2): MD5 over the password,
    // O, P low byte first and the ID, then 50 passes over its 16 bytes.
    std::string O = Unhex(kRevision3.O);
    std::string id = Unhex(kRevision3.id);
    unsigned char key[16];
    Md5 keyHash;
    keyHash.Update(password32.data(), 32);
    keyHash.Update(O.data(), 32);
    const unsigned char p[4] = {0xFC, 0xFF, 0xFF, 0xFF};
    keyHash.Update(p, 4);
    keyHash.Update(id.data(), id.size());
    keyHash.Final(key);
    // Each pass digests the 16-byte key into itself, with the same buffer as input and output.
    for (int i = 0; i < 50; ++i) Md5::Digest(key, 16, key);
    // U for revision 3: MD5(padding + ID), then 20 RC4 passes under key XOR i.
    Md5 md5;
    md5.Update(PdfEncryptRC4::kPadding, 32);
    md5.Update(id.data(), id.size());
    // MD5 fills only the first 16 bytes; the rest stay zero until the memset below.
    unsigned char u[32] = {};
    md5.Final(u);
    for (int i = 0; i < 20; ++i) {
        unsigned char k[16];
        // In pass 0 the key is used unchanged; in pass i every key byte is XORed with i.
        for (int j = 0; j < 16; ++j) k[j] = static_cast<unsigned char>(key[j] ^ i);
        RC4State st;
        RC4KeySchedule(st, k, 16);
        RC4Crypt(st, u, u, 16);
    }
    // The last 16 bytes of U are not compared for revision 3.
    std::memset(u + 16, 0xAB, 16);
    std::string U(reinterpret_cast<char*>(u), 32);
    PdfEncryptRC4 handler = MakeHandler(kRevision3, U);
    // Only the first 32 bytes of the password count, so the tail does not change the key.
    EXPECT_TRUE(handler.VerifyPassword(password32 + "tail beyond 32", Id(kRevision3)));
    EXPECT_EQ(Hex(handler.FileKey(), 16), Hex(key, 16));
    // One 'p' short, the password no longer matches the one U was built from and is refused.
    EXPECT_FALSE(handler.VerifyPassword(std::string(31, 'p'), Id(kRevision3)));
}

TEST(PdfEncryptRC4Test, ObjectKeysUseThreeNumberBytesAndTwoGenerationBytes) {
    for (const QpdfSample* s : {&kRevision2, &kRevision3}) {
        PdfEncryptRC4 handler = MakeHandler(*s);
        ASSERT_TRUE(handler.VerifyPassword("user", Id(*s)));
        unsigned char a[16], b[16];
        handler.SetCurrentReference(5, 1);
        int length = handler.ComputeObjectKey(a);
        // 40 bits: 5 key bytes plus 5 gives 10; 128 bits gives 16.
        EXPECT_EQ(length, s->bits == 40 ? 10 : 16);
        // These additions change only bytes above the three low bytes of the number and the two
        // low bytes of the generation, so the key must stay the same.
        handler.SetCurrentReference(5 + (1 << 24), 1 + 65536);
        EXPECT_EQ(handler.ComputeObjectKey(b), length);
        EXPECT_EQ(Hex(a, static_cast<size_t>(length)), Hex(b, static_cast<size_t>(length)));
        // A different object number must give a different key.
        handler.SetCurrentReference(6, 1);
        handler.ComputeObjectKey(b);
        EXPECT_NE(Hex(a, static_cast<size_t>(length)), Hex(b, static_cast<size_t>(length)));
    }
}

TEST(PdfEncryptRC4Test, DecryptStreamUndoesEncryptBufferAndReadOfZeroKeepsThePosition) {
    PdfEncryptRC4 handler = MakeHandler(kRevision3);
    ASSERT_TRUE(handler.VerifyPassword("user", Id(kRevision3)));
    handler.SetCurrentReference(4, 0);
    std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
    std::string cipher = plain;
    // Encrypted under the key for object 4 generation 0, the reference set just above.
    handler.EncryptStringInPlace(cipher);
    EXPECT_NE(cipher, plain);

    SharedInputDevice* holder = SharedInputDevice::Create(cipher.data(), static_cast<int32_t>(cipher.size()));
    PdfDeviceInputStream source(holder->device);
    // The returned stream reads through source; the test deletes it itself, before the device
    // holder is released.
    PdfInputStream* decrypting = handler.MakeDecryptStream(&source);
    ASSERT_NE(decrypting, nullptr);
    std::string out(plain.size(), '\0');
    // A read of zero bytes returns 0 and must not use up keystream, or the following reads would
    // decrypt out of step.
    EXPECT_EQ(decrypting->Read(&out[0], 0), 0);
    EXPECT_EQ(decrypting->Read(&out[0], 5), 5);
    EXPECT_EQ(decrypting->Read(&out[5], static_cast<int32_t>(plain.size() - 5)), static_cast<int32_t>(plain.size() - 5));
    EXPECT_EQ(out, plain);
    delete decrypting;
    SharedInputDevice::Release(holder);
}

namespace {
class StringDevice : public PdfOutputDevice {
public:
    // Collects every write so that the written PDF syntax can be compared as one string.
    void Write(const char* bytes, size_t length) override { text.append(bytes, length); }
    std::string text;
};
}  // namespace

TEST(PdfStringTest, ValuesWriteThemselvesInPdfSyntax) {
    StringDevice device;
    PdfReference(12, 3).WriteTo(device);
    device.text += ' ';
    PdfString("a(b)\\\n", 6, false).WriteTo(device);
    device.text += ' ';
    // Built as Unicode with its mark removed, the value is written as hex with FE FF put back in
    // front, while the literal string above has its parentheses, backslash and newline escaped.
    PdfString("\xFE\xFF\x00\x41", 4, true).WriteTo(device);
    EXPECT_EQ(device.text, "12 3 R (a\\(b\\)\\\\\\n) <FEFF0041>");
}
