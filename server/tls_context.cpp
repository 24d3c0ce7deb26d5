/*
 * Builds an OpenSSL server context from PEM files and replaces it on renewal. Construction and
 * reload share one builder: a failure there throws out of the constructor, while reload turns it
 * into text.
 */
#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace marlox::signaling {

namespace asio = boost::asio;

std::unique_ptr<asio::ssl::context> makeTlsContext(const std::string &certFile, const std::string &keyFile)
{
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    tls->use_certificate_chain_file(certFile);
    tls->use_private_key_file(keyFile, asio::ssl::context::pem);
    // This check reports through its return value and OpenSSL's error queue, so the queued code is
    // wrapped in the exception type reload() catches.
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1) {
        throw boost::system::system_error(
            boost::system::error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()),
            "the key does not belong to the certificate");
    }
    return tls;
}

TlsCertificates::TlsCertificates(std::string certFile, std::string keyFile)
    : _certFile(std::move(certFile))
    , _keyFile(std::move(keyFile))
    , _context(makeTlsContext(_certFile, _keyFile))
{}

std::string TlsCertificates::reload()
{
    // A half-written or mismatched renewal never replaces the context in use.
    try {
        // The new context is complete before the assignment starts, so a throw leaves the old one
        // in place. References obtained earlier from context() dangle afterwards.
        _context = makeTlsContext(_certFile, _keyFile);
    } catch (const boost::system::system_error &error) {
        return error.what();
    }
    return {};
}

} // namespace marlox::signaling
