#include "core/state/store_warmup.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

// Each test case runs in a process of its own (the warm-up is once per process).

// With no warm-up started, waiting for it returns at once and the store opens as before.
TEST(StoreWarmup, WithoutAWarmUpTheStoreOpensAsBefore)
{
    storewarmup::join();
    EXPECT_FALSE(storewarmup::driverReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProviderContainer c;
    c.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.path(), dir.path()}));
    auto docs = c.read(documentStoreProvider);
    ASSERT_TRUE(docs);
    EXPECT_FALSE(docs->inMemory());
}

// The warm-up readies the driver on its own thread and leaves no connection behind; the
// first store, opened on the UI thread through its provider, waits for it and works on its
// real file, read back by a second open.
TEST(StoreWarmup, TheFirstStoreWaitsForTheWarmUpAndWorks)
{
    const std::thread::id ui = std::this_thread::get_id();
    storewarmup::start();
    storewarmup::start(); // once
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        ProviderContainer c;
        c.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.path(), dir.path()}));
        auto docs = c.read(documentStoreProvider);
        EXPECT_TRUE(storewarmup::driverReady());
        EXPECT_EQ(std::this_thread::get_id(), ui);
        for (const QString& name : QSqlDatabase::connectionNames())
            EXPECT_FALSE(name.contains(QLatin1String("warmup"))) << name.toStdString();
        ASSERT_TRUE(docs);
        ASSERT_FALSE(docs->inMemory());
        docs->openBox(QStringLiteral("db_messages"));
        docs->put(QStringLiteral("db_messages"), QStringLiteral("m1"),
                  QJsonObject{{QStringLiteral("content"), QStringLiteral("Ciao Marta")}});
    }
    storewarmup::join(); // again: nothing left to wait for
    DocumentStore again(dir.filePath(QStringLiteral("corvanta.db")));
    again.openBox(QStringLiteral("db_messages"));
    const auto stored = again.get(QStringLiteral("db_messages"), QStringLiteral("m1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("content")).toString(), QStringLiteral("Ciao Marta"));
}
