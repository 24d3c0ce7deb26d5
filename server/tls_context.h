#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace marlox::signaling {

// The TLS context of a wss server, from a PEM certificate chain and private key on disk. Throws
// boost::system::system_error when either cannot be read or they do not belong together.
std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string &certFile, const std::string &keyFile);

// The context that new connections are made with, and its renewal (certificates are renewed every few weeks).
class TlsCertificates {
public:
    // Throws as makeTlsContext does.
    TlsCertificates(std::string certFile, std::string keyFile);

    boost::asio::ssl::context &context() { return *_context; }

    // Reads the certificate chain and key again into a context of their own, which every new connection
    // uses from then on. Only the new pair is served: a context keeps one certificate for each type of key,
    // so a pair put into the old one would leave a retired certificate of another type in service.
    // Connections already open keep the context they were made with (OpenSSL counts its references), so it
    // lives until the last of them ends. On any failure the current context stays and the result says why;
    // on success the result is empty.
    std::string reload();

private:
    std::string _certFile;
    std::string _keyFile;
    std::unique_ptr<boost::asio::ssl::context> _context;
};

} // namespace marlox::signaling
