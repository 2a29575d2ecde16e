/*
 * Checks alert mail from the recipient list down to the delivered message. A list becomes separate
 * "SMTP:" addressed messages handed to a session; text helpers turn such an address into an
 * envelope address and build the headers and body; two transports then carry the result, one
 * talking SMTP to a local sink and one writing numbered files. Both transports follow the same
 * order: adjust the limits or settings, Load a session, Send, then read the Tally or end the
 * session. SMTP sends are queued, so those tests flush or destroy the session before they judge
 * what was delivered.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/smtp_mail.h"
#include "monitor/mail_text.h"
#include "monitor/mapi_mail.h"
#include "sim/outbox_mail.h"
#include "support/smtp_sink.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

// The list is cut at every semicolon, with no trimming and no skipping of empty pieces, so n
// semicolons give n + 1 messages. ";;c@z" has two and gives two bare "SMTP:" addresses and then
// "SMTP:c@z"; an empty list still gives one message. Sorting out unusable addresses is left to
// EnvelopeAddress, which is tested below.
TEST(MapiMail, OneMessagePerPieceOfTheList) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a@x.com;b@y.com", {"SMTP:a@x.com", "SMTP:b@y.com"}},
        {"a@x.com;", {"SMTP:a@x.com", "SMTP:"}},
        {" a@x.com", {"SMTP: a@x.com"}},
        {"", {"SMTP:"}},
        {";;c@z", {"SMTP:", "SMTP:", "SMTP:c@z"}},
    };
    for (const auto& [list, expected] : cases) {
        test::TestMachine m;
        CMapiMail mail(MailSettings{}, &m.mail);
        // Send works without a Logon before it, and it returns true even for a list with empty
        // pieces, so the result does not tell whether an address was usable.
        EXPECT_TRUE(mail.Send("VGA Warning", list, "VGA Hardware Alert: BOX", "body"));
        std::vector<std::string> got;
        for (const auto& s : m.mail.sent) {
            got.push_back(s.address);
            EXPECT_EQ(s.recipientName, "VGA Warning");
            EXPECT_EQ(s.subject, "VGA Hardware Alert: BOX");
            EXPECT_EQ(s.body, "body");
        }
        EXPECT_EQ(got, expected) << list;
    }
}

// The result of Logon has three values: 0 for success, 2 when there is no mail system to load, and
// 1 for a logon that the mail system turned down.
TEST(MapiMail, LogonResults) {
    {
        test::TestMachine m;
        m.mail.unavailable = true;
        CMapiMail mail(MailSettings{}, &m.mail);
        EXPECT_EQ(mail.Logon(), 2);
        mail.Logoff();
        // With no session there is nothing to log off from, so Logoff must not reach the mail
        // system.
        EXPECT_EQ(m.mail.logoffs, 0);
        EXPECT_TRUE(mail.Send("n", "a@b", "s", "b"));  // nothing to send through
        EXPECT_TRUE(m.mail.sent.empty());
    }
    for (int result : {0, 1, 7}) {
        test::TestMachine m;
        m.mail.logonResult = result;
        CMapiMail mail(MailSettings{}, &m.mail);
        // A nonzero code is flattened to 1: the transport's 7 comes out as 1, and callers cannot
        // tell it from another failure.
        EXPECT_EQ(mail.Logon(), result == 0 ? 0 : 1);
        mail.Logoff();
        // Logoff is passed on even after a failed logon, because the mail system itself was
        // loaded.
        EXPECT_EQ(m.mail.logoffs, 1);
    }
}

TEST(MapiMail, SettingsComeFromBesideTheCardSettings) {
    test::TestMachine m;
    // A dword in registry export text is hexadecimal: 24b is 2 * 256 + 4 * 16 + 11 = 587, the port
    // expected below.
    m.Import(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\C0DE\\save]\n"
        "\"SmtpServer\"=\"mail.example.com\"\n\"SmtpPort\"=dword:24b\n"
        "\"SmtpSecurity\"=\"starttls\"\n\"SmtpFrom\"=\"card@example.com\"\n");
    MailSettings s = ReadMailSettings(m.store.get(), "Software\\Dravo\\Ostrevan\\C0DE\\save");
    EXPECT_EQ(s.server, "mail.example.com");
    EXPECT_EQ(s.port, 587);
    EXPECT_EQ(s.security, "starttls");
    EXPECT_EQ(s.from, "card@example.com");
    CMapiMail mail(s, &m.mail);
    // Constructing the object is enough to load the mail system, once, before any Logon or Send.
    // The assertion also protects the index on the next check.
    ASSERT_EQ(m.mail.loads.size(), 1u);
    EXPECT_EQ(m.mail.loads[0].server, "mail.example.com");
}

// A null second value means the address must be refused. The "SMTP:" prefix is optional and its
// case is ignored, and outer blanks are dropped. Line breaks and '>' are refused because the
// address is placed between angle brackets in an SMTP command, where they could end the address or
// begin another command.
TEST(MailText, EnvelopeAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"SMTP:a@x.com", "a@x.com"},
        {"smtp:a@x.com", "a@x.com"},
        {"SMTP: a@x.com ", "a@x.com"},
        {"a@x.com", "a@x.com"},
        {"SMTP:", nullptr},
        {"SMTP:nobody", nullptr},
        {"SMTP:a@x.com\r\nRCPT TO:<evil@x.com>", nullptr},
        {"SMTP:a@x.com\nBcc: evil@x.com", nullptr},
        {"SMTP:a@x.com> SIZE=1", nullptr},
        {"SMTP:@x.com", nullptr},
    };
    for (auto [in, out] : cases) {
        std::string env;
        bool ok = EnvelopeAddress(in, &env);
        EXPECT_EQ(ok, out != nullptr) << in;
        // Both conditions are needed: the expectation above does not stop the test, so a wrongly
        // accepted address would otherwise be compared with a null pointer.
        if (ok && out) {
            EXPECT_EQ(env, out) << in;
        }
    }
}

TEST(MailText, HeadersFollowTheMailStandards) {
    // The body literal is split after \xBA because a hex escape takes every hex digit that
    // follows, and the C of the unit is one.
    MailMessage m{"VGA Warning", "SMTP:a@x.com", "VGA Hardware Alert: BOX",
                  "2026/12/15, 10:00:00, Temp 95\xC2\xBA"
                  "C\nsecond line"};
    std::string text =
        ComposeMailText(m, "a@x.com", "card@example.com", "Tue, 15 Dec 2026 10:00:00 +0000");
    EXPECT_NE(text.find("From: <card@example.com>\r\n"), std::string::npos);
    EXPECT_NE(text.find("To: \"VGA Warning\" <a@x.com>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: VGA Hardware Alert: BOX\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    // An empty line parts the headers from the body. The lone \n inside the body becomes \r\n, and
    // a body without a final line break gets one.
    EXPECT_NE(text.find("\r\n\r\n2026/12/15, 10:00:00, Temp 95\xC2\xBA"
                        "C\r\nsecond line\r\n"),
              std::string::npos);
    // A subject that is not plain ASCII is an encoded word.
    EXPECT_EQ(EncodeHeaderText("Alert: B\xC3\x96X"), "=?UTF-8?B?QWxlcnQ6IELDllg=?=");
    // Line breaks force the encoding even though every character is ASCII. The would-be Bcc line
    // stays inside the subject's value instead of becoming a header.
    EXPECT_EQ(EncodeHeaderText("x\r\nBcc: y"), "=?UTF-8?B?eA0KQmNjOiB5?=");
    // Bytes that are not UTF-8 still make progress (a computer name could hold them).
    std::string odd(100, '\x80');
    // 0x80 is a UTF-8 continuation byte, so this run of 100 has no character start at which to
    // divide the text. The main point is that the call returns; only the beginning of the result
    // is compared.
    EXPECT_EQ(EncodeHeaderText(odd).find("=?UTF-8?B?"), 0u);
}

// Some input is repaired and some refused. An empty security becomes "none", its case is folded,
// and an empty or multi-line sender is replaced by a fallback address. An unknown security word, a
// server holding user data or a path, and a port above 65535 are refused with a reason.
TEST(SmtpMail, SettingsAreCheckedBeforeUse) {
    struct Case {
        MailSettings in;
        bool ok;
        const char* security;
        const char* from;
    };
    const Case cases[] = {
        {{"mail.example.com", 0, "", "a@x.com"}, true, "none", "a@x.com"},
        {{"mail.example.com", 587, "STARTTLS", "a@x.com"}, true, "starttls", "a@x.com"},
        {{"mail.example.com", 465, "Tls", ""}, true, "tls", "kestrone@localhost"},
        {{"mail.example.com", 25, "ssl", "a@x.com"}, false, "", ""},
        {{"user:secret@mail.example.com", 25, "none", "a@x.com"}, false, "", ""},
        {{"mail.example.com/x?y", 25, "none", "a@x.com"}, false, "", ""},
        {{"mail.example.com", 70000, "none", "a@x.com"}, false, "", ""},
        {{"mail.example.com", 25, "none", "a@x.com\r\nBcc: evil@x.com"},
         true,
         "none",
         "kestrone@localhost"},
    };
    for (const auto& c : cases) {
        MailSettings out;
        std::string why;
        EXPECT_EQ(CheckSmtpSettings(c.in, &out, &why), c.ok) << c.in.server << " " << c.in.security;
        if (c.ok) {
            EXPECT_EQ(out.security, c.security);
            EXPECT_EQ(out.from, c.from);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    SmtpMailSystem smtp;
    // Load applies the same check and answers with a null session, so a caller has to test the
    // pointer before using it.
    EXPECT_FALSE(smtp.Load({"mail.example.com", 25, "ssl", "a@x.com"}));
}

TEST(SmtpMail, ARealConversationDeliversOneMessagePerAddress) {
    test::SmtpSink sink;
    test::TestMachine m;
    SmtpMailSystem smtp;
    m.os.computerName = "BOX";
    MailSettings settings{"127.0.0.1", sink.port(), "none", "card@example.com"};
    auto session = smtp.Load(settings);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Logon(), 0);
    session->Send({"VGA Warning", "SMTP:a@x.com", "VGA Hardware Alert: BOX", ".leading dot\nbody"});
    session->Send({"VGA Warning", "SMTP:b@y.com", "VGA Hardware Alert: BOX", "second"});
    session->Send({"VGA Warning", "SMTP:bad\r\naddress", "x", "never sent"});
    // Send only queues, so the counts and the sink are complete only after this wait. Flush is not
    // reached through the session interface, hence the cast, which relies on Load having created
    // this concrete type.
    static_cast<SmtpMailSession*>(session.get())->Flush();
    EXPECT_EQ(session->Tally().sent, 2u);
    EXPECT_EQ(session->Tally().failed, 1u);  // the unusable address
    ASSERT_TRUE(sink.WaitForMessages(2));
    auto got = sink.messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].from, "<card@example.com>");
    EXPECT_EQ(got[0].to, std::vector<std::string>{"<a@x.com>"});
    EXPECT_NE(got[0].data.find("Subject: VGA Hardware Alert: BOX\r\n"), std::string::npos);
    // SMTP doubles a dot at the start of a line in transit and the receiver removes the extra one.
    // Exactly one dot right after the empty line shows that both steps took place.
    EXPECT_NE(got[0].data.find("\r\n\r\n.leading dot\r\nbody\r\n"), std::string::npos)
        << got[0].data;
    EXPECT_EQ(got[1].to, std::vector<std::string>{"<b@y.com>"});
    EXPECT_TRUE(smtp.Load(MailSettings{}) == nullptr);  // no server: no transport
}

TEST(SmtpMail, RefusingAndHangingServersNeverHoldTheCaller) {
    for (auto mode : {test::SmtpSink::Mode::Refuse, test::SmtpSink::Mode::Hang}) {
        test::SmtpSink sink(mode);
        SmtpMailSystem smtp;
        smtp.limits.connectTimeoutMs = 2000;
        // This bounds the Logon below, which does wait for the server: a server that hangs must
        // yield 1 just as a refusing one does.
        smtp.limits.logonTimeoutMs = 1500;
        // Were a send to wait for the server, this test would hang for ten minutes.
        smtp.limits.transferTimeoutMs = 600000;
        smtp.limits.drainOnCloseMs = 100;
        auto session =
            smtp.Load(MailSettings{"127.0.0.1", sink.port(), "none", "card@example.com"});
        EXPECT_EQ(session->Logon(), 1);
        // Sends return at once, however the server behaves; ending the session cuts the
        // transfer short.
        for (int i = 0; i < 5; ++i) session->Send({"VGA Warning", "SMTP:a@x.com", "s", "b"});
        session.reset();
        EXPECT_TRUE(sink.messages().empty());
        // Logon has already connected once. Whether the queued sends connect again before the
        // session ends depends on timing, so only a minimum is checked.
        EXPECT_GE(sink.connections(), 1);
    }
}

TEST(SmtpMail, AlertsQueuedAtTheEndStillGoOut) {
    test::SmtpSink sink;
    SmtpMailSystem smtp;
    auto session = smtp.Load(MailSettings{"127.0.0.1", sink.port(), "none", "c@x.com"});
    session->Send({"VGA Warning", "SMTP:a@x.com", "s", "last words"});
    // There is no Flush here: destroying the session has to deliver the queue itself. The sink is
    // read straight afterwards without waiting, so the delivery must be finished when this
    // returns.
    session.reset();
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_NE(sink.messages()[0].data.find("last words"), std::string::npos);
}

TEST(SmtpMail, EndingWithAFullQueueAndAHangingServerDoesNotWait) {
    test::SmtpSink sink(test::SmtpSink::Mode::Hang);
    SmtpMailSystem smtp;
    smtp.limits.queueLimit = 2;
    smtp.limits.transferTimeoutMs = 600000;
    smtp.limits.drainOnCloseMs = 100;
    auto session = smtp.Load(MailSettings{"127.0.0.1", sink.port(), "none", "c@x"});
    for (int i = 0; i < 50; ++i) session->Send({"VGA Warning", "SMTP:a@x.com", "s", "b"});
    // At most one in transfer and two queued: the rest were given up on at once.
    EXPECT_GE(session->Tally().failed, 47u);
    EXPECT_EQ(session->Tally().sent, 0u);
    session.reset();  // returns: the transfer in progress is cut short, the queue dropped
}

// Alerts that are still queued when the session ends are not dropped in silence.
TEST(SmtpMail, AlertsDroppedAtTheEndAreReported) {
    test::SmtpSink sink(test::SmtpSink::Mode::Hang);
    std::vector<std::string> lines;
    // The callback writes to lines by reference, so lines is declared first and outlives the mail
    // system. It is read only after the session has ended.
    SmtpMailSystem smtp([&](const std::string& line) { lines.push_back(line); });
    smtp.limits.transferTimeoutMs = 600000;
    smtp.limits.drainOnCloseMs = 100;
    auto session = smtp.Load(MailSettings{"127.0.0.1", sink.port(), "none", "c@x.com"});
    for (int i = 0; i < 3; ++i) session->Send({"VGA Warning", "SMTP:a@x.com", "s", "b"});
    session.reset();
    int reports = 0;
    for (const std::string& line : lines)
        if (line.find("3 alert messages were not sent") != std::string::npos) ++reports;
    // The 3 counts the message cut short in transfer as well as those still queued, and they share
    // one line rather than getting one each.
    EXPECT_EQ(reports, 1) << ::testing::PrintToString(lines);
}

TEST(SmtpMail, NothingIsReportedWhenEverythingWentOut) {
    test::SmtpSink sink;
    std::vector<std::string> lines;
    SmtpMailSystem smtp([&](const std::string& line) { lines.push_back(line); });
    auto session = smtp.Load(MailSettings{"127.0.0.1", sink.port(), "none", "c@x.com"});
    session->Send({"VGA Warning", "SMTP:a@x.com", "s", "b"});
    session.reset();
    EXPECT_EQ(sink.messages().size(), 1u);
    // The whole log must be empty, not merely free of the dropped-message line.
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}

TEST(OutboxMail, WithoutAServerMessagesBecomeFiles) {
    test::TempDir dir;
    OutboxMailSystem mail(dir.file("outbox"), nullptr);
    // Empty settings still give a session here, whereas the SMTP transport returns null without a
    // server.
    auto session = mail.Load(MailSettings{});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Logon(), 0);
    session->Send({"VGA Warning", "SMTP:a@x.com", "VGA Hardware Alert: BOX", "first"});
    session->Send({"VGA Warning", "SMTP:no-at-sign", "s", "dropped"});
    session->Send({"VGA Warning", "SMTP:b@y.com", "VGA Hardware Alert: BOX", "second"});
    EXPECT_EQ(session->Tally().sent, 2u);
    EXPECT_EQ(session->Tally().failed, 1u);
    std::string one = test::ReadFileText(dir.file("outbox/000001.eml"));
    // The refused message in between uses up no number, so the second good one is 000002 and no
    // 000003 exists. The files are read without a flush, so each must be complete when Send
    // returns.
    std::string two = test::ReadFileText(dir.file("outbox/000002.eml"));
    EXPECT_NE(one.find("To: \"VGA Warning\" <a@x.com>"), std::string::npos) << one;
    EXPECT_NE(one.find("first"), std::string::npos);
    EXPECT_NE(two.find("<b@y.com>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("outbox/000003.eml")));
}

// The outbox is written by hand-made settings and may hold anything: a link never leads a
// message elsewhere, and the sender setting cannot add headers.
TEST(OutboxMail, LinksAreNeverWrittenThroughAndTheSenderIsChecked) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("outbox"));
    // The link takes the first file name and points at a file that does not exist. Nothing else in
    // the test creates that target, so its appearance would mean that a message was written
    // through the link.
    std::filesystem::create_symlink(dir.file("elsewhere.txt"), dir.file("outbox/000001.eml"));
    OutboxMailSystem mail(dir.file("outbox"), nullptr);
    MailSettings settings;
    settings.from = "ops@example.com\r\nBcc: thief@example.net";
    auto session = mail.Load(settings);
    ASSERT_EQ(session->Logon(), 0);
    session->Send({"VGA Warning", "SMTP:a@x.com", "VGA Hardware Alert: BOX", "body"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.txt")));
    // The taken name is passed over and the message goes to the next number; it is neither lost
    // nor put in the link's place.
    const std::string text = test::ReadFileText(dir.file("outbox/000002.eml"));
    EXPECT_NE(text.find("body"), std::string::npos);
    EXPECT_EQ(text.find("Bcc:"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrone
