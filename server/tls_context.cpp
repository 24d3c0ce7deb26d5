#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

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
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1) {
        throw boost::system::system_error(
            boost::system::error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()),
            "the key does not belong to the certificate");
    }
    return tls;
}

std::string reloadTlsContext(asio::ssl::context &live, const std::string &certFile, const std::string &keyFile)
{
    // The new pair is read into a context of its own, so a half-written or mismatched renewal never
    // reaches the live one.
    std::unique_ptr<asio::ssl::context> fresh;
    try {
        fresh = makeTlsContext(certFile, keyFile);
    } catch (const boost::system::system_error &error) {
        return error.what();
    }
    SSL_CTX *from = fresh->native_handle();
    SSL_CTX *to = live.native_handle();
    STACK_OF(X509) *chain = nullptr;
    SSL_CTX_get0_chain_certs(from, &chain);
    // An SSL object copies the context's certificate and key when it is made, so open connections keep
    // theirs; the calls below all run between two events of the one server thread.
    if (SSL_CTX_use_certificate(to, SSL_CTX_get0_certificate(from)) != 1 ||
        SSL_CTX_use_PrivateKey(to, SSL_CTX_get0_privatekey(from)) != 1 || SSL_CTX_set1_chain(to, chain) != 1 ||
        SSL_CTX_check_private_key(to) != 1) {
        const char *reason = ERR_reason_error_string(ERR_get_error());
        ERR_clear_error();
        return std::string("cannot install the new certificate: ") + (reason ? reason : "unknown error");
    }
    return {};
}

} // namespace marlox::signaling
