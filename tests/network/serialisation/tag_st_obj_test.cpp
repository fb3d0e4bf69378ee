#include "network/serialisation/tag_st_obj.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/support/wait.h"

namespace {

class LockTiedReferences : public testing::Test {
protected:
    LockTiedReferences() { object->attach_lock(&wrapper); }
    ~LockTiedReferences() override { ruvolock_rwdestroy(wrapper.lock); }

    bool OthersCanRead() const {
        return std::async(
                   std::launch::async,
                   [this] { return ruvolock_tryrdlock(wrapper.lock) == 0 && ruvolock_rwunlock(wrapper.lock) == 0; })
            .get();
    }

    ruvolock_reentry wrapper{ruvolock_rwcreate()};
    tag_st_obj* const object = new tag_st_obj;
};

TEST_F(LockTiedReferences, AWriterExcludesOthersUntilItsLastReferenceGoes) {
    EXPECT_EQ(object->add_ref_write(), 2u);
    EXPECT_EQ(object->add_ref_read(true), 3u);
    EXPECT_EQ(object->add_ref_write(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(OthersCanRead());
        EXPECT_FALSE(object->release());
    }
    EXPECT_TRUE(OthersCanRead());
    EXPECT_TRUE(object->release());
}

TEST_F(LockTiedReferences, AReaderKeepsAWriterWaiting) {
    object->add_ref_read();
    EXPECT_TRUE(OthersCanRead());
    std::atomic<bool> written = false;
    auto writer = std::async(std::launch::async, [&] {
        object->add_ref_write();
        written = true;
        object->release();
    });
    EXPECT_TRUE(test::WaitUntil([this] { return !OthersCanRead(); }));
    EXPECT_FALSE(written);
    object->release();
    writer.get();
    EXPECT_TRUE(object->release());
}

TEST_F(LockTiedReferences, TheLockIsFreedAlsoWhenTheCreatorLetsGoFirst) {
    object->add_ref_write();
    EXPECT_FALSE(std::async(std::launch::async, [this] { return object->release(); }).get());
    EXPECT_FALSE(OthersCanRead());
    EXPECT_TRUE(object->release());
    EXPECT_TRUE(OthersCanRead());
}

TEST(TagStObj, OnlyCountsWithoutALock) {
    auto* const object = new tag_st_obj;
    EXPECT_EQ(object->add_ref_read(), 2u);
    EXPECT_EQ(object->add_ref_write(), 3u);
    EXPECT_TRUE(!object->release() && !object->release() && object->release());
}

}  // namespace
