/*
 * Feeds link strings to DeskLinkParser::parse and checks both halves of the DeskLinkResult that
 * comes back: an optional link with its desk ID, and an error sentence. parse_data lists one link
 * per row with the outcome it must have, and Qt Test runs parse once for each row. An empty deskId
 * column marks a link that must be refused, and only then is the error column compared. A separate
 * test probes the length limit at its exact edge.
 */
#include "rules/desk_link.h"
#include "support/test_main.h"

// The rule that reads a marlox:// link: which links name a desk, and the sentence for each that does not.
class TestDeskLink : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("deskId"); // "" when the link is refused
        QTest::addColumn<QString>("error");  // part of the sentence for the user

        const QString ok;
        QTest::newRow("short deep link") << "marlox://desk/connect?id=824631908&device=macOS-Desk"
                                         << "824631908" << ok;
        QTest::newRow("long deep link") << "marlox://desk/connect?id=824631908&device=macOS-Desk&name=Office-Mac"
                                        << "824631908" << ok;
        // This row and the next hold the two ends of the accepted range, 100000000 and 999999999:
        // nine digits with no zero in front.
        QTest::newRow("id alone") << "marlox://desk/connect?id=100000000"
                                  << "100000000" << ok;
        QTest::newRow("scheme and host in capitals") << "MARLOX://DESK/connect?id=999999999"
                                                     << "999999999" << ok;
        // %38, %32 and %34 decode to 8, 2 and 4, so the ID has to be read after percent-decoding:
        // 824 followed by 631908.
        QTest::newRow("percent-encoded digits") << "marlox://desk/connect?id=%38%32%34631908"
                                                << "824631908" << ok;

        QTest::newRow("missing id") << "marlox://desk/connect?device=macOS-Desk"
                                    << ""
                                    << "carries no desk ID";
        QTest::newRow("no query") << "marlox://desk/connect"
                                  << ""
                                  << "carries no desk ID";
        QTest::newRow("empty id") << "marlox://desk/connect?id=&device=macOS-Desk"
                                  << ""
                                  << "not nine digits";
        QTest::newRow("non-digit id") << "marlox://desk/connect?id=82463190x"
                                      << ""
                                      << "not nine digits";
        // Decodes to 824 631 908, eleven characters with the spaces. The grouped form is refused
        // in a link.
        QTest::newRow("grouped id") << "marlox://desk/connect?id=824%20631%20908"
                                    << ""
                                    << "not nine digits";
        QTest::newRow("eight digits") << "marlox://desk/connect?id=82463190"
                                      << ""
                                      << "not nine digits";
        QTest::newRow("ten digits") << "marlox://desk/connect?id=8246319081"
                                    << ""
                                    << "not nine digits";
        QTest::newRow("leading zero") << "marlox://desk/connect?id=024631908"
                                      << ""
                                      << "not nine digits";
        // These are nine digits to Unicode, so a check built on QChar::isDigit would let them
        // through. The row requires that they be refused.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("marlox://desk/connect?id=٨٢٤٦٣١٩٠٨") << ""
                                             << "not nine digits";
        // Both IDs are well formed, so the parser has to refuse the link rather than pick the
        // first or the last.
        QTest::newRow("two ids") << "marlox://desk/connect?id=824631908&id=123456789"
                                 << ""
                                 << "more than one desk ID";
        QTest::newRow("other host") << "marlox://evil.example/connect?id=824631908"
                                    << ""
                                    << "does not name a desk";
        QTest::newRow("other path") << "marlox://desk/call?id=824631908"
                                    << ""
                                    << "does not name a desk";
        // The host is still desk here and in the port row below, so comparing the host alone would
        // accept both.
        QTest::newRow("user info") << "marlox://someone@desk/connect?id=824631908"
                                   << ""
                                   << "does not name a desk";
        QTest::newRow("port") << "marlox://desk:80/connect?id=824631908"
                              << ""
                              << "does not name a desk";
        QTest::newRow("other scheme") << "https://desk/connect?id=824631908"
                                      << ""
                                      << "not a Marlox link";
        QTest::newRow("no scheme") << "desk/connect?id=824631908"
                                   << ""
                                   << "not a Marlox link";
        QTest::newRow("plain word") << "hello"
                                    << ""
                                    << "not a Marlox link";
        QTest::newRow("empty") << ""
                               << ""
                               << "not a Marlox link";
        // The fixed part is 42 characters, so this link is maxLinkLength + 42 long. Its ID is
        // valid, which leaves the length as the reason for refusal.
        QTest::newRow("overlong") << QStringLiteral("marlox://desk/connect?id=824631908&device=") +
                                         QString(DeskLinkParser::maxLinkLength, u'x')
                                  << ""
                                  << "too long";
    }

    void parse()
    {
        QFETCH(QString, link);
        QFETCH(QString, deskId);
        QFETCH(QString, error);
        const DeskLinkResult result = DeskLinkParser::parse(link);
        if (deskId.isEmpty()) {
            QVERIFY(!result.link);
            // The sentence has to open with this prefix whatever the reason; the row's own text
            // may stand anywhere in it.
            QVERIFY2(result.error.startsWith(QLatin1String("Cannot open the link: ")), qPrintable(result.error));
            QVERIFY2(result.error.contains(error), qPrintable(result.error));
        } else {
            QVERIFY2(result.link.has_value(), qPrintable(result.error));
            QCOMPARE(result.link->deskId, deskId);
            // Link and error exclude each other: a refused link has no value above, and an
            // accepted one has no sentence here.
            QVERIFY(result.error.isEmpty());
        }
    }

    void longestAcceptedLength()
    {
        // A link of exactly the bound is read; one character more is refused unread.
        const QString head = QStringLiteral("marlox://desk/connect?id=824631908&device=");
        // The fill is maxLinkLength - 42 characters of x in the device value, which brings the
        // whole link to exactly maxLinkLength.
        const QString atBound = head + QString(DeskLinkParser::maxLinkLength - head.size(), u'x');
        QVERIFY(DeskLinkParser::parse(atBound).link);
        QVERIFY(!DeskLinkParser::parse(atBound + u'x').link);
    }
};

MARLOX_TEST_MAIN(TestDeskLink)
#include "tst_desk_link.moc"
