#include "UpdateNetTestEnv.h"

#include "update/VersionCheck.h"

#include <gtest/gtest.h>

using namespace updatetest;

namespace {

VersionCheck::Result RunCheck(const UpdateContext &context)
{
    VersionCheck check(context);
    bool finished = false;
    QObject::connect(&check, &VersionCheck::Finished, [&] { finished = true; });
    check.Start();
    EXPECT_TRUE(WaitUntil([&] { return finished; }));
    return check.Decision();
}

TEST(VersionCheck, TheServersFirstLineDecides)
{
    UpdateNetEnv env;
    struct Case
    {
        QByteArray text;
        VersionCheck::Outcome outcome;
        VersionRule::Offer offer;
    } cases[] = {
        {"12.0.1.0\nFixes and speed.\n", VersionCheck::Outcome::Offer, VersionRule::Offer::Minor},
        {"13.0.0.0\r\n", VersionCheck::Outcome::Offer, VersionRule::Offer::Major},
        {"12.0.0.0\n", VersionCheck::Outcome::UpToDate, VersionRule::Offer::None},
        {"11.9.9.9", VersionCheck::Outcome::UpToDate, VersionRule::Offer::None},
        {"<html><body>Welcome to the hotel network</body></html>", VersionCheck::Outcome::Failed,
         VersionRule::Offer::None},
        {"", VersionCheck::Outcome::Failed, VersionRule::Offer::None},
        {QByteArray("\x00\xff\xfe garbage", 11), VersionCheck::Outcome::Failed, VersionRule::Offer::None},
    };
    for (const Case &c : cases) {
        env.ServeVersion(c.text);
        const VersionCheck::Result result = RunCheck(env.Context);
        EXPECT_EQ(result.Kind, c.outcome) << c.text.constData();
        EXPECT_EQ(result.Offered.Kind, c.offer) << c.text.constData();
    }
}

TEST(VersionCheck, AnOfferCarriesTheTrimmedLineAndTheLineAsSent)
{
    UpdateNetEnv env;
    env.ServeVersion("  12.0.2.0  \nmore\n");
    const VersionCheck::Result result = RunCheck(env.Context);
    ASSERT_EQ(result.Kind, VersionCheck::Outcome::Offer);
    EXPECT_EQ(result.Offered.VersionText, QStringLiteral("12.0.2.0"));
    EXPECT_EQ(result.Offered.RawLine, QStringLiteral("  12.0.2.0  "));
    EXPECT_EQ(result.Offered.InfoType, QStringLiteral("Minor"));
    EXPECT_EQ(result.Offered.UpdateText, QStringLiteral("Minor Update"));
    // Once installed (recorded), the same line is no offer any more.
    VersionRecord::Store(result.Offered);
    EXPECT_EQ(RunCheck(env.Context).Kind, VersionCheck::Outcome::UpToDate);
}

TEST(VersionCheck, A404OrAnOversizedTextIsAFailedCheck)
{
    UpdateNetEnv env;
    VersionCheck::Result result = RunCheck(env.Context);  // nothing served: 404
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::HttpStatus);
    EXPECT_EQ(result.Failure.HttpCode, 404);
    EXPECT_EQ(result.Failure.Detail, QStringLiteral("Not Found"));

    env.ServeVersion("13.0.0.0\n" + QByteArray(VersionCheck::kMaxTextBytes, 'x'));
    result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::TooLarge);
}

TEST(VersionCheck, AServerThatIsGoneEndsTheCheck)
{
    UpdateNetEnv env;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    env.Context.UpdateLink = QStringLiteral("http://127.0.0.1:%1/updates/").arg(closedPort);
    const VersionCheck::Result result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::NetworkError);
}

TEST(VersionCheck, AServerThatStopsAnsweringEndsTheCheck)
{
    UpdateNetEnv env;
    LocalUpdateServer::Response silent;
    silent.Hold = true;
    env.Server.Set("DravineQuindlemarchPhotoforMac.txt", silent);
    env.Context.Policy.TransferTimeoutMs = 300;
    const VersionCheck::Result result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::NetworkError);
    EXPECT_EQ(env.Server.Requests.size(), 1);
}

