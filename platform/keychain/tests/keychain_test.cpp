#include <gtest/gtest.h>

#include "zarp/keychain/fake_keychain.h"
#include "zarp/keychain/keychain.h"

namespace zarp::keychain {
namespace {

TEST(SystemKeychain, HoldsNoItems) {
  Keychain k = system_keychain();
  auto read = k.read_password("app.zarp.calendar", "google");
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  EXPECT_EQ(k.remove_item("app.zarp.calendar", "google").outcome, RemoveOutcome::no_item);
}

TEST(FakeKeychain, ReadsRemovesAndRefusesBytesThatAreNotUtf8) {
  auto state = std::make_shared<FakeKeychainState>();
  state->items[{"svc", "good"}] = "pässword";
  state->items[{"svc", "bad"}] = std::string("\xff\xfe", 2);
  Keychain k = fake_keychain(state);

  auto good = k.read_password("svc", "good");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->value(), "pässword");

  auto bad = k.read_password("svc", "bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), errors::kNotUtf8);

  EXPECT_EQ(k.remove_item("svc", "good").outcome, RemoveOutcome::removed);
  EXPECT_EQ(k.remove_item("svc", "good").outcome, RemoveOutcome::no_item);
  auto gone = k.read_password("svc", "good");
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->has_value());
}

}  // namespace
}  // namespace zarp::keychain
