// SPDX-License-Identifier: MIT
#include "testpki.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace larkloom::testing {

namespace fs = std::filesystem;

namespace {

// The free function is part of the type, so the owners below release their OpenSSL objects also
// when require() throws half way through.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using Big = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Turns any failed step into an exception naming it, so a test stops there instead of going on
// with half a certificate.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

struct File {
    // When the open fails this throws before the object is complete, so the destructor does not
    // run and fclose never gets a null pointer.
    explicit File(const fs::path& path, const char* mode)
        : f(std::fopen(path.c_str(), mode))
    {
        require(f != nullptr, "cannot open a file");
    }
    ~File() { std::fclose(f); }
    FILE* f;
};

// The same path gives the same key again: that is how issue() signs with the intermediate's key
// and how a renewal keeps its key. A file that exists but holds no readable key throws and is not
// replaced.
PKey keyIn(const fs::path& keyFile)
{
    if (fs::exists(keyFile)) {
        File in(keyFile, "r");
        PKey key(PEM_read_PrivateKey(in.f, nullptr, nullptr, nullptr));
        require(key != nullptr, "cannot read a key");
        return key;
    }
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "cannot make a key");
    File out(keyFile, "w");
    // Without a cipher the key is stored as plain PEM, which the read above needs no passphrase
    // for.
    require(PEM_write_PrivateKey(out.f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "cannot write a key");
    return key;
}

Cert readCert(const fs::path& file)
{
    File in(file, "r");
    Cert cert(PEM_read_X509(in.f, nullptr, nullptr, nullptr));
    require(cert != nullptr, "cannot read a certificate");
    return cert;
}

// A certificate for `key` named `name`, signed by the issuer (itself when none is given).
Cert makeCert(EVP_PKEY* key, const std::string& name, bool ca, X509* issuer, EVP_PKEY* issuerKey)
{
    Cert cert(X509_new());
    // The version field counts from zero: 2 is X.509 v3, the version that has extensions.
    require(cert && X509_set_version(cert.get(), 2) == 1, "cannot make a certificate");
    Big serial(BN_new());
    require(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
                && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())),
            "cannot make a serial number");
    // Valid from a minute ago, which forgives a small clock difference, for 86400 seconds, one
    // day, from now.
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60) && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400),
            "cannot set the validity");
    require(X509_set_pubkey(cert.get(), key) == 1, "cannot set the key");
    X509_NAME* subject = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()),
                                       -1, -1, 0)
                == 1,
            "cannot set the subject");
    // A self-signed certificate is its own signer, so its subject must be set before the issuer
    // name is taken from it.
    X509* signer = issuer ? issuer : cert.get();
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "cannot set the issuer");
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // "hash" below reads the subject's public key and "keyid" the issuer's key identifier, so the
    // key must be set by now.
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    std::vector<std::pair<int, std::string>> extensions{{NID_subject_key_identifier, "hash"}};
    if (ca) {
        extensions.emplace_back(NID_basic_constraints, "critical,CA:TRUE");
        extensions.emplace_back(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extensions.emplace_back(NID_basic_constraints, "critical,CA:FALSE");
        extensions.emplace_back(NID_ext_key_usage, "serverAuth");
        // Clients match the host name against this entry. The text is parsed as a list, so `name`
        // must be a plain host name without commas.
        extensions.emplace_back(NID_subject_alt_name, "DNS:" + name);
    }
    if (issuer)
        extensions.emplace_back(NID_authority_key_identifier, "keyid");
    for (const auto& [nid, value] : extensions) {
        // X509_add_ext stores a copy, so each extension is still freed here.
        Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
        require(ext && X509_add_ext(cert.get(), ext.get(), -1) == 1, "cannot add an extension");
    }
    // Signing comes last because the signature covers every field and extension. The result is the
    // signature's length, hence > 0.
    require(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "cannot sign");
    return cert;
}

// Keeps the order given, so a chain must be passed with the server's certificate first.
void writeCerts(const fs::path& file, std::initializer_list<X509*> certs)
{
    File out(file, "w");
    for (X509* c : certs)
        require(PEM_write_X509(out.f, c) == 1, "cannot write a certificate");
}

} // namespace

// m_root is built from m_dir, which must stay declared first. Keys already in the folder are used
// again, while both certificates are made anew.
TestPki::TestPki(fs::path dir)
    : m_dir(std::move(dir))
    , m_root(m_dir / "root.pem")
{
    fs::create_directories(m_dir);
    const PKey rootKey = keyIn(m_dir / "root-key.pem");
    const Cert root = makeCert(rootKey.get(), "Larkloom Test Root", true, nullptr, nullptr);
    writeCerts(m_root, {root.get()});
    const PKey middleKey = keyIn(m_dir / "intermediate-key.pem");
    const Cert middle = makeCert(middleKey.get(), "Larkloom Test Intermediate", true, root.get(), rootKey.get());
    writeCerts(m_dir / "intermediate.pem", {middle.get()});
}

// Reads the intermediate back from the folder the constructor filled, so no key stays in memory
// between calls.
void TestPki::issue(const fs::path& keyFile, const fs::path& chainFile, const std::string& dnsName) const
{
    const PKey middleKey = keyIn(m_dir / "intermediate-key.pem");
    const Cert middle = readCert(m_dir / "intermediate.pem");
    const PKey key = keyIn(keyFile);
    const Cert cert = makeCert(key.get(), dnsName, false, middle.get(), middleKey.get());
    writeCerts(chainFile, {cert.get(), middle.get()});
}

void TestPki::selfSign(const fs::path& keyFile, const fs::path& certFile, const std::string& dnsName)
{
    const PKey key = keyIn(keyFile);
    const Cert cert = makeCert(key.get(), dnsName, false, nullptr, nullptr);
    writeCerts(certFile, {cert.get()});
}

} // namespace larkloom::testing
