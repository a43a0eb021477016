#include <gtest/gtest.h>

#include "tests/net/HttpTestFixture.h"
#include "tests/support/TestCertificate.h"

namespace obl::test {

namespace {

// TLS verification is never switched off: a self-signed deployment works
// only through its CA file, and only for the host the certificate names.
class HttpTlsTest : public HttpTest {};

TEST_F(HttpTlsTest, SelfSignedPeerIsRejectedWithoutItsCaFile) {
    TestCertificate certificate("127.0.0.1");
    TestHttpServer tls(certificate);
    tls.ServeBytes("/file", "secret video");
    auto request = HttpRequest::Get(tls.Url("/file"));
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    EXPECT_EQ(request.Body(), "");
    EXPECT_TRUE(tls.RequestsTo("/file").empty());
}

TEST_F(HttpTlsTest, CaFileOfTheRequestTrustsTheDeployment) {
    TestCertificate certificate("127.0.0.1");
    ASSERT_TRUE(certificate.WritePem(Path("ca.pem")));
    TestHttpServer tls(certificate);
    tls.ServeBytes("/file", "secret video");
    auto request = HttpRequest::Get(tls.Url("/file"));
    request.SetCaFile(Path("ca.pem"));
    Run(request);

    EXPECT_TRUE(request.Succeeded()) << request.Error();
    EXPECT_EQ(request.Body(), "secret video");
}

TEST_F(HttpTlsTest, CaFileOfTheClientTrustsTheDeployment) {
    TestCertificate certificate("127.0.0.1");
    ASSERT_TRUE(certificate.WritePem(Path("ca.pem")));
    TestHttpServer tls(certificate);
    tls.ServeBytes("/file", "secret video");
    HttpClient trusting(HttpClient::Settings{.caFile = Path("ca.pem")});
    auto request = HttpRequest::Get(tls.Url("/file"));
    request.Send(trusting);
    ASSERT_TRUE(WaitDone(request));

    EXPECT_TRUE(request.Succeeded()) << request.Error();
    EXPECT_EQ(request.Body(), "secret video");
}

TEST_F(HttpTlsTest, CertificateForAnotherHostIsRejectedEvenWhenTrusted) {
    TestCertificate certificate("content.example");
    ASSERT_TRUE(certificate.WritePem(Path("ca.pem")));
    TestHttpServer tls(certificate);
    tls.ServeBytes("/file", "secret video");
    auto request = HttpRequest::Get(tls.Url("/file"));
    request.SetCaFile(Path("ca.pem"));
    Run(request);

    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    EXPECT_TRUE(tls.RequestsTo("/file").empty());
}

}  // namespace

}  // namespace obl::test
