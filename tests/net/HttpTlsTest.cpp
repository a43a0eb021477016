#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/net/HttpTestFixture.h"
#include "tests/support/TestCertificate.h"

namespace obl::test {

namespace {

// TLS verification is never switched off: a self-signed deployment works
// only through its CA file, and only for the host the certificate names.
class HttpTlsTest : public HttpTest {
protected:
    /// Fetches "/file" over TLS from a server whose certificate names
    /// `certificateHost`; the CA file holds that certificate.
    HttpRequest Fetch(const std::string& certificateHost, const std::function<void(HttpRequest&)>& trust,
                      HttpClient& via) {
        TestCertificate certificate(certificateHost);
        EXPECT_TRUE(certificate.WritePem(Path("ca.pem")));
        TestHttpServer tls(certificate);
        tls.ServeBytes("/file", "secret video");
        auto request = HttpRequest::Get(tls.Url("/file"));
        trust(request);
        request.Send(via);
        EXPECT_TRUE(WaitDone(request));
        _reachedHandler = !tls.RequestsTo("/file").empty();
        return request;
    }
    bool _reachedHandler = false;
};

const auto kNoCaFile = [](HttpRequest&) {};

TEST_F(HttpTlsTest, SelfSignedPeerIsRejectedWithoutItsCaFile) {
    auto request = Fetch("127.0.0.1", kNoCaFile, client);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    EXPECT_EQ(request.Body(), "");
    EXPECT_FALSE(_reachedHandler);
}

TEST_F(HttpTlsTest, CaFileOfTheRequestTrustsTheDeployment) {
    auto request = Fetch(
        "127.0.0.1", [&](HttpRequest& r) { r.SetCaFile(Path("ca.pem")); }, client);
    EXPECT_TRUE(request.Succeeded()) << request.Error();
    EXPECT_EQ(request.Body(), "secret video");
}

TEST_F(HttpTlsTest, CaFileOfTheClientTrustsTheDeployment) {
    HttpClient trusting(HttpClient::Settings{.caFile = Path("ca.pem")});
    auto request = Fetch("127.0.0.1", kNoCaFile, trusting);
    EXPECT_TRUE(request.Succeeded()) << request.Error();
    EXPECT_EQ(request.Body(), "secret video");
}

TEST_F(HttpTlsTest, CertificateForAnotherHostIsRejectedEvenWhenTrusted) {
    auto request = Fetch(
        "content.example", [&](HttpRequest& r) { r.SetCaFile(Path("ca.pem")); }, client);
    EXPECT_FALSE(request.Succeeded());
    EXPECT_NE(request.Error(), "");
    EXPECT_FALSE(_reachedHandler);
}

}  // namespace

}  // namespace obl::test
