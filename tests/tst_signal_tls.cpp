/*
 * Runs a real signal server as a separate process and checks what it does on SIGHUP, over TLS and
 * over plain connections. The tests swap the contents of two fixed paths, signal the server, wait
 * for its answer on stderr, and then judge the result by the certificate a new connection
 * receives. A desk opened before the signal has to be connected afterwards as well. All tests
 * share one temporary directory and one server object, so each test starts the server for itself
 * and stops it at the end.
 */
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QStandardPaths>
#include <QWebSocket>

#include <csignal>
#include <memory>

// marlox-signal with a TLS certificate that is renewed while it runs: SIGHUP reads the files again for the
// connections to come, and the desks already online stay connected.
class TestSignalTls : public QObject {
    Q_OBJECT

private:
    // Declared before the server, so it is destroyed after it: the files outlive the process
    // object that was pointed at them.
    QTemporaryDir _dir;
    // The path given to the server as --cert. It stays the same for the whole run and only the
    // file behind it changes; _key works the same way for --key.
    QString _cert;
    QString _key;
    SignalServerProcess _server;

    // A self-signed certificate and its key for 127.0.0.1, named `name` (its common name), with an EC (P-256)
    // or an RSA key.
    bool makePair(const QString &name, const QString &keyType = QStringLiteral("ec"))
    {
        // The result is false when openssl cannot start, runs longer than 30 seconds or exits with
        // an error. -nodes leaves the key unencrypted, so no passphrase is needed to load it.
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QStringList key =
            keyType == QLatin1String("rsa")
                ? QStringList{QStringLiteral("-newkey"), QStringLiteral("rsa:2048")}
                : QStringList{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:P-256")};
        QProcess make;
        make.start(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                                QStringList{QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
                                            QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                                            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                            QStringLiteral("-keyout"), _dir.filePath(name + QStringLiteral(".key")),
                                            QStringLiteral("-out"), _dir.filePath(name + QStringLiteral(".crt"))});
        return make.waitForFinished(30000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
    }

    // The common name of the certificate that the server shows a client offering only the TLS 1.2 suites
    // `ciphers` (OpenSSL's names; empty: what a client offers by default), or an empty string when the
    // handshake fails.
    QString servedName(const QString &ciphers = {})
    {
        // The blocking wait below is possible because the server runs in its own process and needs
        // no event loop here.
        QSslSocket socket;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!ciphers.isEmpty()) {
            // The protocol is pinned because TLS 1.2 suite names include the certificate's key
            // type (ECDHE-RSA, ECDHE-ECDSA), while TLS 1.3 suites do not. Without the pin, the
            // suite list could not select a key type.
            configuration.setProtocol(QSsl::TlsV1_2);
            configuration.setCiphers(ciphers);
        }
        socket.setSslConfiguration(configuration);
        // Must be connected before the handshake starts: the certificates are self-signed, so
        // verification reports errors, and the handshake would fail if they were not ignored.
        connect(&socket, &QSslSocket::sslErrors, this, [&] { socket.ignoreSslErrors(); });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), _server.port());
        if (!socket.waitForEncrypted(10000))
            return {};
        return socket.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
    }

    // Puts a pair in the place the server reads from, as a renewal does (a new file replaces the old one).
    bool install(const QString &certName, const QString &keyName)
    {
        // QFile::copy refuses to overwrite, so the old files have to go first. The results of the
        // removals are ignored because on the first install there is nothing to remove.
        QFile::remove(_cert);
        QFile::remove(_key);
        return QFile::copy(_dir.filePath(certName + QStringLiteral(".crt")), _cert) &&
               QFile::copy(_dir.filePath(keyName + QStringLiteral(".key")), _key);
    }

    // Signals the server and waits up to 10 seconds for its answer. `times` is the total number of
    // "SIGHUP:" messages since this server run began, not the number of signals to send: the
    // second reload of a run passes 2. Success and failure both count, so callers check the
    // outcome separately.
    bool reload(int times)
    {
        ::kill(pid_t(_server.processId()), SIGHUP);
        return QTest::qWaitFor([&] { return _server.stderrText().count(QStringLiteral("SIGHUP:")) == times; }, 10000);
    }

    // A registered desk on a wss (or ws) connection that accepts the test's self-signed certificates.
    std::unique_ptr<PeerDesk> openDesk(const QString &deskId, const QString &scheme = QStringLiteral("wss"))
    {
        auto desk =
            std::make_unique<PeerDesk>(QStringLiteral("%1://127.0.0.1:%2/desktop").arg(scheme).arg(_server.port()),
                                       deskId, QStringLiteral("Desk"), PeerDesk::Certificate::AnyAccepted);
        if (!desk->registered(10000))
            return nullptr;
        return desk;
    }

    // Reads the certificate from the desk's own handshake, so a desk opened before a renewal goes
    // on reporting the old name.
    static QString commonName(const PeerDesk &desk)
    {
        return desk.socket.sslConfiguration().peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, since none has certificates to
        // work with.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("no openssl program to make the test certificates");
        QVERIFY(_dir.isValid());
        _cert = _dir.filePath(QStringLiteral("live.crt"));
        _key = _dir.filePath(QStringLiteral("live.key"));
        // The common name equals the file name, so a test can compare a served name directly with
        // the name of the pair it installed.
        QVERIFY(makePair(QStringLiteral("first")));
        QVERIFY(makePair(QStringLiteral("renewed")));
        QVERIFY(makePair(QStringLiteral("first-rsa"), QStringLiteral("rsa")));
        QVERIFY(makePair(QStringLiteral("renewed-rsa"), QStringLiteral("rsa")));
    }

    void reloadKeepsOpenDesksAndServesTheNewCertificate()
    {
        QVERIFY(install(QStringLiteral("first"), QStringLiteral("first")));
        QVERIFY(_server.start({QStringLiteral("--cert"), _cert, QStringLiteral("--key"), _key}));
        std::unique_ptr<PeerDesk> before = openDesk(QStringLiteral("100000001"));
        QVERIFY(before);
        QCOMPARE(commonName(*before), QStringLiteral("first"));

        QVERIFY(install(QStringLiteral("renewed"), QStringLiteral("renewed")));
        QVERIFY(reload(1));
        QVERIFY2(_server.stderrText().contains(QStringLiteral("certificate and key reloaded")),
                 qPrintable(_server.stderrText()));

        std::unique_ptr<PeerDesk> after = openDesk(QStringLiteral("100000002"));
        QVERIFY(after);
        QCOMPARE(commonName(*after), QStringLiteral("renewed"));

        // The desk of the first certificate is still there and still talks: it calls the new one.
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);
        // The request travels over the old connection and the reply "calling" comes back on it, so
        // both directions are proven to work, beyond the socket merely reporting that it is
        // connected.
        before->socket.sendTextMessage(
            QStringLiteral(R"({"type":"call-request","targetDeskId":"100000002","callerName":"Before"})"));
        QTRY_VERIFY_WITH_TIMEOUT(after->hasType(QStringLiteral("incoming-call")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(before->hasType(QStringLiteral("calling")), 10000);
        QVERIFY(_server.stop());
    }

    void renewalWithAnotherKeyTypeRetiresTheOldPair_data()
    {
        QTest::addColumn<QString>("before"); // the pair served first
        QTest::addColumn<QString>("after");  // the renewal
        QTest::addColumn<QString>("beforeSuites");
        QTest::addColumn<QString>("afterSuites");
        // Each list can be satisfied by one key type only. In the row "RSA, then EC", rsaSuites
        // yields "first-rsa" before the reload and an empty name after it, while ecSuites then
        // yields "renewed".
        const QString rsaSuites = QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384");
        const QString ecSuites = QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384");
        QTest::newRow("RSA, then EC") << "first-rsa"
                                      << "renewed" << rsaSuites << ecSuites;
        QTest::newRow("EC, then RSA") << "first"
                                      << "renewed-rsa" << ecSuites << rsaSuites;
    }

    void renewalWithAnotherKeyTypeRetiresTheOldPair()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, beforeSuites);
        QFETCH(QString, afterSuites);
        QVERIFY(install(before, before));
        QVERIFY(_server.start({QStringLiteral("--cert"), _cert, QStringLiteral("--key"), _key}));
        QCOMPARE(servedName(), before);
        // Shows that these suites do work with the first pair, so that their failure after the
        // reload can be put down to the renewal.
        QCOMPARE(servedName(beforeSuites), before);
        std::unique_ptr<PeerDesk> online = openDesk(QStringLiteral("100000001"));
        QVERIFY(online);

        // The key type changes here on purpose: OpenSSL keeps one certificate per key type in a
        // context, so loading the new pair into the old context would leave both being served.
        QVERIFY(install(after, after));
        QVERIFY(reload(1));
        // Only the new pair is served, whatever a client offers: one that can take only the retired key's
        // type gets no certificate at all.
        QCOMPARE(servedName(), after);
        QCOMPARE(servedName(afterSuites), after);
        // An empty name could also mean an unreachable server; the successful connections just
        // before and after this line rule that out.
        QCOMPARE(servedName(beforeSuites), QString());
        std::unique_ptr<PeerDesk> renewed = openDesk(QStringLiteral("100000002"));
        QVERIFY(renewed);
        QCOMPARE(commonName(*renewed), after);
        QCOMPARE(online->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(_server.stop());
    }

    void brokenRenewalKeepsThePreviousCertificate_data()
    {
        // Either the name of a pair, an empty string for no file, or the marker "garbage" for a
        // file that the test writes itself.
        QTest::addColumn<QString>("certificate"); // what lies in the certificate file after the renewal
        QTest::addColumn<QString>("key");
        // Both files are readable on their own here; only the match between certificate and key is
        // broken.
        QTest::newRow("key of another certificate") << "renewed"
                                                    << "first";
        QTest::newRow("certificate file missing") << ""
                                                  << "renewed";
        QTest::newRow("certificate file not PEM") << "garbage"
                                                  << "renewed";
    }

    void brokenRenewalKeepsThePreviousCertificate()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QVERIFY(install(QStringLiteral("first"), QStringLiteral("first")));
        QVERIFY(_server.start({QStringLiteral("--cert"), _cert, QStringLiteral("--key"), _key}));
        std::unique_ptr<PeerDesk> before = openDesk(QStringLiteral("100000001"));
        QVERIFY(before);

        // install() accepts only names of existing pairs, so a good certificate goes in first and
        // is then removed. For the empty case that removal is already the final state; the other
        // cases write a new file in its place.
        QVERIFY(install(QStringLiteral("renewed"), key));
        QFile::remove(_cert);
        if (certificate == QLatin1String("garbage")) {
            QFile file(_cert);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
        } else if (!certificate.isEmpty()) {
            QVERIFY(QFile::copy(_dir.filePath(certificate + QStringLiteral(".crt")), _cert));
        }
        // A failed reload also writes one "SIGHUP:" message, so this only proves that the signal
        // was handled; the text checked next tells how it ended.
        QVERIFY(reload(1));
        QVERIFY2(_server.stderrText().contains(QStringLiteral("not reloaded, the previous ones stay in use")),
                 qPrintable(_server.stderrText()));

        std::unique_ptr<PeerDesk> after = openDesk(QStringLiteral("100000002"));
        QVERIFY(after);
        QCOMPARE(commonName(*after), QStringLiteral("first"));
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);

        // A good pair later is taken as usual.
        QVERIFY(install(QStringLiteral("renewed"), QStringLiteral("renewed")));
        // The message of the failed attempt still counts, hence 2. The name served to the third
        // desk is what shows that this reload succeeded.
        QVERIFY(reload(2));
        std::unique_ptr<PeerDesk> renewed = openDesk(QStringLiteral("100000003"));
        QVERIFY(renewed);
        QCOMPARE(commonName(*renewed), QStringLiteral("renewed"));
        QVERIFY(_server.stop());
    }

    // The default action of SIGHUP ends a process, so a server without a certificate has to handle
    // the signal too. The desks use ws, and both the old connection and a new one must work
    // afterwards.
    void hangUpWithoutTlsKeepsServing()
    {
        QVERIFY(_server.start());
        std::unique_ptr<PeerDesk> before = openDesk(QStringLiteral("100000001"), QStringLiteral("ws"));
        QVERIFY(before);
        QVERIFY(reload(1));
        QVERIFY(_server.stderrText().contains(QStringLiteral("no certificate to reload")));
        QVERIFY(_server.isRunning());
        QVERIFY(openDesk(QStringLiteral("100000002"), QStringLiteral("ws")));
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(_server.stop());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class definition.
MARLOX_TEST_MAIN(TestSignalTls)
#include "tst_signal_tls.moc"
