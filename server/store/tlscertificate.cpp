// SPDX-License-Identifier: MIT
#include "tlscertificate.h"

#include "protocol/hex.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace server {

namespace fs = std::filesystem;

namespace {

// Makes a self-signed server certificate with its private key, and takes fingerprints of a
// certificate file. Key and certificate are built completely in memory, then each is written to a
// temporary file and renamed into place, so a failure while building leaves no files behind. The
// fingerprint functions read the PEM file anew on each call and hash either the whole certificate
// or its public key. OpenSSL objects are held by the smart pointers below, which free them when an
// error is thrown.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using Big = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Adds the oldest error in OpenSSL's queue, when there is one, to the text. The queue belongs to
// the thread and outlives the call, so it is emptied here; otherwise a later failure could be
// reported with a stale reason.
[[noreturn]] void fail(const std::string& what)
{
    std::string reason = what;
    if (const unsigned long e = ERR_get_error(); e != 0) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        reason += ": ";
        reason += text;
    }
    ERR_clear_error();
    throw std::runtime_error(reason);
}

// For the OpenSSL calls that return exactly 1 on success. X509_sign() returns a length instead and
// is tested by itself.
void check(int ok, const char* what)
{
    if (ok != 1)
        fail(what);
}

// Writes through a temporary file in the same folder that is renamed into place.
template <class Write>
void writeFile(const fs::path& file, mode_t mode, bool replace, Write&& write)
{
    if (!replace && fs::exists(file))
        throw std::runtime_error(file.string() + " exists already");
    // Being in the same folder keeps both names on one file system, which rename() needs. Readers
    // see either the old file or the complete new one.
    const fs::path temp = file.string() + ".new";
    ::unlink(temp.c_str());
    // After the unlink O_EXCL makes sure the file is a new one, so the mode applies from the start
    // and a leftover's wider mode is not taken over.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
    // From here on the stream owns the descriptor and fclose() closes it; only when fdopen() fails
    // is it closed by hand.
    FILE* out = ::fdopen(fd, "w");
    if (!out) {
        ::close(fd);
        throw std::runtime_error("cannot write " + temp.string());
    }
    const bool written = write(out) == 1;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. fsync() sees only what fflush() has handed over, hence the order.
    const bool flushed = std::fflush(out) == 0 && ::fsync(fd) == 0;
    const bool closed = std::fclose(out) == 0;
    // The rename is tried only when all three steps before it succeeded.
    if (!written || !flushed || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        fail("cannot write " + file.string());
    }
}

} // namespace

void writeSelfSignedCertificate(const fs::path& keyFile, const fs::path& certFile, const std::string& hostName,
                                int days, bool replace)
{
    // 64 characters is the most that OpenSSL takes for a common name.
    if (hostName.empty() || hostName.size() > 64)
        throw std::runtime_error("the host name must have 1 to 64 characters");
    // Both files are looked for before anything is made. With only the check in writeFile(), an
    // existing certificate would be noticed after the new key had been written.
    if (!replace)
        for (const auto& f : {keyFile, certFile})
            if (fs::exists(f))
                throw std::runtime_error(f.string() + " exists already");

    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("cannot make a key");
    Cert cert(X509_new());
    if (!cert)
        fail("cannot make a certificate");
    // Versions count from 0, so 2 means X.509 version 3, the one that can hold extensions.
    check(X509_set_version(cert.get(), 2), "cannot set the version");
    // 127 random bits fit 16 bytes with the top bit clear, so the number stays positive.
    Big serial(BN_new());
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        fail("cannot make a serial number");
    // Valid from now on; 365 days come to 31,536,000 seconds.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 60 * 60))
        fail("cannot set the validity");
    check(X509_set_pubkey(cert.get(), key.get()), "cannot set the public key");
    // The name still belongs to the certificate and must not be freed. Using it for the issuer as
    // well is what makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(hostName.c_str()),
                                     -1, -1, 0),
          "cannot set the subject");
    check(X509_set_issuer_name(cert.get(), name), "cannot set the issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject, since it signs itself.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Clients match the host against this alternative name; the common name alone is no longer
    // enough for many of them.
    const std::string altName = "DNS:" + hostName;
    for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, altName},
                                     {NID_basic_constraints, "critical,CA:FALSE"},
                                     {NID_ext_key_usage, "serverAuth"}}) {
        Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
        // X509_add_ext() stores a copy, so ours is still freed at the end of each pass.
        if (!ext || X509_add_ext(cert.get(), ext.get(), -1) != 1)
            fail("cannot add an extension");
    }
    // Comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        fail("cannot sign the certificate");

    // A bare file name has an empty parent path, which create_directories() does not accept, so
    // the current folder stands in for it.
    fs::create_directories(keyFile.parent_path().empty() ? fs::path(".") : keyFile.parent_path());
    fs::create_directories(certFile.parent_path().empty() ? fs::path(".") : certFile.parent_path());
    // The key is written without a passphrase, so the file mode is what keeps it from other users.
    writeFile(keyFile, 0600, replace, [&](FILE* out) {
        return PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writeFile(certFile, 0644, replace, [&](FILE* out) { return PEM_write_X509(out, cert.get()); });
}

namespace {

Cert readCertificate(const fs::path& certFile)
{
    FILE* in = std::fopen(certFile.c_str(), "r");
    if (!in)
        throw std::runtime_error("cannot read " + certFile.string() + ": " + std::strerror(errno));
    // Reads the first certificate in the file. The file is closed before the result is tested, as
    // fail() throws.
    Cert cert(PEM_read_X509(in, nullptr, nullptr, nullptr));
    std::fclose(in);
    if (!cert)
        fail(certFile.string() + " holds no certificate");
    return cert;
}

} // namespace

std::string certificateFingerprint(const fs::path& certFile)
{
    const Cert cert = readCertificate(certFile);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The hash is taken over the certificate's binary form, so line breaks or other text in the
    // PEM file do not alter it.
    check(X509_digest(cert.get(), EVP_sha256(), digest, &size), "cannot take the fingerprint");
    return protocol::hexText({digest, size}, protocol::HexCase::Upper, ':');
}

// Hashes the key together with its algorithm identifier. It stays the same for a new certificate
// on the same key, where certificateFingerprint() changes.
std::string publicKeyFingerprint(const fs::path& certFile)
{
    const Cert cert = readCertificate(certFile);
    // Starting from a null pointer makes OpenSSL allocate the buffer, which is then ours to free.
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
    if (length <= 0)
        fail("cannot read the public key of " + certFile.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const int ok = EVP_Digest(der, static_cast<std::size_t>(length), digest, &size, EVP_sha256(), nullptr);
    // Freed before the result is checked, because check() may throw.
    OPENSSL_free(der);
    check(ok, "cannot take the fingerprint");
    return protocol::hexText({digest, size}, protocol::HexCase::Upper, ':');
}

} // namespace server
