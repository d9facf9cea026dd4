// The GPU memory allocator on a fake device with a discrete GPU's memory layout.
#include <gtest/gtest.h>

#include <thread>

#include "fake_vulkan.h"

namespace {

using namespace gpumemory;

constexpr VkMemoryPropertyFlags DeviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags HostCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkDeviceSize BlockSize = 64 * 1024;

struct Buffer {
    VkResult result = VK_SUCCESS;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    AllocationInfo info;
};

class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t deviceHeap = fake.addHeap(8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT);
        uint32_t hostHeap = fake.addHeap(16ull << 30, 0);
        uint32_t barHeap = fake.addHeap(256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT);
        fake.addType(DeviceLocal, deviceHeap);
        fake.addType(HostVisible, hostHeap);
        fake.addType(HostVisible | HostCached, hostHeap);
        fake.addType(DeviceLocal | HostVisible, barHeap);
        createAllocator();
    }

    // What a test left alive is destroyed here, before its allocator goes.
    void TearDown() override {
        for (const Buffer& buffer : liveBuffers) {
            allocator->destroyBuffer(buffer.buffer, buffer.allocation);
        }
        allocator.reset();
        EXPECT_TRUE(fake.liveMemory.empty()) << "device memory outlived its allocator";
    }

    void createAllocator() {
        AllocatorCreateInfo info = fake.allocatorInfo();
        info.preferredBlockSize = BlockSize;
        info.bufferDeviceAddress = bufferDeviceAddress;
        ASSERT_EQ(Allocator::create(info, allocator), VK_SUCCESS);
    }

    Buffer createBuffer(VkDeviceSize size, const AllocationCreateInfo& create = {}, VkDeviceSize minAlignment = 0,
                        VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) {
        VkBufferCreateInfo bufferInfo{};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = size;
        bufferInfo.usage = usage;
        Buffer buffer;
        buffer.result = allocator->createBuffer(bufferInfo, create, minAlignment, &buffer.buffer, &buffer.allocation, &buffer.info);
        if (buffer.allocation != nullptr) {
            liveBuffers.push_back(buffer);
        }
        return buffer;
    }

    void destroy(const Buffer& buffer) {
        allocator->destroyBuffer(buffer.buffer, buffer.allocation);
        std::erase_if(liveBuffers, [&](const Buffer& live) { return live.allocation == buffer.allocation; });
    }

    // Destroys every buffer still alive, as a test must before it replaces its allocator.
    void destroyLiveBuffers() {
        while (!liveBuffers.empty()) {
            destroy(liveBuffers.back());
        }
    }

    static VkImageCreateInfo imageInfo(uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels, uint32_t layers = 1) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.extent = {width, height, depth};
        info.mipLevels = mipLevels;
        info.arrayLayers = layers;
        return info;
    }

    zbc::test::FakeVulkan fake;
    bool bufferDeviceAddress = false;
    std::unique_ptr<Allocator> allocator;
    std::vector<Buffer> liveBuffers;
};

struct TypeCase {
    const char* name;
    AllocationCreateInfo create;
    uint32_t memoryTypeBits;
    VkBufferUsageFlags usage;
    uint32_t expectedType;
};

class MemoryTypeChoice : public AllocatorTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(MemoryTypeChoice, TakesTheTypeWithTheFewestMisses) {
    const TypeCase& c = GetParam();
    fake.memoryTypeBits = c.memoryTypeBits;
    Buffer buffer = createBuffer(256, c.create, 0, c.usage);
    ASSERT_EQ(buffer.result, VK_SUCCESS);
    EXPECT_EQ(buffer.info.memoryType, c.expectedType);
}

