#include "sha256.h"

#include <QCryptographicHash>

#include <dlfcn.h>

#include <type_traits>

namespace {

// The few libcrypto functions a running digest needs, resolved once.
struct Libcrypto {
    void *(*newContext)() = nullptr;
    void (*freeContext)(void *) = nullptr;
    const void *(*sha256)() = nullptr;
    int (*init)(void *, const void *, void *) = nullptr;
    int (*update)(void *, const void *, size_t) = nullptr;
    int (*final)(void *, unsigned char *, unsigned int *) = nullptr;
    int (*copy)(void *, const void *) = nullptr;

    bool loaded() const { return newContext != nullptr; }

    static const Libcrypto &instance()
    {
        static const Libcrypto library = [] {
            Libcrypto found;
            // Never unloaded: the process may hash again at any time.
            void *handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return found;
            const auto resolve = [handle](auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
                return function != nullptr;
            };
            Libcrypto candidate;
            if (resolve(candidate.newContext, "EVP_MD_CTX_new") && resolve(candidate.freeContext, "EVP_MD_CTX_free") &&
                resolve(candidate.sha256, "EVP_sha256") && resolve(candidate.init, "EVP_DigestInit_ex") &&
                resolve(candidate.update, "EVP_DigestUpdate") && resolve(candidate.final, "EVP_DigestFinal_ex") &&
                resolve(candidate.copy, "EVP_MD_CTX_copy_ex"))
                found = candidate;
            return found;
        }();
        return library;
    }
};

} // namespace

struct Sha256::State {
    const Libcrypto &crypto = Libcrypto::instance();
    void *context = nullptr; // libcrypto's, or null: then the fallback serves
    QCryptographicHash fallback{QCryptographicHash::Sha256};

    State()
    {
        if (!crypto.loaded())
            return;
        context = crypto.newContext();
        if (context && !crypto.init(context, crypto.sha256(), nullptr)) {
            crypto.freeContext(context);
            context = nullptr;
        }
    }
    ~State()
    {
        if (context)
            crypto.freeContext(context);
    }
};

Sha256::Sha256()
    : _state(std::make_unique<State>())
{}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&) noexcept = default;

void Sha256::add(QByteArrayView bytes)
{
    if (_state->context)
        _state->crypto.update(_state->context, bytes.data(), size_t(bytes.size()));
    else
        _state->fallback.addData(bytes);
}

QByteArray Sha256::digest() const
{
    if (!_state->context)
        return _state->fallback.result();
    // Finished on a copy, so that the running digest goes on.
    const Libcrypto &crypto = _state->crypto;
    void *copy = crypto.newContext();
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    const bool done = copy && crypto.copy(copy, _state->context) &&
                      crypto.final(copy, reinterpret_cast<unsigned char *>(digest.data()), &length) && length == 32;
    if (copy)
        crypto.freeContext(copy);
    return done ? digest : QByteArray();
}

QByteArray Sha256::of(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.digest();
}

bool Sha256::usesLibcrypto()
{
    return Libcrypto::instance().loaded();
}
