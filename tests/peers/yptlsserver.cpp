// Loopback https server over OpenSSL (the TLS library the HTTP layer's libcurl build uses), with
// keys and certificates generated in memory for each test.
#include "tests/peers/yptlsserver.h"

#include <functional>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/net/plnet.h"
#include "tests/peers/ypaccept.h"

namespace {

// Makes certificates in memory and serves a fixed reply over TLS with them. Identities travel as
// PEM text: s_Make builds and signs one, ypTlsMakeServer parses the authority back to sign with
// it, and ypHttpsServer parses its own into an SSL_CTX. One thread then accepts connections and
// handles each in serve, sharing the target list under m_lock and the handshake count and stop
// flag as atomics. These overloads let a single deleter release every OpenSSL type used here,
// including on early returns.
struct Free {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
template <typename T> using Own = std::unique_ptr<T, Free>;

// Collects what the callback writes into a memory BIO. The text is copied out because the data
// pointer belongs to the BIO, which is freed on return; a failed or empty write gives "".
std::string s_Pem(const std::function<int(BIO *)> &write)
{
    Own<BIO> b(BIO_new(BIO_s_mem()));
    if (!b || !write(b.get()))
        return "";
    char *data = nullptr;
    long n = BIO_get_mem_data(b.get(), &data);
    return n > 0 ? std::string(data, (size_t)n) : "";
}

Own<EVP_PKEY> s_ReadKey(const std::string &pem)
{
    // The BIO reads the string's own bytes without copying them, so pem must outlive it; here it
    // does, as parsing ends before the return.
    Own<BIO> b(BIO_new_mem_buf(pem.data(), (int)pem.size()));
    return Own<EVP_PKEY>(b ? PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr) : nullptr);
}

Own<X509> s_ReadCert(const std::string &pem)
{
    Own<BIO> b(BIO_new_mem_buf(pem.data(), (int)pem.size()));
    return Own<X509>(b ? PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool s_AddExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The context tells OpenSSL where to find the keys behind computed values such as "hash" and
    // "keyid", so the subject's public key must be set before this is called.
    X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
    Own<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &v3, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A P-256 key, a certificate for it valid from an hour ago for a day, signed by issuerKey (itself
// when issuer is null).
ypTlsIdentity s_Make(const std::string &commonName, X509 *issuer, EVP_PKEY *issuerKey, bool authority,
                     const std::string &altNames)
{
    // Shared by all certificates of the process, so two made by one authority never carry the same
    // serial.
    static std::atomic<long> serial{1};
    Own<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Own<X509> cert(X509_new());
    if (!key || !cert)
        return {};
    // Version numbers start at zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial.fetch_add(1));
    // Both offsets are seconds from now. Starting 3600 in the past tolerates small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)commonName.c_str(), -1, -1, 0);
    X509 *iss = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
    // The authority gets a subject key identifier because "keyid:always" in a server certificate
    // copies it from the issuer and fails when there is none.
    bool ok = authority ? s_AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE") &&
                              s_AddExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                              s_AddExt(cert.get(), iss, NID_subject_key_identifier, "hash")
                        : s_AddExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE") &&
                              s_AddExt(cert.get(), iss, NID_ext_key_usage, "serverAuth") &&
                              s_AddExt(cert.get(), iss, NID_subject_alt_name, altNames.c_str()) &&
                              s_AddExt(cert.get(), iss, NID_authority_key_identifier, "keyid:always");
    // Signing comes last since the signature covers every field and extension set above. X509_sign
    // returns the signature size, 0 on failure.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()) == 0)
        return {};
    ypTlsIdentity id;
    id.certPem = s_Pem([&](BIO *b) { return PEM_write_bio_X509(b, cert.get()); });
    id.keyPem = s_Pem([&](BIO *b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    if (id.certPem.empty() || id.keyPem.empty())
        return {};
    return id;
}

}   // namespace

ypTlsIdentity ypTlsMakeAuthority(const std::string &commonName)
{
    return s_Make(commonName, nullptr, nullptr, true, "");
}

ypTlsIdentity ypTlsMakeServer(const ypTlsIdentity &authority, const std::string &altNames)
{
    Own<X509> caCert = s_ReadCert(authority.certPem);
    Own<EVP_PKEY> caKey = s_ReadKey(authority.keyPem);
    if (!caCert || !caKey)
        return {};
    return s_Make("Yaro test server", caCert.get(), caKey.get(), false, altNames);
}

ypHttpsServer::ypHttpsServer(const ypTlsIdentity &identity, std::string reply, int maxConnections, int boundMs)
    : m_reply(std::move(reply)), m_maxConnections(maxConnections), m_boundMs(boundMs)
{
    Own<X509> cert = s_ReadCert(identity.certPem);
    Own<EVP_PKEY> key = s_ReadKey(identity.keyPem);
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    // Stored before the checks so that the destructor frees the context even when construction
    // stops early.
    m_ctx = ctx;
    // The context takes its own references, so cert and key may be released at the end of the
    // constructor. Setting the key also fails if it does not match the certificate already set.
    if (!cert || !key || !ctx || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key.get()) != 1)
        return;
    m_listen = ypListenLoopback(&m_port);
    if (m_listen == PL_SOCKET_NONE)
        return;
    m_ok = true;
    // Started last, once the context and listening socket that run() uses are in place.
    m_thread = std::thread([this] { run(); });
}

ypHttpsServer::~ypHttpsServer()
{
    // The thread must have ended before the socket and context it uses are released. After a
    // failed construction there is no thread to join.
    m_stop.store(1);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen != PL_SOCKET_NONE)
        plNetClose(m_listen);
    SSL_CTX_free((SSL_CTX *)m_ctx);
}

std::string ypHttpsServer::url(const std::string &path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ypHttpsServer::targets()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_targets;
}

void ypHttpsServer::run()
{
    // OpenSSL writes to the socket itself: a client that has already hung up (as one refusing our
    // certificate does) must give this thread EPIPE, not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only; the program's other threads keep their own handling of
    // SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ypAcceptLoop(m_listen, m_maxConnections, m_boundMs, m_stop, [this](int sock) { serve(sock); });
}

void ypHttpsServer::serve(int sock)
{
    // A client that stalls mid-handshake cannot hold the server past a few seconds.
    struct timeval tv = {3, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL *ssl = SSL_new((SSL_CTX *)m_ctx);
    if (!ssl)
        return;
    SSL_set_fd(ssl, sock);
    if (SSL_accept(ssl) == 1) {
        m_handshakes.fetch_add(1);
        std::string head;
        char buf[4096];
        // The socket time-out limits a single read; this deadline also stops a client that keeps
        // sending small pieces. A read begun just before it can still run its own 3 seconds.
        int64_t end = ypNowMs() + 3000;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && ypNowMs() < end) {
            int r = SSL_read(ssl, buf, sizeof buf);
            if (r <= 0)
                break;
            head.append(buf, (size_t)r);
        }
        // The target lies between the first two spaces: "GET /a HTTP/1.1" has them at 3 and 6,
        // giving substr(4, 2), "/a".
        size_t sp1 = head.find(' '), sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
        if (sp2 != std::string::npos) {
            std::lock_guard<std::mutex> g(m_lock);
            m_targets.push_back(head.substr(sp1 + 1, sp2 - sp1 - 1));
        }
        // Only a complete head is answered, though a target may already have been recorded from a
        // partial one.
        if (head.find("\r\n\r\n") != std::string::npos)
            SSL_write(ssl, m_reply.data(), (int)m_reply.size());
        SSL_shutdown(ssl);
    }
    // OpenSSL's error queue belongs to the thread, which goes on to serve other connections;
    // clearing it keeps old errors from showing up there.
    ERR_clear_error();
    // SSL_set_fd does not hand over the descriptor, so this leaves sock open.
    SSL_free(ssl);
}
