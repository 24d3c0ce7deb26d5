#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace marlox::signaling {

// The TLS context of a wss server, from a PEM certificate chain and private key on disk. Throws
// boost::system::system_error when either cannot be read or they do not belong together.
std::unique_ptr<boost::asio::ssl::context> makeTlsContext(const std::string &certFile, const std::string &keyFile);

// Reads the certificate chain and key again (certificates are renewed every few weeks) and puts them into
// `live`, which every new connection uses from then on. Connections already open keep the certificate they
// were made with. Both files are read and checked first: on any failure `live` stays as it was and the
// result says why; on success the result is empty.
std::string reloadTlsContext(boost::asio::ssl::context &live, const std::string &certFile, const std::string &keyFile);

} // namespace marlox::signaling
