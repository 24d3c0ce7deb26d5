#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// A running SHA-256. The system's libcrypto does the work when it is there (loaded at the first use, never
// at start-up: it hashes more than ten times as fast as QCryptographicHash), QCryptographicHash otherwise.
class MARLOX_CORE_EXPORT Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 &&) noexcept;
    Sha256 &operator=(Sha256 &&) noexcept;

    void add(QByteArrayView bytes);
    // The digest of everything added so far; more may be added afterwards.
    QByteArray digest() const;

    static QByteArray of(QByteArrayView bytes);
    // Whether libcrypto serves (for the benchmark's notes).
    static bool usesLibcrypto();

private:
    struct State;
    std::unique_ptr<State> _state;
};
