// The GPU memory allocator on the machine's Vulkan driver (lavapipe in CI),
// with every validation report a failure: several threads create, map, write
// and destroy buffers and images at random while a registry of the live ones
// checks that no two share bytes or a granularity page across resource kinds,
// that every place keeps its resource's alignment, and that what a thread
// wrote is still there when it destroys the resource.
#include <gtest/gtest.h>

#include <volk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "gpumemory/allocator.h"
#include "gpumemory/volk_functions.h"
#include "validation_log.h"

namespace {

using namespace gpumemory;

// One live resource as the registry sees it.
struct Placed {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    AllocationInfo info;
    // Bytes the resource itself needs; the allocation may be larger.
    VkDeviceSize size = 0;
    bool hostVisible = false;
    uint8_t seed = 0;

    // Buffers are linear resources, optimally tiled images are not.
    bool linear() const { return buffer != VK_NULL_HANDLE; }
};

class AllocatorDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<zbc::test::ValidationLog>();
        ASSERT_EQ(volkInitialize(), VK_SUCCESS);
        VkApplicationInfo application{};
        application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        application.apiVersion = VK_API_VERSION_1_2;
        VkInstanceCreateInfo instanceInfo{};
        instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instanceInfo.pApplicationInfo = &application;
        ASSERT_EQ(vkCreateInstance(&instanceInfo, nullptr, &instance), VK_SUCCESS);
        volkLoadInstance(instance);
        uint32_t count = 1;
        VkResult enumerated = vkEnumeratePhysicalDevices(instance, &count, &physicalDevice);
        ASSERT_TRUE(enumerated == VK_SUCCESS || enumerated == VK_INCOMPLETE);
        ASSERT_EQ(count, 1u);

        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        VkDeviceCreateInfo deviceInfo{};
        deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queueInfo;
        ASSERT_EQ(vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device), VK_SUCCESS);

        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        granularity = std::max<VkDeviceSize>(1, properties.limits.bufferImageGranularity);

        AllocatorCreateInfo info;
        info.physicalDevice = physicalDevice;
        info.device = device;
        info.functions = gpumemory::volk_functions();
        // Small blocks, so that resources crowd together and blocks come and go.
        info.preferredBlockSize = 1 << 20;
        ASSERT_EQ(Allocator::create(info, allocator), VK_SUCCESS);
    }

    void TearDown() override {
        allocator.reset();
        if (device != VK_NULL_HANDLE) {
            vkDestroyDevice(device, nullptr);
        }
        if (instance != VK_NULL_HANDLE) {
            vkDestroyInstance(instance, nullptr);
        }
        EXPECT_EQ(validation->reports(), "");
    }

    bool hostVisible(uint32_t memoryType) const {
        return (allocator->memoryProperties().memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    }

    // A buffer or an image of random size and kind; false when the driver said no.
    bool create(std::mt19937& random, Placed& placed) {
        AllocationCreateInfo create;
        create.usage = MemoryUsage::Auto;
        create.dedicated = random() % 16 == 0;
        VkMemoryRequirements requirements{};
        if (random() % 3 != 0) {
            VkBufferCreateInfo bufferInfo{};
            bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
            bufferInfo.size = 1 + random() % (96 * 1024);
            bufferInfo.usage = random() % 2 == 0 ? VK_BUFFER_USAGE_TRANSFER_SRC_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
            create.hostAccess = random() % 2 == 0 ? HostAccess::SequentialWrite : HostAccess::RandomAccess;
            VkDeviceSize minAlignment = random() % 4 == 0 ? 256 : 0;
            if (allocator->createBuffer(bufferInfo, create, minAlignment, &placed.buffer, &placed.allocation, &placed.info) != VK_SUCCESS) {
                return false;
            }
            vkGetBufferMemoryRequirements(device, placed.buffer, &requirements);
            requirements.alignment = std::max(requirements.alignment, minAlignment);
        } else {
            VkImageCreateInfo imageInfo{};
            imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
            imageInfo.imageType = VK_IMAGE_TYPE_2D;
            imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
            imageInfo.extent = {1 + uint32_t(random() % 96), 1 + uint32_t(random() % 96), 1};
            imageInfo.mipLevels = 1;
            imageInfo.arrayLayers = 1;
            imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
            imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
            imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
            imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            if (allocator->createImage(imageInfo, create, &placed.image, &placed.allocation, &placed.info) != VK_SUCCESS) {
                return false;
            }
            vkGetImageMemoryRequirements(device, placed.image, &requirements);
        }
        placed.size = requirements.size;
        placed.hostVisible = hostVisible(placed.info.memoryType);
        placed.seed = uint8_t(random());
        EXPECT_EQ(placed.info.offset % requirements.alignment, 0u) << "alignment " << requirements.alignment;
        EXPECT_GE(placed.info.size, placed.size);
        return true;
    }

    static uint8_t patternByte(const Placed& placed, VkDeviceSize i) { return uint8_t(placed.seed + i * 13 + (i >> 9)); }

    void fill(const Placed& placed) {
        void* data = nullptr;
        ASSERT_EQ(allocator->map(placed.allocation, &data), VK_SUCCESS);
        auto* bytes = static_cast<uint8_t*>(data);
        for (VkDeviceSize i = 0; i < placed.size; ++i) {
            bytes[i] = patternByte(placed, i);
        }
        allocator->unmap(placed.allocation);
    }

    void verify(const Placed& placed) {
        void* data = nullptr;
        ASSERT_EQ(allocator->map(placed.allocation, &data), VK_SUCCESS);
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (VkDeviceSize i = 0; i < placed.size; ++i) {
            if (bytes[i] != patternByte(placed, i)) {
                ADD_FAILURE() << "byte " << i << " of a resource at offset " << placed.info.offset << " was overwritten";
                break;
            }
        }
        allocator->unmap(placed.allocation);
    }

    // Checks the newcomer against every live resource of its memory, then adds it.
    void enter(const Placed& placed) {
        std::lock_guard lock(registryMutex);
        std::vector<Placed>& neighbours = registry[placed.info.deviceMemory];
        VkDeviceSize start = placed.info.offset;
        VkDeviceSize end = start + placed.size;
        for (const Placed& other : neighbours) {
            VkDeviceSize otherStart = other.info.offset;
            VkDeviceSize otherEnd = otherStart + other.size;
            EXPECT_TRUE(end <= otherStart || otherEnd <= start)
                << "[" << start << ", " << end << ") overlaps [" << otherStart << ", " << otherEnd << ")";
            if (placed.linear() != other.linear()) {
                // A linear and a non-linear resource never share a granularity page.
                bool apart = (end - 1) / granularity < otherStart / granularity || (otherEnd - 1) / granularity < start / granularity;
                EXPECT_TRUE(apart) << "[" << start << ", " << end << ") and [" << otherStart << ", " << otherEnd
                                   << ") share a page of " << granularity << " bytes";
            }
        }
        neighbours.push_back(placed);
    }

    void leave(const Placed& placed) {
        std::lock_guard lock(registryMutex);
        std::vector<Placed>& neighbours = registry[placed.info.deviceMemory];
        neighbours.erase(std::find_if(neighbours.begin(), neighbours.end(),
                                      [&](const Placed& other) { return other.allocation == placed.allocation; }));
    }

    void destroy(const Placed& placed) {
        if (placed.hostVisible) {
            verify(placed);
        }
        leave(placed);
        if (placed.linear()) {
            allocator->destroyBuffer(placed.buffer, placed.allocation);
        } else {
            allocator->destroyImage(placed.image, placed.allocation);
        }
    }

    // Creates, writes and destroys at random; what is left at the end is destroyed too.
    void work(uint32_t seed, int steps) {
        std::mt19937 random(seed);
        std::vector<Placed> live;
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            if (live.empty() || random() % 5 < 3) {
                Placed placed;
                if (!create(random, placed)) {
                    ADD_FAILURE() << "the allocator refused a resource at step " << step;
                    continue;
                }
                enter(placed);
                if (placed.hostVisible) {
                    fill(placed);
                }
                live.push_back(placed);
            } else {
                size_t victim = random() % live.size();
                destroy(live[victim]);
                live[victim] = live.back();
                live.pop_back();
            }
        }
        for (const Placed& placed : live) {
            destroy(placed);
        }
    }

    std::unique_ptr<zbc::test::ValidationLog> validation;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkDeviceSize granularity = 1;
    std::unique_ptr<Allocator> allocator;
    std::mutex registryMutex;
    std::map<VkDeviceMemory, std::vector<Placed>> registry;
};

TEST_F(AllocatorDeviceTest, ThreadsCreatingMappingAndDestroyingAtRandomNeverCollide) {
    constexpr uint32_t Seed = 0x5EED2026;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] { work(Seed + t, 400); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Everything is gone but at most one spare empty block per memory type.
    EXPECT_LE(allocator->deviceMemoryCount(), allocator->memoryProperties().memoryTypeCount);
}

} // namespace
