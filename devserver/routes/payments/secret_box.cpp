/*
 * Encrypts short secrets into text that fits a database column, decrypts them again, and computes
 * the HMAC that webhook signatures are compared with. The 32-byte key is loaded at the first seal
 * or open, either from a file beside the database or, without such a file path, as random bytes
 * that last as long as the object. A sealed value is the Base64 of nonce, cipher text and tag in
 * that order, and opening takes it apart by the same fixed sizes. Sealing throws when something
 * goes wrong, while opening answers with nothing for text that does not verify; a key that cannot
 * be loaded throws in both.
 */
#include "secret_box.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavimo::devserver {
namespace {

// Both sizes are part of the stored format: open() cuts the nonce and tag off by them, so other
// values would make existing secrets unreadable.
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

void randomBytes(unsigned char* out, size_t size) {
    // Supplies both the key and the nonces, so a failure has to stop the work; going on would use
    // predictable bytes.
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw std::runtime_error("No random bytes for the secret key");
}

// Reads the key file, or makes it (0600, never replacing one another process made meanwhile).
void loadKey(const std::string& path, std::array<unsigned char, 32>& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file leads to a new key. Any other error, such as a denied permission, falls
    // through to the exception below, since a fresh key could not open what is already sealed.
    if (fd < 0 && errno == ENOENT) {
        std::array<unsigned char, 32> fresh{};
        randomBytes(fresh.data(), fresh.size());
        // O_EXCL makes this fail if another process made the file in the meantime. That is not an
        // error here: the open below then reads the other process's key.
        int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out >= 0) {
            const bool written = ::write(out, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
            ::close(out);
            if (!written)
                throw std::runtime_error("Could not write the secret key file " + path);
        }
        // The key is taken from the file even when this process just wrote it, so whoever won the
        // creation, both use the same bytes.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        throw std::runtime_error("Could not read the secret key file " + path);
    struct stat info {};
    // The size is compared as well as the bytes read, because reading 32 bytes from a longer file
    // would succeed and pass off its beginning as the key.
    const bool ok = ::fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(key.size()) &&
                    ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!ok)
        throw std::runtime_error("The secret key file " + path + " is not a key");
    ::chmod(path.c_str(), 0600);
}

// A character's position is its 6-bit value, in the standard Base64 order.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<unsigned char>& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // Packs three bytes into 24 bits, with zeros for those past the end, and cuts them into
        // four 6-bit indexes. The single byte 0x4D becomes 0x4D0000, indexes 19 and 16, then two
        // pads: "TQ==".
        const unsigned v = (data[i] << 16) | ((i + 1 < data.size() ? data[i + 1] : 0) << 8) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
    // Padding is required, so a length that is not a multiple of four cannot be valid. Line breaks
    // and spaces are refused further down, as they are not in the alphabet.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        int pad = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // strchr also finds the terminating zero of the alphabet, which would give index 64;
            // the test for '\0' below keeps a zero byte from passing as a character.
            const char* at = std::strchr(kAlphabet, c);
            // Padding may stand only in the last two places of a group, and after one pad only
            // another may follow, so "TQ=A" is refused.
            if (c == '=' && j >= 2) {
                ++pad;
                v <<= 6;
            } else if (c != '\0' && at && !pad) {
                v = (v << 6) | static_cast<unsigned>(at - kAlphabet);
            } else {
                return std::nullopt;
            }
        }
        // Each pad drops one byte: "TQ==" gives v = 0x4D0000 with two pads, so only 0x4D is kept.
        // The casts keep the low eight bits of each shift.
        out.push_back(static_cast<unsigned char>(v >> 16));
        if (pad < 2)
            out.push_back(static_cast<unsigned char>(v >> 8));
        if (pad < 1)
            out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

SecretBox::SecretBox(const std::string& databasePath) {
    // "salon.db" gives "salon.db.secrets-key". For a database in memory the path stays empty,
    // which key() takes as the sign to make a random key.
    if (!databasePath.empty() && databasePath != ":memory:")
        m_keyPath = databasePath + ".secrets-key";
}

const std::array<unsigned char, 32>& SecretBox::key() const {
    // Lets several threads seal and open at once while only one loads the key. If loading throws,
    // the flag stays unset and the next call tries again.
    std::call_once(m_loaded, [this] {
        if (m_keyPath.empty())
            randomBytes(m_key.data(), m_key.size());
        else
            loadKey(m_keyPath, m_key);
    });
    return m_key;
}

std::string SecretBox::seal(std::string_view plain, std::string_view label) const {
    // GCM cipher text is as long as the plain text, so the size is known beforehand: a
    // 10-character secret takes 12 + 10 + 16 = 38 bytes, or 52 Base64 characters.
    std::vector<unsigned char> out(kNonce + plain.size() + kTag);
    // A new nonce for each call, since GCM breaks down when one repeats under the same key.
    // Sealing the same text twice therefore gives different results, and sealed values cannot be
    // compared for equality.
    randomBytes(out.data(), kNonce);
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The first update has no output buffer: that is how OpenSSL takes data to authenticate but
    // not encrypt, here the label. It has to come before the plain text.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key().data(), out.data()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(label.data()),
                                static_cast<int>(label.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &length,
                                reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1;
    int tail = 0;
    // The tag exists only after the final step, and goes right behind the cipher text.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + length, &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + plain.size()) == 1;
    if (!ok)
        throw std::runtime_error("Could not seal a secret");
    return base64(out);
}

std::optional<std::string> SecretBox::open(std::string_view sealed, std::string_view label) const {
    const std::optional<std::vector<unsigned char>> data = unbase64(sealed);
    // Anything shorter than nonce and tag together (28 bytes) cannot be a sealed value, and the
    // unsigned subtraction below would wrap around.
    if (!data || data->size() < kNonce + kTag)
        return std::nullopt;
    const size_t size = data->size() - kNonce - kTag;
    std::string plain(size, '\0');
    // A copy, because the control call takes a pointer to writable memory and `data` is const.
    std::vector<unsigned char> tag(data->end() - kTag, data->end());
    Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    // The steps mirror seal(), with the expected tag set before the final call, which is the one
    // that verifies it. Changed text, another label or another key all fail there. `plain` is
    // already filled by then, so it must not be used unless `ok` is true.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key().data(), data->data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(label.data()),
                          static_cast<int>(label.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, data->data() + kNonce,
                          static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &tail) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    // The buffer fits OpenSSL's largest digest; SHA-256 fills 32 bytes of it, giving 64
    // characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &size);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace tavimo::devserver
