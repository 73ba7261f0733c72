/*
 * Follows one key through set, overwrite and delete, writing through Keychain and reading back
 * through the bare store beneath it, so both have to agree. Without TUVELA_DESKTOP set it skips.
 */
#include "Tuvela/Core/Keychain.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using Outcome = SecretStore::Outcome;

// The real secret service: on the test desktop, keys go to gnome-keyring and come back.
TEST(SecretService, SavesReadsAndDeletesOnTheDesktop) {
    if (qEnvironmentVariableIsEmpty("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop's Secret Service (scripts/desktop.sh)";
    auto store = SecretStore::system(Keychain::service);
    const QString account = "tuvela-test-account";
    // A run that broke off may have left this key behind, and the next check needs it gone.
    store->remove(account);
    EXPECT_EQ(store->read(account).outcome, Outcome::missing);

    Keychain keychain(store);
    EXPECT_EQ(test::run(keychain.set(account, " desktop-secret-1 \n")), "");
    EXPECT_EQ(test::run(keychain.set(account, "desktop-secret-2")), "");
    const SecretStore::Answer answer = store->read(account);
    EXPECT_EQ(answer.outcome, Outcome::ok) << answer.error.toStdString();
    EXPECT_EQ(answer.data, "desktop-secret-2");
    EXPECT_EQ(test::run(keychain.key(account)), "desktop-secret-2");

    // Setting an empty key deletes the entry: the store answers missing, not ok with empty data.
    EXPECT_EQ(test::run(keychain.set(account, "")), "");
    EXPECT_EQ(test::run(keychain.key(account)), "");
    EXPECT_EQ(store->read(account).outcome, Outcome::missing);
}

} // namespace
} // namespace tuvela
