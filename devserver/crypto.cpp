/*
 * Turns passwords, secrets and random bytes into the text forms the service stores or sends, using
 * OpenSSL for the cryptography. Password hashes can be made ahead of time: a PasswordWork collects
 * requests, run() fills in the results, and while a Scope is alive on a thread, hashPassword and
 * verifyPassword look there before computing. That order matters, since entries that have not been
 * run are passed over. The link between the two sides is a thread-local pointer, so threads do not
 * see each other's work. Failing primitives throw, while malformed stored or sealed input gives
 * false or no value.
 */
#include "crypto.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tavimo::devserver::crypto {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";

// Throws instead of returning with the buffer unfilled, so callers can use the bytes without a
// check of their own.
void randomBytes(unsigned char* out, size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw std::runtime_error("No random numbers available");
}

std::string base64(const unsigned char* data, size_t size) {
    // Four characters for every three bytes begun: a 16-byte salt gives 24, a 32-byte hash 44.
    // EVP_EncodeBlock also writes a closing zero byte, which falls on the string's own terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(written));
    return out;
}

// Gives an empty vector for malformed text as well as for empty text, so callers treat an empty
// result as a failure.
std::vector<unsigned char> unbase64(std::string_view text) {
    std::vector<unsigned char> out(3 * text.size() / 4 + 3);
    int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (written < 0)
        return {};
    size_t size = static_cast<size_t>(written);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i)
        --size;
    // A 16-byte salt shows the arithmetic: its 24 characters decode to 18 bytes, and the two '='
    // at the end bring that down to 16.
    out.resize(size);
    return out;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const unsigned char* salt, size_t saltSize,
                                  int iterations, size_t length) {
    std::vector<unsigned char> out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                          static_cast<int>(saltSize), iterations, EVP_sha256(), static_cast<int>(length),
                          out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

std::string pem(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied before the caller frees
    // the BIO.
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

namespace {
// Null while no Scope is alive on this thread. It does not own the work, which therefore has to
// outlive its Scope.
thread_local PasswordWork* currentWork = nullptr;

std::string computeHash(std::string_view password, int iterations);
bool computeCheck(std::string_view password, std::string_view stored);
} // namespace

void PasswordWork::hash(std::string password, int iterations) {
    m_hashes.push_back({std::move(password), iterations, {}});
}

void PasswordWork::verify(std::string password, std::string stored) {
    m_checks.push_back({std::move(password), std::move(stored), false, false});
}

void PasswordWork::draw(std::string password, int iterations) {
    // The copy has to come before the move below: one goes to the handler as plain text, the other
    // is the key under which hashPassword finds the finished hash.
    m_drawn.push_back(password);
    hash(std::move(password), iterations);
}

// Hands the secrets out in the order they were drawn, each one once. A handler that drew two must
// take them in that same order.
std::optional<std::string> takeDrawnPassword() {
    PasswordWork* work = currentWork;
    if (!work || work->m_drawn.empty())
        return std::nullopt;
    std::string password = std::move(work->m_drawn.front());
    work->m_drawn.erase(work->m_drawn.begin());
    return password;
}

// Can be called again after more requests were added: finished entries are skipped. An empty
// result is a reliable mark for "not yet hashed", because a finished hash starts with the scheme
// name.
void PasswordWork::run() {
    for (Hash& hash : m_hashes)
        if (hash.result.empty())
            hash.result = computeHash(hash.password, hash.iterations);
    for (Check& check : m_checks)
        if (!check.done) {
            check.right = computeCheck(check.password, check.stored);
            check.done = true;
        }
}

// Remembers the work that was current before, so that an inner Scope gives way to the outer one
// again when it ends.
PasswordWork::Scope::Scope(PasswordWork& work) : m_previous(currentWork) {
    currentWork = &work;
}

PasswordWork::Scope::~Scope() {
    currentWork = m_previous;
}

std::string hashPassword(std::string_view password, int iterations) {
    if (PasswordWork* work = currentWork) {
        // The iteration count has to match too, as it becomes part of the stored text. Two
        // requests for the same password hold different salts, and each is handed out once.
        for (auto it = work->m_hashes.begin(); it != work->m_hashes.end(); ++it)
            if (!it->result.empty() && it->iterations == iterations && it->password == password) {
                std::string result = std::move(it->result); // a salt is used once
                // Erasing invalidates the iterator, which is why the result is moved out first and
                // the function returns at once.
                work->m_hashes.erase(it);
                return result;
            }
    }
    return computeHash(password, iterations);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    // Both the password and the stored text must match. If the stored hash changed after the check
    // was prepared, nothing matches and the check is computed afresh.
    if (PasswordWork* work = currentWork)
        for (const PasswordWork::Check& check : work->m_checks)
            if (check.done && check.stored == stored && check.password == password)
                return check.right;
    return computeCheck(password, stored);
}

namespace {

std::string computeHash(std::string_view password, int iterations) {
    unsigned char salt[16];
    randomBytes(salt, sizeof salt);
    auto hash = pbkdf2(password, salt, sizeof salt, iterations, 32);
    // With 1000 iterations the text is "pbkdf2-sha256$1000$", 24 characters of salt, "$" and 44
    // characters of hash, 88 in all. Everything needed for a later check travels with the hash.
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + base64(salt, sizeof salt) + "$" +
           base64(hash.data(), hash.size());
}

bool computeCheck(std::string_view password, std::string_view stored) {
    // scheme$iterations$salt$hash
    std::string_view parts[4];
    size_t start = 0;
    // The first three parts end at a '$' and the last takes the rest, so fewer than three '$' fail
    // here. A fourth one ends up in the hash part, where it is not valid Base64 and is refused
    // further down.
    for (int i = 0; i < 4; ++i) {
        size_t end = i < 3 ? stored.find('$', start) : stored.size();
        if (end == std::string_view::npos)
            return false;
        parts[i] = stored.substr(start, end - start);
        start = end + 1;
    }
    if (parts[0] != kScheme)
        return false;
    int iterations = 0;
    auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The whole part must be a number: "1000x" stops short of the end, a value too large for int
    // sets ec, and zero or less is refused.
    if (ec != std::errc() || ptr != parts[1].data() + parts[1].size() || iterations < 1)
        return false;
    auto salt = unbase64(parts[2]);
    auto expected = unbase64(parts[3]);
    // An empty expected hash must not get through: comparing zero bytes succeeds, so any password
    // would match.
    if (salt.empty() || expected.empty())
        return false;
    // Iterations and length come from the stored text, so hashes made with another iteration count
    // still verify.
    auto actual = pbkdf2(password, salt.data(), salt.size(), iterations, expected.size());
    return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

} // namespace

std::string randomToken() {
    unsigned char bytes[32];
    randomBytes(bytes, sizeof bytes);
    // 32 bytes become 44 characters with one '=' at the end, so the token is 43 characters long
    // once that is removed.
    std::string text = base64(bytes, sizeof bytes);
    for (char& c : text) {
        if (c == '+')
            c = '-';
        if (c == '/')
            c = '_';
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// The alphabet must hold 1 to 256 characters: an empty one divides by zero, and a longer one makes
// the limit 0, so that no byte is ever accepted. For ten digits the limit is 250; bytes 250 to 255
// are dropped, as they would make 0 to 5 slightly more likely.
std::string randomText(std::string_view alphabet, int length) {
    std::string out;
    out.reserve(static_cast<size_t>(length));
    // Rejection sampling keeps every character equally likely. The bytes are drawn a batch at a time: one
    // call to the generator costs about as much as the batch.
    const unsigned limit = 256 - (256 % alphabet.size());
    unsigned char bytes[64];
    while (out.size() < static_cast<size_t>(length)) {
        // Eight spare bytes make up for rejected ones: a six-digit code asks for 14. If too many
        // are rejected all the same, the loop draws again for what is still lacking.
        const size_t wanted = std::min(sizeof bytes, static_cast<size_t>(length) - out.size() + 8);
        randomBytes(bytes, wanted);
        for (size_t i = 0; i < wanted && out.size() < static_cast<size_t>(length); ++i) {
            if (bytes[i] < limit)
                out.push_back(alphabet[bytes[i] % alphabet.size()]);
        }
    }
    return out;
}

std::string randomDigits(int length) {
    return randomText("0123456789", length);
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size))
        throw std::runtime_error("HMAC-SHA256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so the byte 0xa7 becomes "a7" and the 32-byte digest 64 characters.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

const std::string& decoyPasswordHash(int iterations) {
    static std::mutex mutex;
    static std::map<int, std::string> made;
    // Held during the hashing as well, so simultaneous first calls make one decoy per iteration
    // count. The returned reference stays valid after the lock is released, because map entries do
    // not move and none is erased.
    std::lock_guard<std::mutex> guard(mutex);
    auto it = made.find(iterations);
    if (it == made.end())
        it = made.emplace(iterations, hashPassword(randomToken(), iterations)).first;
    return it->second;
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Hashing brings a secret of any length to the 32 bytes that AES-256 takes as its key.
std::vector<unsigned char> keyOf(std::string_view secret) {
    std::vector<unsigned char> key(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_Digest(secret.data(), secret.size(), key.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    key.resize(size);
    return key;
}

} // namespace

std::string sealWith(std::string_view secret, std::string_view plain, std::string_view label) {
    const std::vector<unsigned char> key = keyOf(secret);
    // Layout: nonce, cipher text, tag. GCM cipher text is as long as the plain text, so 5 bytes of
    // input make 12 + 5 + 16 = 33 bytes, or 44 Base64 characters.
    std::vector<unsigned char> out(kNonce + plain.size() + kTag);
    // A new nonce for every call: GCM loses its protection when a nonce is used twice under one
    // key.
    randomBytes(out.data(), kNonce);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    // The order is fixed. The label goes in first, with no output buffer, which makes it
    // authenticated but not encrypted; the plain text follows; the tag can be read only after the
    // final step.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(label.data()),
                          static_cast<int>(label.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + length, &tail) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + plain.size()) == 1;
    if (!ok)
        throw std::runtime_error("Could not seal a reply");
    return base64(out.data(), out.size());
}

std::optional<std::string> openWith(std::string_view secret, std::string_view sealed, std::string_view label) {
    const std::vector<unsigned char> data = unbase64(sealed);
    // Also catches malformed Base64, which decodes to nothing, and keeps the subtraction below
    // from wrapping around.
    if (data.size() < kNonce + kTag)
        return std::nullopt;
    const std::vector<unsigned char> key = keyOf(secret);
    const size_t size = data.size() - kNonce - kTag;
    std::string plain(size, '\0');
    std::vector<unsigned char> tag(data.end() - kTag, data.end());
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    // The final call compares the tag and fails if the key, nonce, label or cipher text differs
    // from what was sealed. Until it succeeds the decrypted bytes are unverified, so they are
    // returned only afterwards.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), data.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(label.data()),
                          static_cast<int>(label.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, data.data() + kNonce,
                          static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &tail) == 1;
    if (!ok)
        return std::nullopt;
    return plain;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // The length test comes first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Only the comparison of contents takes constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::pair<std::string, std::string> selfSignedCertificate() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("Cannot make a key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Versions count from zero, so 2 means X.509 v3, the version that allows the extensions added
    // below.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    randomBytes(serial, sizeof serial);
    // With the top bit clear, the positive DER integer fits in eight bytes; otherwise it would
    // need a leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Valid from an hour ago, so a client whose clock is somewhat behind accepts it, until seven
    // days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here, as it signs itself.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    const char* extensions[][2] = {{"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                                   {"basicConstraints", "critical,CA:TRUE"},
                                   {"keyUsage", "critical,digitalSignature,keyCertSign"}};
    for (const auto& [extName, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_nconf(nullptr, &ctx, extName, value);
        if (!ext)
            throw std::runtime_error("Cannot make a certificate extension");
        // X509_add_ext stores a copy, so this one is freed in each round.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("Cannot sign a certificate");

    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certBio.get(), cert.get());
    // No cipher and no passphrase are given, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {pem(certBio.get()), pem(keyBio.get())};
}

} // namespace tavimo::devserver::crypto
