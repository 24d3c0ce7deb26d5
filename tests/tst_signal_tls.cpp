#include "support/signal_server_process.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslError>
#include <QStandardPaths>
#include <QWebSocket>

#include <csignal>
#include <memory>

// marlox-signal with a TLS certificate that is renewed while it runs: SIGHUP reads the files again for the
// connections to come, and the desks already online stay connected.
class TestSignalTls : public QObject {
    Q_OBJECT

private:
    // One desk on a wss connection that accepts the test's self-signed certificates.
    struct Desk {
        QWebSocket socket;
        QList<QJsonObject> received;

        explicit Desk(const QString &url)
        {
            QObject::connect(&socket, &QWebSocket::sslErrors, &socket, [this] { socket.ignoreSslErrors(); });
            QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
                received << QJsonDocument::fromJson(text.toUtf8()).object();
            });
            socket.open(QUrl(url));
        }
        bool receivedType(const QString &type) const
        {
            for (const QJsonObject &message : received) {
                if (message.value(QStringLiteral("type")).toString() == type)
                    return true;
            }
            return false;
        }
        QString commonName() const
        {
            return socket.sslConfiguration().peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
        }
    };

    QTemporaryDir m_dir;
    QString m_cert;
    QString m_key;
    SignalServerProcess m_server;

    // A self-signed certificate and its key for 127.0.0.1, named `name` (its common name).
    bool makePair(const QString &name)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        QProcess make;
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                    m_dir.filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
                    m_dir.filePath(name + QStringLiteral(".crt"))});
        return make.waitForFinished(30000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
    }

    // Puts a pair in the place the server reads from, as a renewal does (a new file replaces the old one).
    bool install(const QString &certName, const QString &keyName)
    {
        QFile::remove(m_cert);
        QFile::remove(m_key);
        return QFile::copy(m_dir.filePath(certName + QStringLiteral(".crt")), m_cert) &&
               QFile::copy(m_dir.filePath(keyName + QStringLiteral(".key")), m_key);
    }

    bool reload(int times)
    {
        ::kill(pid_t(m_server.processId()), SIGHUP);
        return QTest::qWaitFor([&] { return m_server.stderrText().count(QStringLiteral("SIGHUP:")) == times; }, 10000);
    }

    std::unique_ptr<Desk> openDesk(const QString &deskId, const QString &scheme = QStringLiteral("wss"))
    {
        auto desk = std::make_unique<Desk>(
            QStringLiteral("%1://127.0.0.1:%2/desktop?deskId=%3").arg(scheme).arg(m_server.port()).arg(deskId));
        if (!QTest::qWaitFor([&] { return desk->receivedType(QStringLiteral("registered")); }, 10000))
            return nullptr;
        return desk;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("no openssl program to make the test certificates");
        QVERIFY(m_dir.isValid());
        m_cert = m_dir.filePath(QStringLiteral("live.crt"));
        m_key = m_dir.filePath(QStringLiteral("live.key"));
        QVERIFY(makePair(QStringLiteral("first")));
        QVERIFY(makePair(QStringLiteral("renewed")));
    }

    void reloadKeepsOpenDesksAndServesTheNewCertificate()
    {
        QVERIFY(install(QStringLiteral("first"), QStringLiteral("first")));
        QVERIFY(m_server.start({QStringLiteral("--cert"), m_cert, QStringLiteral("--key"), m_key}));
        std::unique_ptr<Desk> before = openDesk(QStringLiteral("100000001"));
        QVERIFY(before);
        QCOMPARE(before->commonName(), QStringLiteral("first"));

        QVERIFY(install(QStringLiteral("renewed"), QStringLiteral("renewed")));
        QVERIFY(reload(1));
        QVERIFY2(m_server.stderrText().contains(QStringLiteral("certificate and key reloaded")),
                 qPrintable(m_server.stderrText()));

        std::unique_ptr<Desk> after = openDesk(QStringLiteral("100000002"));
        QVERIFY(after);
        QCOMPARE(after->commonName(), QStringLiteral("renewed"));

        // The desk of the first certificate is still there and still talks: it calls the new one.
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);
        before->socket.sendTextMessage(
            QStringLiteral(R"({"type":"call-request","targetDeskId":"100000002","callerName":"Before"})"));
        QTRY_VERIFY_WITH_TIMEOUT(after->receivedType(QStringLiteral("incoming-call")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(before->receivedType(QStringLiteral("calling")), 10000);
        QVERIFY(m_server.stop());
    }

    void brokenRenewalKeepsThePreviousCertificate_data()
    {
        QTest::addColumn<QString>("certificate"); // what lies in the certificate file after the renewal
        QTest::addColumn<QString>("key");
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
        QVERIFY(m_server.start({QStringLiteral("--cert"), m_cert, QStringLiteral("--key"), m_key}));
        std::unique_ptr<Desk> before = openDesk(QStringLiteral("100000001"));
        QVERIFY(before);

        QVERIFY(install(QStringLiteral("renewed"), key));
        QFile::remove(m_cert);
        if (certificate == QLatin1String("garbage")) {
            QFile file(m_cert);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
        } else if (!certificate.isEmpty()) {
            QVERIFY(QFile::copy(m_dir.filePath(certificate + QStringLiteral(".crt")), m_cert));
        }
        QVERIFY(reload(1));
        QVERIFY2(m_server.stderrText().contains(QStringLiteral("not reloaded, the previous ones stay in use")),
                 qPrintable(m_server.stderrText()));

        std::unique_ptr<Desk> after = openDesk(QStringLiteral("100000002"));
        QVERIFY(after);
        QCOMPARE(after->commonName(), QStringLiteral("first"));
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);

        // A good pair later is taken as usual.
        QVERIFY(install(QStringLiteral("renewed"), QStringLiteral("renewed")));
        QVERIFY(reload(2));
        std::unique_ptr<Desk> renewed = openDesk(QStringLiteral("100000003"));
        QVERIFY(renewed);
        QCOMPARE(renewed->commonName(), QStringLiteral("renewed"));
        QVERIFY(m_server.stop());
    }

    void hangUpWithoutTlsKeepsServing()
    {
        QVERIFY(m_server.start());
        std::unique_ptr<Desk> before = openDesk(QStringLiteral("100000001"), QStringLiteral("ws"));
        QVERIFY(before);
        QVERIFY(reload(1));
        QVERIFY(m_server.stderrText().contains(QStringLiteral("no certificate to reload")));
        QVERIFY(m_server.isRunning());
        QVERIFY(openDesk(QStringLiteral("100000002"), QStringLiteral("ws")));
        QCOMPARE(before->socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(m_server.stop());
    }
};

MARLOX_TEST_MAIN(TestSignalTls)
#include "tst_signal_tls.moc"
