// A set's security choices as the mail clients get them, and the port a choice proposes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/SetSecurity.h"

namespace {

// One row of the port table: field is the text already in the port field, choice is the security
// choice, smtp picks the SMTP port set rather than the POP one, and proposed is what ProposedPort
// must return.
struct PortCase {
    const char* name;
    const char* field;
    int choice;
    bool smtp;
    const char* proposed;
};

// Lets gtest print a failing case by its name instead of a dump of the struct's bytes.
void PrintTo(const PortCase& item, std::ostream* out) { *out << item.name; }

class ProposedPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(ProposedPortTest, IsTheUsualPortUnlessTheUserTypedOne)
{
    const PortCase& item = GetParam();
    // ProposedPort gets the field text, the choice and the protocol's usual port set, and its text
    // result is compared with the expected text.
    EXPECT_EQ(ProposedPort(item.field, item.choice, item.smtp ? UsualSmtpPort : UsualPopPort), item.proposed);
}

// A field that is empty or holds another choice's usual port is replaced, e.g. POP "110" with
// SSL/TLS becomes "995". A port outside the set, like "2110" or "2525", is kept. The name lambda
// turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Choices, ProposedPortTest,
    testing::Values(PortCase{"PopSslTlsFromEmpty", "", ssSslTls, false, "995"},
                    PortCase{"PopSslTlsFrom110", "110", ssSslTls, false, "995"},
                    PortCase{"PopStartTlsFrom995", "995", ssStartTls, false, "110"},
                    PortCase{"PopTypedPortStays", "2110", ssSslTls, false, "2110"},
                    PortCase{"SmtpStartTlsFrom25", "25", ssStartTls, true, "587"},
                    PortCase{"SmtpSslTlsFrom587", "587", ssSslTls, true, "465"},
                    PortCase{"SmtpNoneFrom465", "465", ssNone, true, "25"},
                    PortCase{"SmtpTypedPortStays", "2525", ssStartTls, true, "2525"}),
    [](const testing::TestParamInfo<PortCase>& info) { return info.param.name; });

TEST(SetSecurity, ClientsGetTheChoicesTheTrustAndTheLogin)
{
    TClientRec client;
    client.POPSecurity = ssSslTls;
    client.POPTrustedCert = "AA:BB";
    client.SMTPSecurity = ssStartTls;
    client.SMTPTrustedCert = "CC:DD";
    client.SMTPUser = "jo";
    client.SMTPPassword = "pw";
    client.SMTPAuthWithoutTLS = true;
    TmsPOPClient pop;
    TmsSMTPClient smtp;
    ApplyPopSecurity(client, pop);
    ApplySmtpLogin(client, smtp);
    EXPECT_EQ(pop.Security(), TmsSecurity::Implicit);
    EXPECT_EQ(pop.TrustedFingerprint(), "AA:BB");
    EXPECT_EQ(smtp.Security(), TmsSecurity::StartTls);
    EXPECT_EQ(smtp.TrustedFingerprint(), "CC:DD");
    EXPECT_EQ(smtp.UserName(), "jo");
    EXPECT_EQ(smtp.Password(), "pw");
    EXPECT_TRUE(smtp.AuthWithoutTls());
    // The same two client objects are reused with a default record, so the second calls must
    // overwrite everything the first ones set: security falls back to None and the user name to
    // empty.
    client = TClientRec{};
    ApplyPopSecurity(client, pop);
    ApplySmtpLogin(client, smtp);
    EXPECT_EQ(pop.Security(), TmsSecurity::None);
    EXPECT_EQ(smtp.Security(), TmsSecurity::None);
    EXPECT_EQ(smtp.UserName(), "");
}

}  // namespace
