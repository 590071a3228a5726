// The broker's address, the credentials file and the topic layout.

#include "broker_settings.h"

#include <gtest/gtest.h>

#include "report.h"

namespace quarn::watch {
namespace {

template <typename Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const cli::Failure& failure) {
    EXPECT_EQ(failure.exitStatus(), cli::kExitUsage);
    return failure.what();
  }
  return "";
}

TEST(WatchBroker, UrlsBecomeTheClientLibrarysAddresses) {
  struct Case {
    const char* url;
    const char* serverUri;
    bool tls;
  };
  const Case cases[] = {
      {"mqtt://broker.site", "tcp://broker.site:1883", false},
      {"mqtts://broker.site", "ssl://broker.site:8883", true},
      {"mqtt://127.0.0.1:18830/", "tcp://127.0.0.1:18830", false},
      {"mqtts://[::1]:9000", "ssl://[::1]:9000", true},
      {"mqtt://[fe80::1]", "tcp://[fe80::1]:1883", false},
  };
  for (const auto& c : cases) {
    BrokerAddress address = ParseBrokerUrl(c.url);
    EXPECT_EQ(address.serverUri, c.serverUri) << c.url;
    EXPECT_EQ(address.tls, c.tls) << c.url;
  }
}

TEST(WatchBroker, UrlsThatCannotBeUsedAreRefusedWithTheReason) {
  struct Case {
    const char* url;
    const char* named;
  };
  const Case cases[] = {
      {"tcp://broker:1883", "neither mqtt:// nor mqtts://"},
      {"broker:1883", "neither mqtt:// nor mqtts://"},
      {"mqtt://user:secret@broker", "QUARN_MQTT_USERNAME"},
      {"mqtt://broker:0", "no port number 1 to 65535"},
      {"mqtt://broker:70000", "no port number 1 to 65535"},
      {"mqtt://broker:", "no port number"},
      {"mqtt://broker:18x3", "no port number"},
      {"mqtt://:1883", "names no host"},
      {"mqtt://broker/topic", "has a path"},
      {"mqtt://[::1", "does not close"},
  };
  for (const auto& c : cases) {
    std::string message = Refusal([&] { ParseBrokerUrl(c.url); });
    EXPECT_NE(message.find(c.named), std::string::npos) << c.url << "\n  gave: " << message;
  }
  // A password in the URL is not repeated in the message that refuses it.
  EXPECT_EQ(Refusal([] { ParseBrokerUrl("mqtt://user:secret@broker"); }).find("secret"), std::string::npos);
}

TEST(WatchBroker, CredentialsFileReadsLikeAnEnvironmentFile) {
  Credentials credentials = CredentialsFromText(
      "# for quarn watch\n\nQUARN_MQTT_USERNAME=site-a\nexport QUARN_MQTT_PASSWORD = \"p=ss word\"\r\n", "mqtt");
  EXPECT_EQ(credentials.username, "site-a");
  EXPECT_EQ(credentials.password, "p=ss word");
  struct Case {
    const char* text;
    const char* named;
  };
  const Case cases[] = {
      {"QUARN_MQTT_USERNAME site-a\n", "mqtt line 1 is not KEY=VALUE"},
      {"QUARN_MQTT_USERNAME=a\nMQTT_PASSWORD=b\n", "mqtt line 2 sets MQTT_PASSWORD"},
      {"QUARN_MQTT_PASSWORD=b\n", "a password without a user name"},
  };
  for (const auto& c : cases) {
    std::string message = Refusal([&] { CredentialsFromText(c.text, "mqtt"); });
    EXPECT_NE(message.find(c.named), std::string::npos) << c.text << "\n  gave: " << message;
    EXPECT_EQ(message.find("=b"), std::string::npos) << "a refusal must not show the password: " << message;
  }
  EXPECT_NE(Refusal([] { CredentialsFromFile("/nonexistent/mqtt-credentials"); }).find("cannot read"),
            std::string::npos);
}

TEST(WatchBroker, TopicsArePrefixReaderKind) {
  EXPECT_EQ(TopicFor("quarn", "/dev/serial/by-id/usb-A-port0", MessageKind::kRead), "quarn/usb-A-port0/reads");
  EXPECT_EQ(TopicFor("site/a", "dock", MessageKind::kEvent), "site/a/dock/events");
  EXPECT_EQ(TopicFor("quarn", "dock", MessageKind::kStatus), "quarn/dock/status");
  for (const char* wrong : {"", "a/#", "+/x", "/quarn", "quarn/"})
    EXPECT_NE(Refusal([&] { CheckTopicPrefix(wrong); }), "") << wrong;
  EXPECT_EQ(Refusal([] { CheckTopicPrefix("site/a"); }), "");
}

}  // namespace
}  // namespace quarn::watch
