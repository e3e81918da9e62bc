// SPDX-License-Identifier: MIT
#include "passwordhash.h"

#include "protocol/hex.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace server {

namespace {

// Turns a password into a self-describing salted hash and checks passwords against such hashes.
// hashPassword() draws a fresh salt, runs derive() and joins scheme, iteration count, salt and
// hash with '$'. verifyPassword() splits that text again, rejects whatever does not parse, and
// repeats derive() with the stored salt and count before comparing.
constexpr std::string_view scheme = "pbkdf2-sha256";
constexpr std::size_t saltBytes = 16;
constexpr std::size_t hashBytes = 32;
// Stored hashes with more iterations than this are refused rather than worked through.
constexpr int maxIterations = 10'000'000;

std::string toHex(const unsigned char* p, std::size_t n) { return protocol::hexText({p, n}, protocol::HexCase::Lower); }

bool fromHex(std::string_view text, std::vector<unsigned char>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Both digits must be consumed: for "1g" from_chars stops after the "1" without an error,
        // and only the end pointer shows it.
        if (ec != std::errc{} || end != text.data() + i + 2)
            return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

bool derive(std::string_view password, const unsigned char* salt, std::size_t saltLength, int iterations,
            unsigned char* out, std::size_t outLength)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLength),
                             iterations, EVP_sha256(), static_cast<int>(outLength), out)
           == 1;
}

} // namespace

std::string hashPassword(std::string_view password, int iterations)
{
    // The same range verifyPassword() accepts, so no hash is made here that it would refuse for
    // its count.
    if (iterations < 1 || iterations > maxIterations)
        throw std::invalid_argument("iteration count out of range");
    std::array<unsigned char, saltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for the salt");
    std::array<unsigned char, hashBytes> hash{};
    if (!derive(password, salt.data(), salt.size(), iterations, hash.data(), hash.size()))
        throw std::runtime_error("PBKDF2 failed");
    return std::string(scheme) + '$' + std::to_string(iterations) + '$' + toHex(salt.data(), salt.size()) + '$'
           + toHex(hash.data(), hash.size());
}

bool verifyPassword(std::string_view stored, std::string_view password)
{
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto sep = stored.find('$');
        // Each of the first three parts must be followed by a '$' and the fourth must not, so text
        // with fewer or more than four parts is refused.
        if ((sep == std::string_view::npos) != (i == parts.size() - 1))
            return false;
        parts[i] = stored.substr(0, sep);
        stored = sep == std::string_view::npos ? std::string_view() : stored.substr(sep + 1);
    }
    if (parts[0] != scheme)
        return false;
    int iterations = 0;
    const auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The end check refuses trailing characters such as "1000x", and the range check keeps a
    // damaged count from costing unbounded work.
    if (ec != std::errc{} || end != parts[1].data() + parts[1].size() || iterations < 1 || iterations > maxIterations)
        return false;
    std::vector<unsigned char> salt, expected;
    if (!fromHex(parts[2], salt) || salt.empty() || !fromHex(parts[3], expected) || expected.empty())
        return false;
    // Derives as many bytes as the stored hash has, so the two buffers compared below have equal
    // length.
    std::vector<unsigned char> actual(expected.size());
    if (!derive(password, salt.data(), salt.size(), iterations, actual.data(), actual.size()))
        return false;
    // Takes the same time wherever the bytes differ, so timing does not tell how much of the hash
    // matched.
    return CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

} // namespace server