AllocationCreateInfo usage(MemoryUsage memoryUsage, HostAccess hostAccess, VkMemoryPropertyFlags preferred = 0,
                           VkMemoryPropertyFlags required = 0) {
    AllocationCreateInfo info;
    info.usage = memoryUsage;
    info.hostAccess = hostAccess;
    info.preferredFlags = preferred;
    info.requiredFlags = required;
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Types, MemoryTypeChoice,
    ::testing::Values(
        TypeCase{"PreferredDeviceLocal", usage(MemoryUsage::Unset, HostAccess::None, DeviceLocal), ~0u, 0, 0},
        TypeCase{"AutoWithoutHostAccessIsDeviceLocal", usage(MemoryUsage::Auto, HostAccess::None), ~0u, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0},
        TypeCase{"StagingWritesStayOnTheHost", usage(MemoryUsage::Auto, HostAccess::SequentialWrite), ~0u, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1},
        TypeCase{"SequentialWritesAvoidCachedMemory", usage(MemoryUsage::Unset, HostAccess::SequentialWrite), 0b0110, 0, 1},
        TypeCase{"RandomReadsPreferCachedMemory", usage(MemoryUsage::Auto, HostAccess::RandomAccess), ~0u, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 2},
        TypeCase{"AllowedBitsNarrowTheChoice", usage(MemoryUsage::Unset, HostAccess::None, DeviceLocal), 0b1110, 0, 3},
        TypeCase{"RequiredFlagsMustAllBeThere", usage(MemoryUsage::Unset, HostAccess::None, 0, DeviceLocal | HostVisible), ~0u, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AllocatorTest, NoTypeWithTheRequiredFlagsIsFeatureNotPresent) {
    uint32_t type = 99;
    EXPECT_EQ(allocator->findMemoryTypeIndex(~0u, usage(MemoryUsage::Unset, HostAccess::None, 0, DeviceLocal | HostCached), &type),
              VK_ERROR_FEATURE_NOT_PRESENT);
    EXPECT_EQ(allocator->findMemoryTypeIndex(0b0001, usage(MemoryUsage::Unset, HostAccess::RandomAccess), &type),
              VK_ERROR_FEATURE_NOT_PRESENT);
    int destroyedBefore = fake.destroyedBuffers;
    fake.memoryTypeBits = 0b0001;
    Buffer buffer = createBuffer(64, usage(MemoryUsage::Auto, HostAccess::SequentialWrite));
    EXPECT_EQ(buffer.result, VK_ERROR_FEATURE_NOT_PRESENT);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(fake.destroyedBuffers, destroyedBefore + 1);
}

TEST_F(AllocatorTest, SmallBuffersShareOneBlockWithoutOverlapping) {
    Buffer a = createBuffer(100);
    Buffer b = createBuffer(100);
    Buffer c = createBuffer(5000);
    ASSERT_EQ(fake.allocations.size(), 1u);
    EXPECT_EQ(fake.allocations[0].size, BlockSize);
    EXPECT_EQ(a.info.deviceMemory, b.info.deviceMemory);
    EXPECT_EQ(a.info.deviceMemory, c.info.deviceMemory);
    EXPECT_GE(b.info.offset, a.info.offset + 100);
    EXPECT_GE(c.info.offset, b.info.offset + 100);
    EXPECT_EQ(b.info.offset % 16, 0u);
    EXPECT_EQ(allocator->deviceMemoryCount(), 1u);
}

TEST_F(AllocatorTest, ExtraAlignmentIsHonoured) {
    createBuffer(4);
    Buffer aligned = createBuffer(64, {}, 4096);
    EXPECT_EQ(aligned.info.offset % 4096, 0u);
    EXPECT_GT(aligned.info.offset, 0u);
}

TEST_F(AllocatorTest, BuffersAndImagesSitOnTheGranularity) {
    fake.granularity = 1024;
    createAllocator();
    Buffer buffer = createBuffer(100);
    VkImage image = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    AllocationInfo info;
    ASSERT_EQ(allocator->createImage(imageInfo(4, 4, 1, 1), {}, &image, &allocation, &info), VK_SUCCESS);
    EXPECT_EQ(info.deviceMemory, buffer.info.deviceMemory);
    EXPECT_EQ(info.offset % 1024, 0u);
    EXPECT_GE(info.offset, 1024u);
    allocator->destroyImage(image, allocation);
}

TEST_F(AllocatorTest, DedicatedMemoryNamesItsResource) {
    createBuffer(100);
    AllocationCreateInfo create;
    create.dedicated = true;
    Buffer own = createBuffer(100, create);
    ASSERT_EQ(fake.allocations.size(), 2u);
    EXPECT_EQ(fake.allocations[1].size, 100u);
    EXPECT_EQ(fake.allocations[1].dedicatedBuffer, own.buffer);
    EXPECT_EQ(own.info.offset, 0u);
    destroy(own);
    EXPECT_EQ(allocator->deviceMemoryCount(), 1u);
}

TEST_F(AllocatorTest, ResourcesOverHalfABlockGetTheirOwnMemory) {
    Buffer large = createBuffer(BlockSize / 2 + 1);
    ASSERT_EQ(fake.allocations.size(), 1u);
    EXPECT_EQ(fake.allocations[0].size, BlockSize / 2 + 1);
    EXPECT_EQ(fake.allocations[0].dedicatedBuffer, large.buffer);
}

TEST_F(AllocatorTest, FreedSpaceIsReusedAndOneEmptyBlockIsKept) {
    Buffer a = createBuffer(BlockSize / 4);
    Buffer b = createBuffer(BlockSize / 4);
    destroy(a);
    Buffer c = createBuffer(BlockSize / 4);
    EXPECT_EQ(c.info.offset, a.info.offset);

    // Fill a second block, then empty both: one of them goes back.
    Buffer d = createBuffer(BlockSize / 2);
    Buffer e = createBuffer(BlockSize / 2);
    EXPECT_EQ(allocator->deviceMemoryCount(), 2u);
    for (const Buffer& buffer : {b, c, d, e}) {
        destroy(buffer);
    }
    EXPECT_EQ(allocator->deviceMemoryCount(), 1u);
}

// The figures a long run is watched through: what is placed, and the device
// memory under it, both back where they were once the resources go.
TEST_F(AllocatorTest, StatisticsFollowEveryPlacementAndFree) {
    const Statistics before = allocator->statistics();
    EXPECT_EQ(before.deviceMemoryCount, 0u);
    EXPECT_EQ(before.allocationCount, 0u);

    Buffer shared = createBuffer(300);
    AllocationCreateInfo create;
    create.dedicated = true;
    Buffer own = createBuffer(700, create);
    Statistics now = allocator->statistics();
    EXPECT_EQ(now.allocationCount, 2u);
    EXPECT_EQ(now.allocationBytes, shared.info.size + own.info.size);
    EXPECT_EQ(now.deviceMemoryCount, 2u);
    EXPECT_EQ(now.deviceMemoryBytes, BlockSize + 700);

    // A failed bind takes nothing with it.
    fake.bindResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    createBuffer(500);
    fake.bindResult = VK_SUCCESS;
    EXPECT_EQ(allocator->statistics().allocationCount, 2u);

    destroy(own);
    destroy(shared);
    now = allocator->statistics();
    EXPECT_EQ(now.allocationCount, 0u);
    EXPECT_EQ(now.allocationBytes, 0u);
    // The one empty block kept for the next resource.
    EXPECT_EQ(now.deviceMemoryCount, 1u);
    EXPECT_EQ(now.deviceMemoryBytes, BlockSize);
}

struct EmptyImage {
    const char* name;
    uint32_t width, height, depth, mipLevels, layers;
};

class EmptyImageTest : public AllocatorTest, public ::testing::WithParamInterface<EmptyImage> {};

TEST_P(EmptyImageTest, IsRefusedBeforeVulkanSeesIt) {
    const EmptyImage& size = GetParam();
    VkImage image = reinterpret_cast<VkImage>(uintptr_t(0xBAD));
    Allocation* allocation = reinterpret_cast<Allocation*>(uintptr_t(0xBAD));
    EXPECT_EQ(allocator->createImage(imageInfo(size.width, size.height, size.depth, size.mipLevels, size.layers), {}, &image,
                                     &allocation, nullptr),
              VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(image, VK_NULL_HANDLE);
    EXPECT_EQ(allocation, nullptr);
    EXPECT_EQ(fake.createImageCalls, 0);
    EXPECT_TRUE(fake.allocations.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmptyImageTest,
                         ::testing::Values(EmptyImage{"NoWidth", 0, 4, 1, 1, 1}, EmptyImage{"NoHeight", 4, 0, 1, 1, 1},
                                           EmptyImage{"NoDepth", 4, 4, 0, 1, 1}, EmptyImage{"NoMipLevels", 4, 4, 1, 0, 1},
                                           EmptyImage{"NoLayers", 4, 4, 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AllocatorTest, FailedDeviceAllocationLeavesNothingBehind) {
    fake.allocateResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    Buffer buffer = createBuffer(100);
    EXPECT_EQ(buffer.result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.allocation, nullptr);
    EXPECT_TRUE(fake.resourceSizes.empty());
}

// Every new piece of device memory, a shared block or memory of a resource's
// own, is put to the owner's check first, with its size; a place in a block
// that exists asks nothing, and a refused piece never reaches the driver.
TEST_F(AllocatorTest, EveryNewPieceOfDeviceMemoryIsCheckedFirstAndARefusedOneNeverReachesTheDriver) {
    struct Admission {
        std::vector<VkDeviceSize> asked;
        bool refuse = false;
    } admission;
    destroyLiveBuffers();
    allocator.reset();
    AllocatorCreateInfo info = fake.allocatorInfo();
    info.preferredBlockSize = BlockSize;
    info.admitDeviceMemory = [](void* context, VkDeviceSize size) {
        auto* admission = static_cast<Admission*>(context);
        admission->asked.push_back(size);
        return !admission->refuse;
    };
    info.admitContext = &admission;
    ASSERT_EQ(Allocator::create(info, allocator), VK_SUCCESS);

    AllocationCreateInfo own;
    own.dedicated = true;
    ASSERT_EQ(createBuffer(100).result, VK_SUCCESS);
    ASSERT_EQ(createBuffer(100).result, VK_SUCCESS);
    ASSERT_EQ(createBuffer(96, own).result, VK_SUCCESS);
    ASSERT_EQ(createBuffer(BlockSize / 2).result, VK_SUCCESS);
    EXPECT_EQ(admission.asked, (std::vector<VkDeviceSize>{BlockSize, 96}));
    const size_t reached = fake.allocations.size();

    admission.refuse = true;
    const Buffer refused = createBuffer(BlockSize / 2 + 16);
    EXPECT_EQ(refused.result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(refused.allocation, nullptr);
    // Half a block no longer fits beside the first half.
    EXPECT_EQ(createBuffer(BlockSize / 2).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(admission.asked, (std::vector<VkDeviceSize>{BlockSize, 96, BlockSize / 2 + 16, BlockSize}));
    EXPECT_EQ(fake.allocations.size(), reached);
}

TEST_F(AllocatorTest, FailedBindGivesTheMemoryBack) {
    fake.bindResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    AllocationCreateInfo create;
    create.dedicated = true;
    Buffer buffer = createBuffer(100, create);
    EXPECT_EQ(buffer.result, VK_ERROR_OUT_OF_HOST_MEMORY);
    EXPECT_TRUE(fake.liveMemory.empty());
    EXPECT_TRUE(fake.resourceSizes.empty());
}

TEST_F(AllocatorTest, EmptyBufferIsRefused) {
    EXPECT_EQ(createBuffer(0).result, VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_TRUE(fake.resourceSizes.empty());
}

TEST_F(AllocatorTest, MapsOfOneBlockNestAndShareOneMapping) {
    AllocationCreateInfo host = usage(MemoryUsage::Unset, HostAccess::SequentialWrite);
    Buffer a = createBuffer(64, host);
    Buffer b = createBuffer(64, host);
    ASSERT_EQ(a.info.deviceMemory, b.info.deviceMemory);
    void* first = nullptr;
    void* again = nullptr;
    void* other = nullptr;
    ASSERT_EQ(allocator->map(a.allocation, &first), VK_SUCCESS);
    ASSERT_EQ(allocator->map(a.allocation, &again), VK_SUCCESS);
    ASSERT_EQ(allocator->map(b.allocation, &other), VK_SUCCESS);
    EXPECT_EQ(first, again);
    EXPECT_EQ(static_cast<uint8_t*>(other) - static_cast<uint8_t*>(first), ptrdiff_t(b.info.offset - a.info.offset));
    EXPECT_EQ(fake.mapCalls, 1);
    allocator->unmap(a.allocation);
    allocator->unmap(b.allocation);
    EXPECT_EQ(fake.unmapCalls, 0);
    allocator->unmap(a.allocation);
    EXPECT_EQ(fake.unmapCalls, 1);
    // An unmatched unmap is ignored rather than unmapping twice.
    allocator->unmap(a.allocation);
    EXPECT_EQ(fake.unmapCalls, 1);
}

TEST_F(AllocatorTest, MemoryTheHostCannotSeeIsNeverMapped) {
    fake.memoryTypeBits = 0b0001;
    Buffer deviceOnly = createBuffer(64);
    ASSERT_EQ(deviceOnly.info.memoryType, 0u);
    void* data = reinterpret_cast<void*>(uintptr_t(0xBAD));
    EXPECT_EQ(allocator->map(deviceOnly.allocation, &data), VK_ERROR_MEMORY_MAP_FAILED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(fake.mapCalls, 0);
    // The unmatched unmap that may follow changes nothing.
    allocator->unmap(deviceOnly.allocation);
    EXPECT_EQ(fake.unmapCalls, 0);
}

TEST_F(AllocatorTest, MapsFromManyThreadsBalance) {
    AllocationCreateInfo host = usage(MemoryUsage::Unset, HostAccess::SequentialWrite);
    std::vector<Buffer> buffers;
    for (int i = 0; i < 8; ++i) {
        buffers.push_back(createBuffer(64, host));
    }
    std::vector<std::thread> threads;
    for (const Buffer& buffer : buffers) {
        threads.emplace_back([&, allocation = buffer.allocation] {
            for (int i = 0; i < 1000; ++i) {
                void* data = nullptr;
                allocator->map(allocation, &data);
                static_cast<uint8_t*>(data)[0] = uint8_t(i);
                allocator->unmap(allocation);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(fake.mapCalls, fake.unmapCalls);
    void* data = nullptr;
    ASSERT_EQ(allocator->map(buffers[0].allocation, &data), VK_SUCCESS);
    EXPECT_NE(data, nullptr);
    allocator->unmap(buffers[0].allocation);
}

TEST_F(AllocatorTest, PoolMakesItsMinimumBlocksAndKeepsToItsMaximum) {
    PoolCreateInfo info;
    info.memoryTypeIndex = 1;
    info.blockSize = 4096;
    info.minBlockCount = 2;
    info.maxBlockCount = 2;
    Pool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(info, &pool), VK_SUCCESS);
    ASSERT_EQ(fake.allocations.size(), 2u);
    EXPECT_EQ(fake.allocations[0].size, 4096u);
    EXPECT_EQ(fake.allocations[1].memoryType, 1u);

    AllocationCreateInfo create;
    create.pool = pool;
    Buffer a = createBuffer(4096, create);
    Buffer b = createBuffer(4096, create);
    EXPECT_EQ(a.result, VK_SUCCESS);
    EXPECT_EQ(b.result, VK_SUCCESS);
    EXPECT_NE(a.info.deviceMemory, b.info.deviceMemory);
    EXPECT_EQ(createBuffer(16, create).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(createBuffer(8192, create).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(fake.allocations.size(), 2u);

    // The minimum blocks stay while the pool lives.
    destroy(a);
    destroy(b);
    EXPECT_EQ(fake.liveMemory.size(), 2u);
    allocator->destroyPool(pool);
    EXPECT_TRUE(fake.liveMemory.empty());
}

TEST_F(AllocatorTest, PoolWithoutLimitsGrowsBlockByBlock) {
    PoolCreateInfo info;
    info.memoryTypeIndex = 0;
    info.blockSize = 1024;
    Pool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(info, &pool), VK_SUCCESS);
    EXPECT_TRUE(fake.allocations.empty());
    AllocationCreateInfo create;
    create.pool = pool;
    std::vector<Buffer> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(createBuffer(1024, create));
        EXPECT_EQ(buffers.back().info.memoryType, 0u);
    }
    EXPECT_EQ(fake.allocations.size(), 3u);
    for (const Buffer& buffer : buffers) {
        destroy(buffer);
    }
    allocator->destroyPool(pool);
    EXPECT_TRUE(fake.liveMemory.empty());
}

TEST_F(AllocatorTest, LinearPoolPlacesInOrderAndStartsAgainWhenEmpty) {
    PoolCreateInfo info;
    info.memoryTypeIndex = 1;
    info.blockSize = 1024;
    info.maxBlockCount = 1;
    info.linear = true;
    Pool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(info, &pool), VK_SUCCESS);
    AllocationCreateInfo create;
    create.pool = pool;
    Buffer a = createBuffer(256, create);
    Buffer b = createBuffer(256, create);
    Buffer c = createBuffer(256, create);
    EXPECT_EQ(a.info.offset, 0u);
    EXPECT_EQ(b.info.offset, 256u);
    EXPECT_EQ(c.info.offset, 512u);

    // Freeing the newest gives its space back; an older one's waits.
    destroy(c);
    Buffer d = createBuffer(256, create);
    EXPECT_EQ(d.info.offset, 512u);
    destroy(a);
    EXPECT_EQ(createBuffer(512, create).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    destroy(b);
    destroy(d);
    Buffer e = createBuffer(1024, create);
    EXPECT_EQ(e.result, VK_SUCCESS);
    EXPECT_EQ(e.info.offset, 0u);
    destroy(e);
    allocator->destroyPool(pool);
}

TEST_F(AllocatorTest, PoolOnAMissingMemoryTypeIsRefused) {
    PoolCreateInfo info;
    info.memoryTypeIndex = 4;
    Pool* pool = nullptr;
    EXPECT_EQ(allocator->createPool(info, &pool), VK_ERROR_INITIALIZATION_FAILED);
}

TEST_F(AllocatorTest, BlockSizeShrinksForSmallHeaps) {
    AllocatorCreateInfo info = fake.allocatorInfo();
    ASSERT_EQ(Allocator::create(info, allocator), VK_SUCCESS);
    EXPECT_EQ(allocator->blockSize(), 256ull << 20);
    // The 256 MiB heap of type 3 gets blocks of an eighth of it.
    PoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = 3;
    poolInfo.minBlockCount = 1;
    Pool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(poolInfo, &pool), VK_SUCCESS);
    ASSERT_EQ(fake.allocations.size(), 1u);
    EXPECT_EQ(fake.allocations[0].size, 32ull << 20);
    allocator->destroyPool(pool);
}

TEST_F(AllocatorTest, DeviceAddressMemoryIsAskedForWhenEnabled) {
    createBuffer(64);
    destroyLiveBuffers();
    bufferDeviceAddress = true;
    createAllocator();
    createBuffer(64);
    ASSERT_EQ(fake.allocations.size(), 2u);
    EXPECT_FALSE(fake.allocations[0].deviceAddress);
    EXPECT_TRUE(fake.allocations[1].deviceAddress);
}

TEST_F(AllocatorTest, MemoryPropertiesReportTheHeaps) {
    const VkPhysicalDeviceMemoryProperties& memory = allocator->memoryProperties();
    ASSERT_EQ(memory.memoryHeapCount, 3u);
    EXPECT_EQ(memory.memoryHeaps[0].size, 8ull << 30);
    EXPECT_EQ(memory.memoryTypeCount, 4u);
}

} // namespace