TEST(VersionCheck, PlainHttpIsRefusedWithoutTheTestPolicy)
{
    UpdateNetEnv env;
    env.ServeVersion("13.0.0.0\n");
    env.Context.Policy.AllowLoopbackHttp = false;
    const VersionCheck::Result result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::Refused);
    EXPECT_TRUE(env.Server.Requests.isEmpty());
}

TEST(VersionCheck, CredentialsOfTheLinkNeverGoOverPlainHttp)
{
    UpdateNetEnv env;
    env.Context.UpdateLink = env.Server.Link(QStringLiteral("alice:secret"));
    env.ServeVersion("13.0.0.0\n");
    EXPECT_EQ(RunCheck(env.Context).Kind, VersionCheck::Outcome::Offer);
    // A server that asks for them does not get them either.
    LocalUpdateServer::Response ask;
    ask.Status = 401;
    ask.Reason = "Unauthorized";
    ask.ExtraHeaders = "WWW-Authenticate: Basic realm=\"updates\"\r\n";
    env.Server.Set("DravineQuindlemarchPhotoforMac.txt", ask);
    EXPECT_EQ(RunCheck(env.Context).Kind, VersionCheck::Outcome::Failed);
    ASSERT_GE(env.Server.Requests.size(), 2);
    for (const LocalUpdateServer::Request &request : env.Server.Requests) {
        EXPECT_FALSE(request.Headers.contains("authorization"));
        EXPECT_EQ(request.Path, QByteArray("/updates/DravineQuindlemarchPhotoforMac.txt"));
    }
}

TEST(VersionCheck, ARedirectToAPlaceThePolicyRefusesIsNotFollowed)
{
    UpdateNetEnv env;
    LocalUpdateServer::Response moved;
    moved.Status = 302;
    moved.Reason = "Found";
    moved.ExtraHeaders = "Location: http://10.255.255.1/evil.txt\r\n";
    env.Server.Set("DravineQuindlemarchPhotoforMac.txt", moved);
    const VersionCheck::Result result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::Refused);
}

TEST(VersionCheck, HttpsChecksTheServersCertificate)
{
    UpdateNetEnv env;
    const QSslConfiguration tls = MakeServerTls(env.Settings.path());
    ASSERT_FALSE(tls.localCertificate().isNull());
    LocalUpdateServer secure(&tls);
    secure.SetBody("DravineQuindlemarchPhotoforMac.txt", "13.0.0.0\n");
    env.Context.UpdateLink = secure.Link();
    env.Context.Policy.AllowLoopbackHttp = false;
    // A certificate nobody vouches for: no request goes through.
    VersionCheck::Result result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Failed);
    EXPECT_EQ(result.Failure.Code, UpdateResult::Status::NetworkError);
    EXPECT_TRUE(secure.Requests.isEmpty());
    env.Context.Policy.ExtraTrustedCertificates = {tls.localCertificate()};
    result = RunCheck(env.Context);
    EXPECT_EQ(result.Kind, VersionCheck::Outcome::Offer);
    EXPECT_EQ(secure.Requests.size(), 1);
}

TEST(VersionCheck, TheLinksCredentialsGoToItsHttpsServerWhenItAsks)
{
    UpdateNetEnv env;
    const QSslConfiguration tls = MakeServerTls(env.Settings.path());
    ASSERT_FALSE(tls.localCertificate().isNull());
    LocalUpdateServer secure(&tls);
    LocalUpdateServer::Response version;
    version.Body = "13.0.0.0\n";
    version.RequiredAuthorization = "Basic " + QByteArray("alice:secret").toBase64();
    secure.Set("DravineQuindlemarchPhotoforMac.txt", version);
    env.Context.UpdateLink = secure.Link(QStringLiteral("alice:secret"));
    env.Context.Policy.ExtraTrustedCertificates = {tls.localCertificate()};
    EXPECT_EQ(RunCheck(env.Context).Kind, VersionCheck::Outcome::Offer);
    ASSERT_EQ(secure.Requests.size(), 2);
    EXPECT_FALSE(secure.Requests[0].Headers.contains("authorization"));  // only when asked
    EXPECT_EQ(secure.Requests[1].Headers.value("authorization"), version.RequiredAuthorization);
}

} // namespace
