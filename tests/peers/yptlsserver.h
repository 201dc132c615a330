// A loopback https server for tests, with its certificates made at test time: a certificate
// authority of its own and a server certificate it signs for the names a test chooses. Each
// connection does the TLS handshake, reads one request head and gets a fixed reply. The server
// stops by itself after its time bound.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A certificate and its private key, both PEM.
struct ypTlsIdentity {
    std::string certPem;
    std::string keyPem;
};

// A new certificate authority: a self-signed CA certificate over a fresh key. Empty on failure.
ypTlsIdentity ypTlsMakeAuthority(const std::string &commonName);
// A server certificate signed by the authority, for the subject alternative names given as
// OpenSSL writes them ("IP:127.0.0.1", "DNS:example.test", comma-separated). Empty on failure.
ypTlsIdentity ypTlsMakeServer(const ypTlsIdentity &authority, const std::string &altNames);

class ypHttpsServer {
public:
    // Serves at most maxConnections connections for at most boundMs of real time, answering every
    // request with reply (status line, headers and body, as sent).
    ypHttpsServer(const ypTlsIdentity &identity, std::string reply, int maxConnections = 16, int boundMs = 20000);
    ~ypHttpsServer();
    bool ok() const { return m_ok; }
    uint16_t port() const { return m_port; }
    // https://127.0.0.1:port + path
    std::string url(const std::string &path) const;
    // Completed handshakes, and the request targets read over them.
    int handshakes() const { return m_handshakes.load(); }
    std::vector<std::string> targets();

private:
    void run();
    void serve(int sock);
    std::string m_reply;
    int m_maxConnections;
    int m_boundMs;
    bool m_ok = false;
    int m_listen = -1;
    uint16_t m_port = 0;
    void *m_ctx = nullptr;   // SSL_CTX
    std::atomic<int> m_stop{0};
    std::atomic<int> m_handshakes{0};
    std::mutex m_lock;
    std::vector<std::string> m_targets;
    std::thread m_thread;
};
